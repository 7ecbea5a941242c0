#pragma once
// Journeys drive the real window the way a person does: every action is a mouse click, a drag,
// a wheel turn or a key press delivered through the window system layer (QWindow), so it meets
// whatever covers the control, takes the focus where a real press would, and opens menus as a
// real press does. Controls are found by their accessible names, the names screen readers read;
// nothing here calls the code behind a control. Assertions may read what the window shows, the
// state it shows it from, and the development back end's request log.
//
// The macros below fail the test with the control's name and the reason it could not be used
// (not shown, covered by another widget, disabled):
//
//     J_CLICK("Good response");          // the lowest such control on screen, e.g. the last answer's
//     J_TYPE("What went wrong?", "too long");
//     J_KEY(Qt::Key_Return);
//     J_WAIT_SHOWN("Thanks for the note");
//     J_MENU("Hinglish");                // an entry of the popup menu that is open
//
// Helpers written as functions (those of Journey::Client, say) fail the test the same way and
// return; call them through J_DO(...) so that the test stops there too.

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

class QScrollBar;

namespace Journey {

// How long a journey waits for the window to answer (ms): generous, since a wait ends as soon as
// its condition holds, and the sanitizer build is slow.
inline constexpr int kWaitMs = 10'000;

// The name a screen reader reads for `widget` (its accessible name, else what the toolkit derives:
// a button's text, a label's text…); empty when it has none.
QString nameOf(QWidget* widget);

// Every shown widget named `name`, in every visible window, popups last; within a window in
// reading order (top to bottom, then left to right).
QList<QWidget*> allNamed(const QString& name);

// The control a person would press for `name`: of the shown widgets with that name, the one in
// the topmost popup or dialog, else the lowest on screen (under a conversation, the last answer's).
// Null when none is shown. `within` limits the search to one widget's descendants.
QWidget* find(const QString& name, QWidget* within = nullptr);

// Why a press on `widget` would not reach it: "" when it would; else "is disabled",
// "is covered by …", "is outside its window".
QString whyNotReachable(QWidget* widget);

// What the window shows at `widget`'s centre: the widget a press there lands on.
QWidget* widgetUnder(QWidget* widget, QPoint local);

// Real input. Positions are in `widget`'s own coordinates (its centre when null).
void click(QWidget* widget, QPoint local = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Moves the pointer over `widget` without pressing (what shows controls that appear on hover).
void hover(QWidget* widget, QPoint local = {});
// Presses at `from`, moves in a few steps to `to` (both in `widget`'s coordinates) and releases.
void drag(QWidget* widget, QPoint from, QPoint to);
// One wheel turn over `widget`: `notches` of 120 (positive: away from the user, i.e. up).
void wheel(QWidget* widget, int notches, QPoint local = {});
// A key press and release on the window that has the keyboard focus.
void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types `text` key by key on the window that has the keyboard focus.
void type(const QString& text);

// Presses "Back" until no page is left over the chat, then waits for the message field.
void backToChat();
// Clicks tab `tab` in the tab strip of the page shown and waits until that tab is open (the
// strip's tabs are not widgets of their own, so they have no name to click).
void openPageTab(int tab);

// The windows a person sees, bottom to top: the main windows, then the popups over them.
QList<QWidget*> shownTopLevels();

// The widget that has the keyboard focus, and a readable description of it for messages.
QWidget* focused();
QString describe(QWidget* widget);
// The accessible name of the widget with the focus; empty when nothing has it.
QString focusedName();

// The popup menu shown now (the topmost), or null; the entry of it whose text is `text` (the
// "&" of shortcuts ignored), or null.
QMenu* openMenu();
QAction* menuEntry(const QString& text);
QStringList menuEntries();

// The vertical scroll bar of the scroll area that shows `widget`, or null.
QScrollBar* scrollBarOf(QWidget* scrollArea);
// Where the scroll bar draws its handle, in the bar's own coordinates (as the style lays it out).
QRect handleOf(QScrollBar* bar);

// Failure messages.
QByteArray notShown(const QString& name);
QByteArray notUsable(const QString& name, QWidget* widget);
// notShown() when no control has that name, else notUsable() for the one find() gives.
QByteArray notPressable(const QString& name);

}  // namespace Journey

// Waits, as a person would, until a control named `name` is shown and can be pressed (a row a
// reply brings is shown a turn of the event loop after it is made), else fails saying why not;
// `var` then holds it.
#define J_FIND(var, name)                                                                                              \
    QWidget* var = nullptr;                                                                                            \
    QTRY_VERIFY2_WITH_TIMEOUT((var = Journey::find(name)) && Journey::whyNotReachable(var).isEmpty(),                  \
                              Journey::notPressable(name).constData(), Journey::kWaitMs)

// Clicks the control named `name`.
#define J_CLICK(name)                                                                                                  \
    do {                                                                                                               \
        J_FIND(journeyTarget_, name);                                                                                  \
        Journey::click(journeyTarget_);                                                                                \
    } while (false)

// Clicks the field named `name` and types `text` into it.
#define J_TYPE(name, text)                                                                                             \
    do {                                                                                                               \
        J_FIND(journeyField_, name);                                                                                   \
        Journey::click(journeyField_);                                                                                 \
        QVERIFY2(journeyField_->hasFocus() || journeyField_->isAncestorOf(Journey::focused()),                         \
                 qPrintable(QStringLiteral("a click on \"%1\" did not give it the keyboard (it went to %2)")           \
                                .arg(QString(name), Journey::describe(Journey::focused()))));                          \
        Journey::type(text);                                                                                           \
    } while (false)

#define J_KEY(...) Journey::key(__VA_ARGS__)

// Waits until a control named `name` is shown (or no longer shown).
#define J_WAIT_SHOWN(name)                                                                                             \
    QTRY_VERIFY2_WITH_TIMEOUT(Journey::find(name), Journey::notShown(name).constData(), Journey::kWaitMs)
#define J_WAIT_GONE(name)                                                                                              \
    QTRY_VERIFY2_WITH_TIMEOUT(!Journey::find(name),                                                                    \
                              qPrintable(QStringLiteral("\"%1\" is still shown").arg(QString(name))),                  \
                              Journey::kWaitMs)

// Waits for `condition`, failing with `what`.
#define J_WAIT(condition, what) QTRY_VERIFY2_WITH_TIMEOUT(condition, qPrintable(what), Journey::kWaitMs)

// Clicks the entry `text` of the popup menu that is open.
#define J_MENU(text)                                                                                                   \
    do {                                                                                                               \
        QVERIFY2(Journey::openMenu(),                                                                                  \
                 qPrintable(QStringLiteral("no menu is open to pick \"%1\"").arg(QString(text))));                     \
        QAction* journeyEntry_ = Journey::menuEntry(text);                                                             \
        QVERIFY2(journeyEntry_,                                                                                        \
                 qPrintable(QStringLiteral("the open menu has no entry \"%1\"; it has: %2")                            \
                                .arg(QString(text), Journey::menuEntries().join(QStringLiteral(", ")))));              \
        QVERIFY2(journeyEntry_->isEnabled(),                                                                           \
                 qPrintable(QStringLiteral("the menu entry \"%1\" is disabled").arg(QString(text))));                  \
        QMenu* journeyMenu_ = Journey::openMenu();                                                                     \
        Journey::click(journeyMenu_, journeyMenu_->actionGeometry(journeyEntry_).center());                            \
    } while (false)

// Runs a helper that may fail the test, and stops the test when it did.
#define J_DO(...)                                                                                                      \
    do {                                                                                                               \
        __VA_ARGS__;                                                                                                   \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
