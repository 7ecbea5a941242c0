// The notification feed: loads, alarms and notices for what arrived since the last load, the
// 20-second poll, reminder operations and the service announcement.

#include "api/api_path.h"
#include "api/json_read.h"
#include "state/app_state.h"

namespace {
const QString kDash = QString::fromUtf8(" \u2014 ");
}

// Replaces the feed with the server's answer, then announces what is new by comparing ids with
// seenNotificationIds. That set is emptied by stopTimers at sign-out, so each session begins with
// a silent first load.
QCoro::Task<> AppState::loadNotifications()
{
    const quint64 generation = m_sessionGeneration;
    const LumaqApi::Query query = {{QString::fromUtf8("limit"), QString::fromUtf8("50")}};
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/notifications"), query));
    // A reply that comes back after a sign-in or sign-out belongs to another session and must not
    // fill this one's feed.
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_array())
        co_return;
    // Parsed into a local list, so a record that throws halfway leaves the shown feed whole.
    std::vector<AppNotification> loaded;
    try {
        for (const auto& item : (*reply)->get_array()) {
            if (!item.is_object())
                throw MalformedJson("notifications", "a list of objects");
            loaded.push_back(AppNotification::fromJson(item.get_object()));
        }
    } catch (const std::exception& e) {
        // One malformed record must not hide the feed forever nor crash: keep what we had and say so.
        setBanner(QString::fromUtf8(e.what()));
        co_return;
    }
    notifications = std::move(loaded);
    // The first load only records ids: with three unread entries nothing sounds, and a fourth
    // arriving by the next load is the only one announced.
    if (!seenNotificationIds) {
        QSet<QString> ids;
        for (const auto& n : notifications)
            ids.insert(n.id);
        seenNotificationIds = std::move(ids);
        notify(Topic::Notifications);
        co_return;
    }
    for (const auto& n : notifications) {
        if (n.readAt || seenNotificationIds->contains(n.id))
            continue;
        // Marked before the branches below, so an entry is announced at most once, and one held
        // back for its run stays quiet on later loads too.
        seenNotificationIds->insert(n.id);
        // Missing data, a missing key and a non-string value all give an empty string, so the
        // comparisons below simply don't match.
        const auto text = [&](std::string_view key) -> QString {
            if (!n.data)
                return {};
            const auto it = n.data->find(key);
            return it != n.data->end() && it->value().is_string() ? JsonRead::toQString(it->value().get_string())
                                                                  : QString();
        };
        if (n.kind == QLatin1String("reminder") && text("channel") == QLatin1String("alarm")) {
            ring(n);
            continue;
        }
        // Entries of a run listed in backgroundRunIds join the feed without a notice.
        const QString runId = text("run_id");
        if (!runId.isEmpty() && backgroundRunIds.contains(runId))
            continue;
        emit notice(n.body && !n.body->isEmpty() ? n.title + kDash + *n.body : n.title);
    }
    // Sent even when nothing was announced, because the list itself was replaced.
    notify(Topic::Notifications);
}

// Counts within the loaded feed only, which is requested with a limit of 50.
int AppState::unread() const
{
    int count = 0;
    for (const auto& n : notifications)
        if (!n.readAt)
            ++count;
    return count;
}

// Read marks are not set locally: the reload brings them from the server, so unread() changes only
// once that load succeeds.
QCoro::Task<> AppState::markAllRead()
{
    co_await guard(
        m_api->post(QString::fromUtf8("/api/notifications/read"), boost::json::value(boost::json::object{})));
    co_await loadNotifications();
}

void AppState::ring(const AppNotification& notification)
{
    emit alarm(notification);
    m_services.desktop->notify(QString::fromUtf8("\u23F0 ") + notification.title,
                               notification.body.value_or(QString()));
    // The sound starts after the load that caused it has finished; its failures are ignored.
    QPointer<AppState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                detach(self->m_services.desktop->ring(), "alarm sound");
        },
        Qt::QueuedConnection);
}

