// What reaches the user from outside a chat: notifications, announcements, reminders and their
// chasing, the mailbox sync, and the reverse geocoder of the location setting.
#include "http_util.h"
#include "router.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace devserver {

namespace {

// GET /api/notifications?limit=N: the newest N (default 50).
void listNotifications(Ctx& c)
{
    // The limit is checked before the account, so a bad one gets its 422 whoever is asking.
    const auto given = limitParam(c.req, c.res, 50);
    if (!given)
        return;
    const size_t limit = size_t(*given);
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array out;
    // Taken from the front of the stored list, so the reply is the newest N only as long as that
    // list is kept newest first.
    for (const auto& n : a->notifications) {
        if (out.size() >= limit)
            break;
        out.push_back(n);
    }
    replyJson(c.res, 200, out);
}

void markAllRead(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // Read once, so all notifications marked by this call carry the same time.
    const std::string now = c.app.nowIso();
    for (auto& n : a->notifications) {
        if (!n.is_object())
            continue;
        const auto* readAt = n.get_object().if_contains("read_at");
        // Absent, null and empty all count as unread. One that already has a time keeps it, so
        // repeating the call changes nothing for it.
        if (!readAt || readAt->is_null() || (readAt->is_string() && readAt->get_string().empty()))
            n.get_object()["read_at"] = now;
    }
    replyJson(c.res, 200, json::object{});
}

// The meaning of the "active" filter in listReminders. A reminder with another status, or with
// none, is not active.
bool activeReminder(const json::object& r)
{
    const std::string status = textField(r, "status");
    return status == "pending" || status == "chasing";
}

// GET /api/reminders[?status=S]: "active" means pending or chasing; another status must match.
void listReminders(Ctx& c)
{
    const bool filtered = c.req.has_param("status");
    const std::string wanted = filtered ? c.req.get_param_value("status") : std::string();
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array out;
    for (const auto& r : a->reminders) {
        const json::object& o = r.get_object();
        // Without the query all reminders are returned. An empty "status=" is still a filter and
        // matches those whose status is empty or missing.
        if (!filtered || (wanted == "active" ? activeReminder(o) : textField(o, "status") == wanted))
            out.push_back(r);
    }
    replyJson(c.res, 200, out);
}

// The reminder with the route's id, or null with a 404 reply set. The caller holds app.mu.
json::object* reminderFor(Ctx& c, Account& a)
{
    // The pointer returned leads into the account's own list, so writes through it change the
    // stored reminder. It holds only while the lock is held and the list is not resized. With
    // duplicate ids the first one wins.
    for (auto& r : a.reminders)
        if (textField(r.get_object(), "id") == c.params.at(0))
            return &r.get_object();
    replyDetail(c.res, 404, "Not found");
    return nullptr;
}

void ackReminder(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // An acknowledged reminder has no next attempt, hence the null time. The earlier status is not
    // checked, so acknowledging twice gives the same result.
    if (json::object* r = reminderFor(c, *a)) {
        (*r)["status"] = "acked";
        (*r)["next_attempt_at"] = nullptr;
        replyJson(c.res, 200, *r);
    }
}

void snoozeReminder(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // Looked up before the body is read, so an unknown id gets 404 even when the body is bad too.
    json::object* r = reminderFor(c, *a);
    if (!r)
        return;
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* v = body->if_contains("minutes");
    // A missing "minutes", as with an empty body, ends in the same 422 as a fraction or a text.
    // 10.0 is accepted as 10. The upper bound is 366 * 24 * 60 = 527040 minutes, and nothing is
    // written to the reminder until the range check has passed.
    const auto minutes = v ? wholeNumber(*v) : std::nullopt;
    // At most a year, so that the time stays a plain date.
    if (!minutes || *minutes < 1 || *minutes > 366 * 24 * 60)
        return replyDetail(c.res, 422, "\"minutes\" must be a whole number of at least 1");
    (*r)["status"] = "pending";
    (*r)["next_attempt_at"] = c.app.isoFromNow(std::chrono::minutes(*minutes));
    replyJson(c.res, 200, *r);
}

void patchReminder(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* r = reminderFor(c, *a);
    if (!r)
        return;
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    // textField gives empty text for a missing or non-text "chase", which matches none of the
    // three words and so is refused. Other keys of the body are ignored: this route changes
    // nothing else.
    const std::string chase = textField(*body, "chase");
    if (chase != "gentle" && chase != "normal" && chase != "hard")
        return replyDetail(c.res, 422, "\"chase\" must be \"gentle\", \"normal\" or \"hard\"");
    (*r)["chase"] = chase;
    replyJson(c.res, 200, *r);
}

// DELETE /api/reminders/{id}: the reminder goes at once.
void deleteReminder(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    for (auto it = a->reminders.begin(); it != a->reminders.end(); ++it)
        if (it->is_object() && textField(it->get_object(), "id") == c.params.at(0)) {
            // Erasing invalidates the iterator, so the function has to leave the loop here. Only
            // the first match goes.
            a->reminders.erase(it);
            return replyJson(c.res, 200, json::object{});
        }
    replyDetail(c.res, 404, "Not found");
}

// A finite decimal number making up the whole text.
std::optional<double> number(const std::string& text)
{
    // strtod skips leading blanks and reads empty text as 0 with end at the terminator, so both
    // are refused beforehand. A query parameter that is absent arrives here as empty text.
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // The first test refuses trailing characters such as "12.5N"; the second refuses "nan", "inf"
    // and overflows such as "1e400", which strtod accepts.
    if (*end != '\0' || !std::isfinite(d))
        return std::nullopt;
    return d;
}

struct City {
    const char* name;
    double lat, lon;
};

// Null when no city is nearer than the starting limit.
const char* nearestCity(double lat, double lon)
{
    static constexpr City cities[] = {{"Bengaluru", 12.9716, 77.5946}, {"Mumbai", 19.0760, 72.8777},
                                      {"Munich", 48.1372, 11.5756},    {"Berlin", 52.5200, 13.4050},
                                      {"London", 51.5074, -0.1278},    {"New York", 40.7128, -74.0060}};
    const char* best = nullptr;
    double bestDegrees = 0.5;  // roughly 50 km
    for (const City& city : cities) {
        // Distance in degrees of latitude on a flat map. A degree of longitude shrinks with the
        // cosine of the latitude: from 48.14, 12.0 to Munich the 0.4244 degrees of longitude count
        // as about 0.283, which is within the limit.
        const double d = std::hypot(city.lat - lat, (city.lon - lon) * std::cos(lat * 3.14159265358979 / 180));
        // The best distance so far doubles as the limit, so each later city has to be strictly
        // nearer.
        if (d < bestDegrees) {
            bestDegrees = d;
            best = city.name;
        }
    }
    return best;
}

}  // namespace

