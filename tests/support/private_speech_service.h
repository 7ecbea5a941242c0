#pragma once
// A speech-dispatcher of the test's own, for tests that end, kill, hang or start again the speech
// service while the client uses it: the desktop session's service is shared by every test running
// at the time. Its voice plays on the sound server the test names (a PrivateSoundServer, so that
// the test hears it). Ends with the object.
//
// A process reading aloud finds it through SPEECHD_ADDRESS (address()). libspeechd spawns a
// service itself where none answers at that address; addressWithoutSpawning() makes such a try
// fail at once (SPEECHD_CMD), so that a test decides when the service comes back.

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
    ~PrivateSpeechService() { signal(SIGKILL); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty(); }

    // Starts the service, playing on the sound server at `pulseServer`, and waits until it
    // listens; false when it cannot start. Also after it was ended: it comes back at the same address.
    bool start(const QString& pulseServer)
    {
        if (!m_dir.isValid())
            return false;
        signal(SIGKILL);  // one at a time
        QFile::remove(socketPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its lock and logs live here, apart from the session's service.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
        QProcess spawn;
        spawn.setProcessEnvironment(env);
        spawn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        spawn.setStandardOutputFile(QProcess::nullDevice());
        // It forks itself away once it listens; idle, it never ends by itself.
        spawn.start(QStringLiteral("speech-dispatcher"),
                    {QStringLiteral("--spawn"), QStringLiteral("--timeout"), QStringLiteral("0"),
                     QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                     QStringLiteral("--socket-path"), socketPath()});
        if (!spawn.waitForFinished(20'000) || spawn.exitStatus() != QProcess::NormalExit)
            return false;
        return QTest::qWaitFor([&] { return QFileInfo::exists(socketPath()) && processId() > 0; }, 10'000);
    }

    // For SPEECHD_ADDRESS.
    QString address() const { return QStringLiteral("unix_socket:") + socketPath(); }
    // For SPEECHD_CMD: where no service answers, the try to spawn one fails at once.
    static QString noSpawning() { return QStringLiteral("/bin/false"); }

    // The running service's process id (0 when none runs), from the lock file it holds.
    qint64 processId() const
    {
        QFile file(m_dir.filePath(QStringLiteral("speech-dispatcher/pid/speech-dispatcher.pid")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const qint64 pid = file.readAll().trimmed().toLongLong();
        return alive(pid) ? pid : 0;
    }
    // For the child process that ends or hangs it (see signalNamed).
    QString processIdText() const { return QString::number(processId()); }
    static constexpr char pidVariable[] = "ORIVEL_TEST_SPEECH_SERVICE_PID";

    // Sends `sig` to the service (SIGTERM: ended; SIGKILL: crashed; SIGSTOP: hangs; SIGCONT: goes
    // on); true when one was running (and, ended, is gone).
    bool signal(int sig) const { return send(processId(), sig); }
    // The same, from a child process, to the service whose process id `pidVariable` holds.
    static bool signalNamed(int sig)
    {
        bool ok = false;
        const qint64 pid = qEnvironmentVariable(pidVariable).toLongLong(&ok);
        return ok && send(pid, sig);
    }

private:
    // Running (an ended process its parent has not reaped yet is not).
    static bool alive(qint64 pid)
    {
        if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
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
    // Where a service spawned with this runtime folder listens (it refuses any other path).
    QString socketPath() const { return m_dir.filePath(QStringLiteral("speech-dispatcher/speechd.sock")); }

    QTemporaryDir m_dir;
};
