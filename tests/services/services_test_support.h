#pragma once
// Helpers for the desktop-services tests: running a task to its end on a local event loop, and a
// notification service on the private session bus that records what it is asked to show.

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

template <typename T>
struct Awaited {
    std::optional<T> value;
    QPointer<QEventLoop> loop;
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Awaited<T>> state)
{
    state->value.emplace(co_await std::move(task));
    if (state->loop)
        state->loop->quit();
}

// The task's value, or none when it did not end within timeoutMs.
template <typename T>
std::optional<T> await(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    auto state = std::make_shared<Awaited<T>>();
    QEventLoop loop;
    state->loop = &loop;
    runInto(std::move(task), state);
    if (!state->value) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    return state->value;
}

inline bool awaitVoid(QCoro::Task<> task, int timeoutMs = 20'000)
{
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return await(wrap(std::move(task)), timeoutMs).has_value();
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
