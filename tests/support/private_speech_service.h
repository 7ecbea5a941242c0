#pragma once
// A speech-dispatcher of the test's own, for tests that end, kill, hang or start again the speech
// service while the client uses it: the desktop session's service is shared by every test running
// at the time. Its voice plays on the sound server the test names (a PrivateSoundServer, so that
// the test hears it). Ends with the object, and with the test however the test ends.
//
// A process reading aloud finds it through SPEECHD_ADDRESS (address()). libspeechd spawns a
// service itself where none answers at that address; SPEECHD_CMD=noSpawning() makes such a try
// fail at once, so that the test decides when the service comes back.

#include "end_with_parent.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

class PrivateSpeechService {
public:
    PrivateSpeechService() = default;
    PrivateSpeechService(const PrivateSpeechService&) = delete;
    PrivateSpeechService& operator=(const PrivateSpeechService&) = delete;
    ~PrivateSpeechService() { end(); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty(); }

    // Starts the service, playing on the sound server at `pulseServer`, and waits until it
    // listens; false when it cannot start. Also after it was ended: it comes back at the same
    // address.
    bool start(const QString& pulseServer)
    {
        if (!m_dir.isValid())
            return false;
        end();  // one at a time
        QFile::remove(socketPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its lock and logs live here, apart from the session's service.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        endWithParent(m_server);
        // In the foreground (not forked away), never ending by itself.
        m_server.start(QStringLiteral("speech-dispatcher"),
                       {QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
                        QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                        QStringLiteral("--socket-path"), socketPath()});
        if (!m_server.waitForStarted())
            return false;
        return QTest::qWaitFor(
                   [&] { return QFileInfo::exists(socketPath()) || m_server.state() == QProcess::NotRunning; },
                   10'000) &&
               m_server.state() == QProcess::Running && QFileInfo::exists(socketPath());
    }

    // For SPEECHD_ADDRESS.
    QString address() const { return QStringLiteral("unix_socket:") + socketPath(); }
    // For SPEECHD_CMD: where no service answers, the try to spawn one fails at once.
    static QString noSpawning() { return QStringLiteral("/bin/false"); }

    // For the child process that ends or hangs it (see signalNamed).
    QString processId() const { return QString::number(m_server.processId()); }
    static constexpr char pidVariable[] = "ORIVEL_TEST_SPEECH_SERVICE_PID";

    // Sends `sig` to the service (SIGTERM: ended; SIGKILL: crashed; SIGSTOP: hangs; SIGCONT: goes
    // on); true when it was running (and, when ended, is gone).
    bool signal(int sig) { return send(m_server.processId(), sig); }
    // The same, from a child process, to the service whose process id `pidVariable` holds.
    static bool signalNamed(int sig)
    {
        bool ok = false;
        const qint64 pid = qEnvironmentVariable(pidVariable).toLongLong(&ok);
        return ok && send(pid, sig);
    }

private:
    void end()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();  // also when it hangs
        m_server.waitForFinished();
    }

    // Running (an ended process its parent has not reaped yet is not).
    static bool alive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
    }
    static bool send(qint64 pid, int sig)
    {
        if (!alive(pid) || ::kill(pid_t(pid), sig) != 0)
            return false;
        if (sig != SIGKILL && sig != SIGTERM)
            return true;
        // A stopped process ends only once it goes on.
        ::kill(pid_t(pid), SIGCONT);
        return QTest::qWaitFor([pid] { return !alive(pid); }, 10'000);
    }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("speechd.sock")); }

    QTemporaryDir m_dir;
    QProcess m_server;
};
