#pragma once
// Helpers for the desktop-services tests: running a task to its end on a local event loop, and a
// notification service on the private session bus that records what it is asked to show.

#include "await_task.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ServicesTest {

// The task's value, or none when it did not end within timeoutMs or failed.
template <typename T>
std::optional<T> await(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    auto outcome = runToEnd(std::move(task), timeoutMs);
    return outcome.error ? std::nullopt : std::move(outcome.value);
}

inline bool awaitVoid(QCoro::Task<> task, int timeoutMs = 20'000)
{
    const auto outcome = runToEnd(std::move(task), timeoutMs);
    return outcome.done && !outcome.error;
}

// Owns org.freedesktop.Notifications on its own connection to the session bus, so that the
// client's calls travel over the bus like calls to a real notification server.
class NotificationsFixture : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
        uint givenId;
    };

    explicit NotificationsFixture(QStringList capabilities = {QStringLiteral("body")});
    ~NotificationsFixture() override;
    // False when the name could not be taken (another process serves notifications).
    bool isServing() const { return m_serving; }
    QList<Call> calls;
    int capabilityQueries = 0;

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints,
                             int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void notified();

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    QStringList m_capabilities;
    uint m_nextId = 1;
    bool m_serving = false;
};

}  // namespace ServicesTest