// The handlers that touch an account take app.mu before looking it up and hold it until the reply
// is built, since they work on the account's own lists and not on copies.
void addInboxRoutes(Router& r)
{
    r.add("GET", "/api/notifications", listNotifications);
    r.add("POST", "/api/notifications/read", markAllRead);
    r.add("GET", "/api/me/announcements", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c))
            replyJson(c.res, 200, a->announcements);
    });
    r.add("GET", "/api/reminders", listReminders);
    r.add("POST", "/api/reminders/{}/ack", ackReminder);
    r.add("POST", "/api/reminders/{}/snooze", snoozeReminder);
    r.add("PATCH", "/api/reminders/{}", patchReminder);
    r.add("DELETE", "/api/reminders/{}", deleteReminder);
    r.add("GET", "/api/mail/status", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c))
            replyJson(c.res, 200,
                      json::object{{"gmail_connected", a->gmailConnected}, {"last_synced_at", a->lastSyncedAt}});
    });
    r.add("POST", "/api/mail/sync", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c)) {
            // No mailbox is contacted: a sync only moves the time that /api/mail/status reports,
            // and the count of new mails is fixed.
            a->lastSyncedAt = c.app.nowIso();
            replyJson(c.res, 200, json::object{{"new", 3}});
        }
    });
    // Needs neither the lock nor an account, as it works from the query and a constant table
    // alone.
    r.add("GET", "/api/map/reverse", [](Ctx& c) {
        const auto lat = number(c.req.get_param_value("lat"));
        const auto lon = number(c.req.get_param_value("lon"));
        if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180)
            return replyDetail(c.res, 400, "\"lat\" and \"lon\" must be numbers in degrees");
        // The nearest known city within about 50 km; farther out the place has no city.
        const char* city = nearestCity(*lat, *lon);
        // "city" is present in every 200 reply, as null when no city is near.
        replyJson(c.res, 200, json::object{{"city", city ? json::value(city) : json::value(nullptr)}});
    });
}

}  // namespace devserver
