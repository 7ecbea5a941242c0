#include "desktop_run.h"

#include "end_with_parent.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QAccessible>
#include <QTest>
#include <QWindow>
#include <cstdio>

PrivateDesktop::~PrivateDesktop()
{
    if (!m_server)
        return;
    m_server->terminate();
    if (!m_server->waitForFinished(5'000)) {
        m_server->kill();
        m_server->waitForFinished();
    }
}

bool PrivateDesktop::inChild()
{
    return qEnvironmentVariableIsSet("ORIVEL_DESKTOP_CHILD");
}

bool PrivateDesktop::startServer(QString* problem)
{
    if (!m_display.isEmpty())
        return true;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *problem = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setStandardErrorFile(QProcess::nullDevice());
    endWithParent(*m_server);
    // Xvfb writes the display it took on the descriptor -displayfd names.
    m_server->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1600x1000x24"), QStringLiteral("-dpi"), QStringLiteral("96")});
    if (!m_server->waitForStarted()) {
        *problem = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        return false;
    }
    while (!m_server->canReadLine() && m_server->state() == QProcess::Running)
        m_server->waitForReadyRead(10'000);
    const QString display = QString::fromLatin1(m_server->readLine()).trimmed();
    if (display.isEmpty()) {
        *problem = QStringLiteral("Xvfb named no display");
        return false;
    }
    m_display = u':' + display;
    return true;
}

bool PrivateDesktop::run(const char* testClass, const QStringList& args)
{
    QString problem;
    if (!startServer(&problem)) {
        // A display is part of what these tests need: without one they fail rather than pass
        // unrun.
        std::printf("FAIL!  : %s needs a private display: %s\n", testClass, qPrintable(problem));
        std::fflush(stdout);
        return false;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORIVEL_DESKTOP_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithParent(child);
    std::fflush(stdout);
    std::fflush(stderr);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("-only"), QString::fromLatin1(testClass)} + args);
    if (!child.waitForStarted()) {
        std::printf("FAIL!  : %s did not start on the private display: %s\n", testClass,
                    qPrintable(child.errorString()));
        return false;
    }
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit) {
        std::printf("FAIL!  : %s ended on the private display without finishing (%s)\n", testClass,
                    qPrintable(child.errorString()));
        return false;
    }
    return child.exitCode() == 0;
}

namespace {
// A window that is never shown and only notes the key it is handed.
class KeySink : public QWindow {
public:
    bool handed = false;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            handed = true;
        return QWindow::event(event);
    }
};
}  // namespace

KeyCopiesOfTheBridge::KeyCopiesOfTheBridge() : m_leftOut(PrivateDesktop::inChild() && QAccessible::isActive()) {}

void keyClickThroughTheBridge(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const KeyCopiesOfTheBridge copies;
    QTest::keyClick(target, key, modifiers);
}

void keyClickThroughTheBridge(QWindow* target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const KeyCopiesOfTheBridge copies;
    QTest::keyClick(target, key, modifiers);
}

bool PrivateDesktop::keysHandedOn(int timeoutMs)
{
    // While a screen reader listens on the bus, Qt's bridge holds every key (a copy of it) until
    // the bus answers whether a listener took it, and hands the keys on in the order they came,
    // each once its answer (or its time-out of a tenth of a second) is in. A key of this
    // function's own, handed on, shows that none is held any more.
    KeySink sink;
    sink.create();
    QTest::sendKeyEvent(QTest::Press, &sink, Qt::Key_F35, QString(), Qt::NoModifier);
    return QTest::qWaitFor([&] { return sink.handed; }, timeoutMs);
}

void PrivateDesktop::settleKeys()
{
    if (!keysHandedOn())
        std::printf("WARNING: a key was still held by the accessibility bridge when %s ended\n",
                    qPrintable(QCoreApplication::arguments().value(2)));
}
