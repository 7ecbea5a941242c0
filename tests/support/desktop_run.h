#pragma once
// A private desktop for the test classes that need a real display (LUMAQ_DESKTOP_TEST): an X
// server of their own (Xvfb, on a display it picks itself) and the platform's accessibility
// bridge switched on for that child process alone (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), so nothing
// else in the session starts talking to the accessibility bus and nothing is left switched on.
// The bus itself is the session's: scripts/with-desktop-session starts it.
//
// main() runs such a class as `program -only Class <arguments>` in the child; its output goes
// straight to this program's, so a failure reads as any other.

#include "modules/leak_check.h"

#include <QProcess>
#include <Qt>
#include <QStringList>
#include <memory>

class QWidget;
class QWindow;

// Held around keys sent to the client while the accessibility bridge may listen (the journeys'
// keys). Qt 6.4's bridge takes every key from the application and keeps a copy until the bus
// answers, then hands the copy on; a copy whose control has gone meanwhile (a press that closes its
// own dialog leaves its release so) is dropped and never freed, a leak of Qt's, in a stack that
// names nothing but its GUI library. The checking build leaves out what is allocated while the
// key is sent with the bridge on: the bridge's copy alone, since the client handles the key only
// once it is handed on. Without a bridge the key is handled at once and everything counts.
class KeyCopiesOfTheBridge {
public:
    KeyCopiesOfTheBridge();

private:
    LeftOutOfLeakCheck m_leftOut;
};

// A key click sent as a person's key reaches a program a screen reader may listen to: the
// bridge's copy of it is left out of the leak check (above).
void keyClickThroughTheBridge(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void keyClickThroughTheBridge(QWindow* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

class PrivateDesktop {
public:
    PrivateDesktop() = default;
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Whether this process is the child on the private display.
    static bool inChild();
    // In the child, once its class has run: waits until the platform's accessibility bridge
    // holds no key any more. A key it still holds when the program ends is never freed (and a
    // leak the checking build would report, in a stack that names nothing but Qt's GUI library).
    static void settleKeys();
    // Waits until the bridge holds no key (true), at most `timeoutMs`: a key sent before has then
    // been handed on to the window.
    static bool keysHandedOn(int timeoutMs = 10'000);
    // Runs `testClass` with the test arguments `args` in the child; true when it passed (false,
    // saying why, when no display can be had).
    bool run(const char* testClass, const QStringList& args);

private:
    bool startServer(QString* problem);

    std::unique_ptr<QProcess> m_server;
    QString m_display;
};
