#include "desktop_run.h"
#include "end_with_parent.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>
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
        // Inside the tests' desktop session a display is part of what the tests need.
        const bool expected = qEnvironmentVariableIsSet("ORIVEL_INSIDE_SESSION");
        std::printf("%s: %s needs a private display: %s\n", expected ? "FAIL!  " : "SKIP   ", testClass,
                    qPrintable(problem));
        std::fflush(stdout);
        return !expected;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORIVEL_DESKTOP_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With a screen reader's bus listening, Qt's bridge keeps a copy of each key until the bus
    // says whether a listener took it; a key still on its way when the class ends is never freed.
    // Only the checking build reads this; its stack names nothing but Qt's GUI library.
    QTemporaryFile leaks(QDir::tempPath() + QStringLiteral("/orivel-lsan-XXXXXX.supp"));
    if (leaks.open()) {
        leaks.write("leak:libQt6Gui.so\n");
        leaks.flush();
        const QString before = env.value(QStringLiteral("LSAN_OPTIONS"));
        env.insert(QStringLiteral("LSAN_OPTIONS"), (before.isEmpty() ? QString() : before + u':') +
                                                       QStringLiteral("suppressions=") + leaks.fileName());
    }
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
