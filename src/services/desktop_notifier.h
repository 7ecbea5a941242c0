#pragma once
// Desktop notifications: registration at start-up and showing one notification.

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    // Makes the application known to the desktop's notification service; false when there is no
    // such service (no session bus, nobody serving notifications, no answer in time).
    virtual QCoro::Task<bool> registerApp() = 0;

    // Shows one notification and returns at once. A notification with the same id as the
    // previous one replaces it on screen.
    virtual void show(quint32 id, const QString& title, const QString& body) = 0;
};

// The freedesktop notification service (org.freedesktop.Notifications) on a D-Bus connection.
class DBusDesktopNotifier : public DesktopNotifier {
public:
    static constexpr const char* appName = "Orivel AI";
    static constexpr const char* desktopEntry = "Talvorinexa.Orivel.Desktop";

    explicit DBusDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DBusDesktopNotifier() override;

    QCoro::Task<bool> registerApp() override;
    void show(quint32 id, const QString& title, const QString& body) override;

private:
    struct Pending {
        quint32 id;
        QString title;
        QString body;
    };
    // Shared with the task that sends, which may outlive this object.
    struct State {
        QDBusConnection bus;
        // What the service said it supports; none until registration.
        std::optional<QStringList> capabilities;
        QList<Pending> queue;
        bool sending = false;
        // The service numbers notifications itself: "replace the notification with our id" means
        // replacing the number it gave to the last one sent, when that had the same id.
        quint32 lastId = 0;
        quint32 lastServiceId = 0;
    };
    static QCoro::Task<> sendQueued(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