void AppState::stopRinging()
{
    m_services.desktop->stopRinging();
}

QString AppState::desktopAlerts() const
{
    return BrowserServices::notifyPermission();
}

QCoro::Task<QString> AppState::enableDesktopAlerts()
{
    co_return co_await m_services.desktop->askNotifyPermission();
}

// Shared tail of the reminder operations. QCoro tasks start eagerly, so the request is already
// under way when it is passed in. An empty result covers both a failed call and a reply that is
// not an object.
QCoro::Task<std::optional<boost::json::object>>
AppState::reminderCall(QCoro::Task<std::optional<boost::json::value>> call)
{
    const auto reply = co_await guard(std::move(call));
    // Awaited before returning and whatever the outcome, so the caller resumes after the reminders
    // in work have been asked for again.
    co_await loadWork();
    if (reply && *reply && (*reply)->is_object())
        co_return (*reply)->get_object();
    co_return std::nullopt;
}

QCoro::Task<std::optional<boost::json::object>> AppState::ackReminder(QString id)
{
    co_return co_await reminderCall(
        m_api->post(QString::fromUtf8("/api/reminders/") + pathSegment(id) + QString::fromUtf8("/ack")));
}

QCoro::Task<std::optional<boost::json::object>> AppState::snoozeReminder(QString id, int minutes)
{
    boost::json::object body{{"minutes", minutes}};
    co_return co_await reminderCall(
        m_api->post(QString::fromUtf8("/api/reminders/") + pathSegment(id) + QString::fromUtf8("/snooze"),
                    boost::json::value(std::move(body))));
}

QCoro::Task<std::optional<boost::json::object>> AppState::setReminderChase(QString id, QString chase)
{
    boost::json::object body{{"chase", JsonRead::toJsonString(chase)}};
    co_return co_await reminderCall(
        m_api->patch(QString::fromUtf8("/api/reminders/") + pathSegment(id), std::move(body)));
}

// Shows the first announcement in the banner, once per id. It bypasses guard, so a failure stays
// silent.
QCoro::Task<> AppState::loadAnnouncement()
{
    const quint64 generation = m_sessionGeneration;
    try {
        const auto reply = co_await m_api->get(QString::fromUtf8("/api/me/announcements"));
        if (generation != m_sessionGeneration || !reply || !reply->is_array() || reply->get_array().empty())
            co_return;
        const auto& first = reply->get_array().front();
        if (!first.is_object())
            co_return;
        const auto& a = first.get_object();
        const boost::json::value* idValue = JsonRead::present(a, "id");
        const std::optional<QString> id =
            idValue && idValue->is_string() ? std::optional(JsonRead::toQString(idValue->get_string())) : std::nullopt;
        // Two empty optionals compare equal, so an entry without an id is skipped while
        // lastAnnouncementId is empty.
        if (id == lastAnnouncementId)
            co_return;
        // A non-string id was read as empty above; without this check it would pass as an entry
        // without an id once another announcement had been shown.
        if (idValue && !idValue->is_string())
            co_return;
        // Only the latest id is kept, so repeated loads don't bring back a banner that was
        // cleared.
        lastAnnouncementId = id;
        const QString body = JsonRead::optAsText(a, "body").value_or(QString()).trimmed();
        const bool warning = JsonRead::optAsText(a, "level") == QString::fromUtf8("warning");
        QString text = (warning ? QString::fromUtf8("\u26A0\uFE0F") : QString::fromUtf8("\U0001F4E3")) +
                       QLatin1Char(' ') + JsonRead::optAsText(a, "title").value_or(QString());
        // The body is already trimmed, so one of only spaces adds no dangling dash.
        if (!body.isEmpty())
            text += kDash + body;
        setBanner(text);
    } catch (...) {
        // Announcements are best effort: the banner keeps what it had.
    }
}
