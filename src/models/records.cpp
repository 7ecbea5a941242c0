/*
 * Builds the client's shared records from JSON objects and works out how a reminder or connector
 * stands. Each fromJson starts from a default record and fills it key by key; where a key may be
 * missing, the record's own initial value is often passed as the fallback, so those defaults live
 * in the header alone. Nested records go through recordList: a category reads its connectors, and
 * each connector its accounts. A reminder's state is not stored but derived from its fields on
 * each call, partly against the clock.
 */
#include "models/records.h"

#include "api/clock.h"
#include "api/json_read.h"

using boost::json::object;
using boost::json::value;

namespace {

// Record needs a static fromJson that takes an object. An absent list gives an empty vector; an
// element that throws abandons the whole list and the record being built around it, so no
// shortened list is ever returned.
template <typename Record>
std::vector<Record> recordList(const object& o, std::string_view key)
{
    std::vector<Record> out;
    if (const auto* list = JsonRead::optList(o, key)) {
        out.reserve(list->size());
        for (const value& item : *list)
            out.push_back(Record::fromJson(JsonRead::elementObject(item, key)));
    }
    return out;
}

// A date key, or now when it is absent or does not parse.
QDateTime dateOrNow(const object& o, std::string_view key)
{
    if (auto d = JsonRead::optDate(o, key))
        return *d;
    return Clock::now();
}

}  // namespace

Thread Thread::fromJson(const object& o)
{
    Thread t;
    t.id = JsonRead::requiredText(o, "id");
    t.title = JsonRead::optText(o, "title");
    t.updatedAt = dateOrNow(o, "updated_at");
    // Checked for its type and then dropped; Thread has no field for it.
    JsonRead::testText(o, "kind");
    return t;
}

AppNotification AppNotification::fromJson(const object& o)
{
    AppNotification n;
    n.id = JsonRead::requiredText(o, "id");
    n.kind = JsonRead::requiredText(o, "kind");
    n.title = JsonRead::requiredText(o, "title");
    n.body = JsonRead::optText(o, "body");
    if (const object* data = JsonRead::optObject(o, "data"))
        n.data = *data;
    // Stays empty when there is no usable date, unlike created_at: empty means unread, so falling
    // back to now would mark the entry as read.
    n.readAt = JsonRead::optDate(o, "read_at");
    n.createdAt = dateOrNow(o, "created_at");
    return n;
}

Reminder Reminder::fromJson(const object& o)
{
    Reminder r;
    // Unlike the ids of threads and notifications this one is not required; without it the
    // reminder gets an empty id.
    r.id = JsonRead::optAsText(o, "id").value_or(QString());
    r.text = JsonRead::text(o, "text");
    r.at = JsonRead::optDate(o, "at");
    // The field still holds its initial value here, so an absent "status" leaves "pending";
    // "chase" keeps "normal" in the same way.
    r.status = JsonRead::text(o, "status", r.status);
    r.chase = JsonRead::text(o, "chase", r.chase);
    r.deadlineAt = JsonRead::optDate(o, "deadline_at");
    r.attempts = JsonRead::whole(o, "attempts", 0);
    r.nextAttemptAt = JsonRead::optDate(o, "next_attempt_at");
    r.lastChannel = JsonRead::optText(o, "last_channel");
    JsonRead::testText(o, "repeat");
    JsonRead::testText(o, "thread_id");
    return r;
}

bool Reminder::active() const
{
    // A status unknown to this client counts as not active.
    return status == u"pending" || status == u"chasing";
}

bool Reminder::chasing() const
{
    return status == u"chasing";
}

bool Reminder::snoozed() const
{
    // Also guards the dereferences below, which need a next attempt.
    if (status != u"pending" || !nextAttemptAt)
        return false;
    if (!(*nextAttemptAt > Clock::now()))
        return false;
    // A first attempt planned for the due time itself is no snooze. At 09:10, with 09:00 due, a
    // next attempt at 09:30 is one; at 08:50, with both at 09:00, it is not. The answer turns
    // false by itself once the next attempt's time comes.
    return !at || *nextAttemptAt > *at;
}

QString Reminder::chaseLabel() const
{
    if (chase == u"gentle")
        return QStringLiteral("Gentle");
    if (chase == u"normal")
        return QStringLiteral("Normal");
    if (chase == u"hard")
        return QStringLiteral("Hard");
    return chase;
}

