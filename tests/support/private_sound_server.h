#pragma once
// A PulseAudio server of the test's own, with one silent output and one silent input, for tests
// that take the sound devices (or the whole server) away while they are in use: the desktop
// session's server is shared by every test running at the time. Ends with the object.

#include "end_with_parent.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;
    ~PrivateSoundServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5'000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    // Starts the server and waits until it listens; false when it cannot start.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        // Off the session bus, where the session's own server holds PulseAudio's name.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(m_server);
        // Anonymous clients: the test's processes keep their own configuration folder.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disallow-exit"), QStringLiteral("-n"),
                        QStringLiteral("--load=module-null-sink sink_name=orivel_private"),
                        QStringLiteral("--load=module-null-source source_name=orivel_private_mic"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socketPath(),
                        QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error")});
        if (!m_server.waitForStarted())
            return false;
        return QTest::qWaitFor(
                   [&] { return QFileInfo::exists(socketPath()) || m_server.state() == QProcess::NotRunning; },
                   10'000) &&
               QFileInfo::exists(socketPath());
    }

    // For PULSE_SERVER.
    QString address() const { return QStringLiteral("unix:") + socketPath(); }
    // For the child process that may kill it (see killNamedServer).
    QString processId() const { return QString::number(m_server.processId()); }
    static constexpr char pidVariable[] = "ORIVEL_TEST_SOUND_SERVER_PID";

    // Kills the server at once, as when it crashes; start() brings it back at the same address.
    void kill()
    {
        m_server.kill();
        m_server.waitForFinished();
        // What a crashed server leaves behind; the next one makes its own.
        QFile::remove(socketPath());
    }

    // Kills the server whose process id `pidVariable` holds, as when the sound server crashes:
    // nothing is unloaded, its clients' connections just end. True when done.
    static bool killNamedServer() { return signalNamedServer(SIGKILL); }
    // Sends `signal` to that server: SIGSTOP makes it hang as a server stuck on its own work does
    // (its sockets stay open, nothing answers), SIGCONT lets it go on.
    static bool signalNamedServer(int signal)
    {
        bool ok = false;
        const qint64 pid = qEnvironmentVariable(pidVariable).toLongLong(&ok);
        return ok && pid > 0 && ::kill(pid_t(pid), signal) == 0;
    }

    // Takes the output and the input away, as when the only sound card goes; true when done.
    // Works from any process whose PULSE_SERVER is address().
    static bool unplugAll()
    {
        for (const char* module : {"module-null-sink", "module-null-source"}) {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QLatin1String(module)});
            if (!pactl.waitForFinished(10'000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
                return false;
        }
        return true;
    }

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("native")); }

    QTemporaryDir m_dir;
    QProcess m_server;
};
