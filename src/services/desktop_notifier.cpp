#include "services/desktop_notifier.h"

#include "api/async.h"
#include "api/timings.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

Q_LOGGING_CATEGORY(lcNotify, "orivel.notifications")

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

DBusDesktopNotifier::DBusDesktopNotifier(QDBusConnection bus)
    : m_state(std::make_shared<State>(State{std::move(bus), {}, {}, false, 0, 0}))
{
}

DBusDesktopNotifier::~DBusDesktopNotifier()
{
    m_state->queue.clear();
}

QCoro::Task<bool> DBusDesktopNotifier::registerApp()
{
    const std::shared_ptr<State> state = m_state;
    if (!state->bus.isConnected()) {
        qCInfo(lcNotify, "no session bus: desktop notifications are unsupported");
        co_return false;
    }
    // The freedesktop service has no registration step: a service that answers (started by the
    // bus on demand when it is activatable) is what registration means here.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await state->bus.asyncCall(ask, Timings::current().notificationServiceTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcNotify, "no desktop notification service: %s", qPrintable(reply.errorName()));
        co_return false;
    }
    state->capabilities = reply.arguments().value(0).toStringList();
    co_return true;
}

void DBusDesktopNotifier::show(quint32 id, const QString& title, const QString& body)
{
    if (!m_state->bus.isConnected())
        return;
    m_state->queue << Pending{id, title, body};
    if (!m_state->sending)
        detach(sendQueued(m_state), "desktop notification");
}

// One notification at a time, in order: a notification that replaces the previous one needs the
// number the service gave that one.
QCoro::Task<> DBusDesktopNotifier::sendQueued(std::shared_ptr<State> state)
{
    state->sending = true;
    while (!state->queue.isEmpty()) {
        const Pending next = state->queue.takeFirst();
        const quint32 replaces = next.id == state->lastId ? state->lastServiceId : 0;
        // A service that understands markup in the body would otherwise render tags that came
        // from the server or the agent. Before registration nothing is known: escape then too.
        const bool markup = !state->capabilities || state->capabilities->contains(QStringLiteral("body-markup"));
        QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
        notify << QString::fromLatin1(appName) << replaces << QString() /* icon: none */ << next.title
               << (markup ? next.body.toHtmlEscaped() : next.body)
               << QStringList() /* no actions: a click does nothing */ << hints
               << qint32(-1) /* the service's own display time */;
        const QDBusMessage reply =
            co_await state->bus.asyncCall(notify, Timings::current().notificationServiceTimeoutMs);
        state->lastId = next.id;
        state->lastServiceId = 0;
        if (reply.type() == QDBusMessage::ReplyMessage)
            state->lastServiceId = reply.arguments().value(0).toUInt();
        else
            qCInfo(lcNotify, "desktop notification not shown: %s", qPrintable(reply.errorName()));
    }
    state->sending = false;
}
