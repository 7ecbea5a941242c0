#pragma once
// A keyring of the test's own: a session bus of its own (dbus-daemon) with gnome-keyring's Secret
// Service on it, unlocked, for tests that stop the keyring's process (SIGSTOP) while the client
// uses it: the desktop session's keyring is shared by every test running at the time. A test
// child (ChildRun) takes it as its session bus; ends with the object.

#include "end_with_parent.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <csignal>

class PrivateKeyring {
public:
    PrivateKeyring() = default;
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring()
    {
        for (QProcess* process : {&m_keyring, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts the bus and the keyring, and waits until the keyring serves the Secret Service;
    // false when either cannot start.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        endWithParent(m_bus);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                     QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
        if (!m_bus.waitForStarted(5'000) || !m_bus.waitForReadyRead(5'000))
            return false;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.setStandardOutputFile(QProcess::nullDevice());
        m_keyring.setStandardErrorFile(QProcess::nullDevice());
        endWithParent(m_keyring);
        m_keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5'000))
            return false;
        // The login keyring's password, as a desktop's log-in gives it.
        m_keyring.write("orivel-test\n");
        m_keyring.closeWriteChannel();

        const QString connection = QStringLiteral("private-keyring-") + QUuid::createUuid().toString(QUuid::Id128);
        bool serving = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, connection);
            serving = bus.isConnected() &&
                      QTest::qWaitFor(
                          [&] {
                              return m_keyring.state() == QProcess::NotRunning ||
                                     bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
                          },
                          10'000) &&
                      m_keyring.state() == QProcess::Running;
        }
        QDBusConnection::disconnectFromBus(connection);
        return serving;
    }

    // For DBUS_SESSION_BUS_ADDRESS.
    QString busAddress() const { return m_address; }
    // For the child process that stops it (see stopNamed).
    QString processId() const { return QString::number(m_keyring.processId()); }
    static constexpr char pidVariable[] = "ORIVEL_TEST_KEYRING_PID";

    // Stops the keyring whose process id `pidVariable` holds, as a keyring that hangs (SIGSTOP),
    // or lets it go on (SIGCONT); true when done.
    static bool stopNamed() { return signalNamed(SIGSTOP); }
    static bool resumeNamed() { return signalNamed(SIGCONT); }

private:
    static bool signalNamed(int signal)
    {
        bool ok = false;
        const qint64 pid = qEnvironmentVariable(pidVariable).toLongLong(&ok);
        return ok && pid > 0 && ::kill(pid_t(pid), signal) == 0;
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};