QString Reminder::statusLine(const std::function<QString(const QDateTime&)>& formatTime) const
{
    if (chasing()) {
        QString line = QStringLiteral("Chasing · attempt ") + QString::number(attempts);
        if (lastChannel) {
            const QString& c = *lastChannel;
            // A channel without a label below is shown under its raw name. Attempt 2 with "push"
            // gives "Chasing · attempt 2 · last: Push".
            QString label = c;
            if (c == u"alarm")
                label = QStringLiteral("Alarm");
            else if (c == u"push")
                label = QStringLiteral("Push");
            else if (c == u"whatsapp")
                label = QStringLiteral("WhatsApp");
            else if (c == u"call")
                label = QStringLiteral("Call");
            line += QStringLiteral(" · last: ") + label;
        }
        return line;
    }
    // Must come before the "pending" test, because a snoozed reminder has that status too and
    // would show as "Pending". snoozed() is true only with a next attempt, so the dereference
    // holds; an empty formatTime leaves the time out, as calling it would throw.
    if (snoozed())
        return QStringLiteral("Snoozed until ") + (formatTime ? formatTime(*nextAttemptAt) : QString());
    if (status == u"pending")
        return QStringLiteral("Pending");
    if (status == u"acked")
        return QStringLiteral("Done");
    if (status == u"sent")
        return QStringLiteral("Sent");
    if (status == u"expired")
        return QStringLiteral("Expired");
    if (status == u"cancelled")
        return QStringLiteral("Cancelled");
    return status;
}

PhoneInfo PhoneInfo::fromJson(const object& o)
{
    PhoneInfo p;
    p.phone = JsonRead::optText(o, "phone");
    p.verified = JsonRead::flag(o, "verified");
    p.whatsappEnabled = JsonRead::flag(o, "whatsapp_enabled");
    return p;
}

ConnectedAccount ConnectedAccount::fromJson(const object& o)
{
    ConnectedAccount a;
    a.id = JsonRead::text(o, "id");
    a.label = JsonRead::text(o, "label");
    JsonRead::testText(o, "status");
    return a;
}

ConnectorInfo ConnectorInfo::fromJson(const object& o)
{
    ConnectorInfo c;
    c.id = JsonRead::requiredText(o, "id");
    c.name = JsonRead::requiredText(o, "name");
    c.auth = JsonRead::text(o, "auth", c.auth);
    c.connected = JsonRead::boolean(o, "connected", false);
    c.description = JsonRead::text(o, "description");
    c.notes = JsonRead::text(o, "notes");
    c.status = JsonRead::text(o, "status", c.status);
    c.requestUrl = JsonRead::text(o, "request_url");
    c.logo = JsonRead::text(o, "logo");
    c.slug = JsonRead::text(o, "slug");
    c.accounts = recordList<ConnectedAccount>(o, "accounts");
    return c;
}

bool ConnectorInfo::builtin() const
{
    // This and the next two tests compare the same text, so at most one of them is true; with the
    // default "available" none is.
    return status == u"builtin";
}

bool ConnectorInfo::awaitingApproval() const
{
    return status == u"awaiting_approval";
}

bool ConnectorInfo::comingSoon() const
{
    return status == u"coming_soon";
}

TopicChip TopicChip::fromJson(const object& o)
{
    TopicChip t;
    t.icon = JsonRead::text(o, "icon", t.icon);
    t.label = JsonRead::text(o, "label");
    t.prompt = JsonRead::text(o, "prompt");
    return t;
}

CategoryInfo CategoryInfo::fromJson(const object& o)
{
    CategoryInfo c;
    c.id = JsonRead::requiredText(o, "id");
    c.title = JsonRead::requiredText(o, "title");
    c.icon = JsonRead::text(o, "icon", c.icon);
    c.prompts = JsonRead::textList(o, "prompts");
    c.connectors = recordList<ConnectorInfo>(o, "connectors");
    // "more" and "group" of another type than object count as absent.
    if (const object* more = JsonRead::objectOrNone(o, "more")) {
        c.moreQuery = JsonRead::text(*more, "query");
        c.moreCategory = JsonRead::text(*more, "category");
        // Records that the object was there at all, so an empty "more" still sets it while both
        // texts stay empty.
        c.hasMore = true;
    }
    c.topics = recordList<TopicChip>(o, "topics");
    c.comingSoon = JsonRead::flag(o, "coming_soon");
    c.rollout = JsonRead::text(o, "rollout", c.rollout);
    if (const object* group = JsonRead::objectOrNone(o, "group")) {
        c.groupId = JsonRead::text(*group, "id");
        c.groupTitle = JsonRead::text(*group, "title");
        c.groupIcon = JsonRead::text(*group, "icon");
        // A group without "order" keeps the initial 99, the same value a category without a group
        // has.
        c.groupOrder = JsonRead::whole(*group, "order", c.groupOrder);
    }
    return c;
}
