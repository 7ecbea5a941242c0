// Test controls under /__dev/: they exist only in this program and are never in the request log.
#include "http_util.h"
#include "router.h"

#include <algorithm>

namespace devserver {

namespace {

void ok(Ctx& c)
{
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// Reads any JSON number as a signed integer. No value comes back both for a missing key and for
// one that isn't a number, so callers that care about the difference must test for the key
// themselves.
std::optional<int64_t> intField(const json::object& o, const char* key)
{
    const auto* v = o.if_contains(key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // Capped because an unsigned value above INT64_MAX would otherwise turn negative in the
    // conversion.
    if (v->is_uint64())
        return int64_t(std::min<uint64_t>(v->get_uint64(), INT64_MAX));
    // The fraction is cut off towards zero, so 2.9 becomes 2.
    if (v->is_double())
        return int64_t(v->get_double());
    return std::nullopt;
}

// The method and raw path an injection is aimed at; false (with a 400 reply) when missing.
bool target(Ctx& c, const json::object& body, Injection& into)
{
    into.method = textField(body, "method");
    // Methods are stored in capitals, so "get" and "GET" aim at the same thing. The unsigned char
    // parameter matters: toupper is undefined for negative char values.
    std::transform(into.method.begin(), into.method.end(), into.method.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    into.path = splitTarget(textField(body, "path")).path;
    // The reply is sent here, so callers only have to return when they get false.
    if (into.method.empty() || into.path.empty()) {
        replyDetail(c.res, 400, "\"method\" and \"path\" are required");
        return false;
    }
    return true;
}

void nextScript(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::shared_ptr<const Script> script;
    // "events" wins over "script" when both are given; the name is then not looked at.
    if (const auto* events = body->if_contains("events")) {
        auto custom = std::make_shared<Script>();
        custom->name = "custom";
        try {
            // Parsing may throw on malformed events. The message becomes the 400 reply, and the
            // script already waiting stays in place.
            custom->events = parseScriptEvents(*events);
        } catch (const std::exception& e) {
            return replyDetail(c.res, 400, e.what());
        }
        // A value that isn't true or false is ignored and leaves the default of Script.
        if (const auto* metadata = body->if_contains("metadata"); metadata && metadata->is_bool())
            custom->metadata = metadata->get_bool();
        script = std::move(custom);
    } else {
        const std::string name = textField(*body, "script");
        if (!validScriptName(name))
            return replyDetail(c.res, 400, "A script name is made of a-z, 0-9, \"_\" and \"-\"");
        // This lock ends with the branch, before the one below is taken. The shared pointer keeps
        // the script alive in between.
        std::lock_guard lock(c.app.mu);
        script = c.app.scripts.byName(name);
        if (!script)
            return replyDetail(c.res, 404, "Unknown script");
    }
    std::lock_guard lock(c.app.mu);
    // There is one slot, so a second call replaces a script still waiting, unlike the injections
    // below, which are queued.
    c.app.controls.nextScript = std::move(script);
    ok(c);
}

void breakAfter(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    // 0 is a valid count; only a missing, non-numeric or negative one is refused.
    const auto k = intField(*body, "events");
    if (!k || *k < 0)
        return replyDetail(c.res, 400, "\"events\" must be a whole number");
    // Leaving the key out means 1 stream. The key is tested separately so that a wrong type such
    // as "two" is refused instead of quietly becoming 1.
    const auto streams = body->contains("streams") ? intField(*body, "streams") : std::optional<int64_t>(1);
    if (!streams || *streams < 1)
        return replyDetail(c.res, 400, "\"streams\" must be a whole number above zero");
    const auto* clean = body->if_contains("clean");
    std::lock_guard lock(c.app.mu);
    // Capped before narrowing to int: 3,000,000,000 is stored as 2,147,483,647 instead of wrapping
    // round. The three values are set under one lock, so a reader that holds it sees them as a
    // set.
    c.app.controls.breakAfter = int(std::min<int64_t>(*k, INT32_MAX));
    // Only a literal true counts; a missing key or any other type means false.
    c.app.controls.breakClean = clean && clean->is_bool() && clean->get_bool();
    c.app.controls.breakStreams = int(std::min<int64_t>(*streams, INT32_MAX));
    ok(c);
}

void failNext(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    Injection inj;
    if (!target(c, *body, inj))
        return;
    inj.status = int(intField(*body, "status").value_or(500));
    if (inj.status < 100 || inj.status > 599)
        return replyDetail(c.res, 400, "\"status\" must be an HTTP status");
    // The default reply, kept when "body" is missing or null.
    inj.body = json::serialize(json::object{{"detail", "Injected failure"}});
    inj.contentType = "application/json";
    if (const auto* given = body->if_contains("body"); given && !given->is_null()) {
        if (given->is_string()) {
            inj.body = std::string(given->get_string());
            boost::system::error_code ec;
            // Parsed only to choose the content type; the text is sent exactly as given. "oops"
            // isn't JSON and goes out as plain text, while "[1]" goes out as JSON.
            json::parse(inj.body, ec);
            inj.contentType = ec ? "text/plain; charset=utf-8" : "application/json";
        } else {
            // Objects, lists, numbers and booleans are written out as JSON, which fits the content
            // type already set.
            inj.body = json::serialize(*given);
        }
    }
    std::lock_guard lock(c.app.mu);
    c.app.controls.fail.push_back(std::move(inj));
    ok(c);
}

void delayNext(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    Injection inj;
    if (!target(c, *body, inj))
        return;
    // Held between 0 and 600,000, so -5 becomes 0. A missing or non-numeric "ms" also gives 0 and
    // still queues the injection.
    inj.ms = int(std::clamp<int64_t>(intField(*body, "ms").value_or(0), 0, 600'000));
    std::lock_guard lock(c.app.mu);
    c.app.controls.delay.push_back(std::move(inj));
    ok(c);
}

void redirectNext(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    Injection inj;
    if (!target(c, *body, inj))
        return;
    inj.location = textField(*body, "location");
    if (inj.location.empty())
        return replyDetail(c.res, 400, "\"location\" is required");
    // By default 307, which tells the client to repeat the request with the same method and body.
    inj.status = int(intField(*body, "status").value_or(307));
    std::lock_guard lock(c.app.mu);
    c.app.controls.redirect.push_back(std::move(inj));
    ok(c);
}

}  // namespace

// Finds the account a control is aimed at. When it returns null the 400 or 404 has been sent, so
// callers just return. They must hold the app mutex for as long as they use the pointer, which
// leads into the shared account map.
Account* targetAccount(Ctx& c, const json::object& body)
{
    std::string id = c.app.creds.demoEmail;
    // A missing or null identifier means the demo account.
    if (const auto* v = body.if_contains("identifier"); v && !v->is_null()) {
        if (!v->is_string()) {
            replyDetail(c.res, 400, "\"identifier\" must be a text");
            return nullptr;
        }
        id = std::string(v->get_string());
        const auto b = id.find_first_not_of(" \t\r\n");
        const auto e = id.find_last_not_of(" \t\r\n");
        // Blanks around the text are dropped and letters made small, so "  ABC " is looked up as
        // "abc". With nothing but blanks, b is npos and substr would throw, hence the separate
        // case.
        id = b == std::string::npos ? std::string() : id.substr(b, e - b + 1);
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    }
    const auto it = c.app.accounts.find(id);
    if (it == c.app.accounts.end()) {
        replyDetail(c.res, 404, "Unknown account");
        return nullptr;
    }
    return &it->second;
}

namespace {

// Adds a notification as the newest one; an existing one with the same id is taken out first.
void addNotification(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const auto* kind = body->if_contains("kind");
    const auto* title = body->if_contains("title");
    // All the checks come before the lock and the account lookup, so a refused request changes
    // nothing.
    if (!kind || !kind->is_string() || !title || !title->is_string())
        return replyDetail(c.res, 400, "\"kind\" and \"title\" must be texts");
    const auto* read = body->if_contains("read");
    if (read && !read->is_bool() && !read->is_null())
        return replyDetail(c.res, 400, "\"read\" must be true or false");
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    // The id may be any JSON value and is kept in the type given, so 5 and "5" are two different
    // notifications.
    json::value id;
    if (const auto* given = body->if_contains("id"); given && !given->is_null())
        id = *given;
    else
        id = c.app.newId("n_", 12);
    const std::string now = c.app.nowIso();
    json::object n{{"id", id}, {"kind", *kind}, {"title", *title}};
    for (const char* key : {"body", "data"})
        if (const auto* v = body->if_contains(key))
            n[key] = *v;
    // A notification sent as read gets the current time, even if "created_at" places it in the
    // past. Missing, null and false all leave it unread.
    n["read_at"] = read && read->is_bool() && read->get_bool() ? json::value(now) : json::value(nullptr);
    const auto* created = body->if_contains("created_at");
    n["created_at"] = created ? *created : json::value(now);

    auto& list = a->notifications;
    // Goes through the whole list and removes every entry with an equal id. Entries that aren't
    // objects, or have no id, are kept.
    for (auto it = list.begin(); it != list.end();)
        it = it->is_object() && it->get_object().if_contains("id") && it->get_object().at("id") == id ? list.erase(it)
                                                                                                      : it + 1;
    // The front of the list is the newest place, whatever "created_at" says. The notification
    // holds its own copy of the id, so the reply can still use it after the move.
    list.insert(list.begin(), std::move(n));
    replyJson(c.res, 200, json::object{{"ok", true}, {"id", id}});
}

void setAnnouncements(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const auto* items = body->if_contains("items");
    if (!items || !items->is_array())
        return replyDetail(c.res, 400, "\"items\" must be a list");
    std::lock_guard lock(c.app.mu);
    if (Account* a = targetAccount(c, *body)) {
        // Replaces the whole list without looking at its entries; an empty list clears it.
        a->announcements = items->get_array();
        ok(c);
    }
}

// Sets the keys given: "gmail_connected" (true/false), "last_synced_at" (null or text).
void setMailStatus(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const auto* connected = body->if_contains("gmail_connected");
    const auto* synced = body->if_contains("last_synced_at");
    // Both types are checked before either field is set, so one bad value leaves the other
    // unchanged too.
    if (connected && !connected->is_bool())
        return replyDetail(c.res, 400, "\"gmail_connected\" must be true or false");
    if (synced && !synced->is_null() && !synced->is_string())
        return replyDetail(c.res, 400, "\"last_synced_at\" must be null or a text");
    std::lock_guard lock(c.app.mu);
    if (Account* a = targetAccount(c, *body)) {
        if (connected)
            a->gmailConnected = connected->get_bool();
        if (synced)
            a->lastSyncedAt = *synced;
        ok(c);
    }
}

// Replaces the settings document with the body's "settings", "catalogue" and "locked", stored as
// they come (any JSON); a key the body leaves out is left out of the document too.
void setSettings(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    json::object doc;
    for (const char* key : {"settings", "catalogue", "locked"})
        if (const auto* v = body->if_contains(key))
            doc[key] = *v;
    std::lock_guard lock(c.app.mu);
    if (Account* a = targetAccount(c, *body)) {
        // This is the document exportAccount takes "settings" from; if the body left that key out,
        // the export shows an empty object.
        a->settingsDoc = std::move(doc);
        ok(c);
    }
}

}  // namespace

void addDevRoutes(Router& r)
{
    r.add("POST", "/__dev/reset", [](Ctx& c) {
        // resetLocked is called with the mutex already held, like the other changes to the app's
        // state here.
        std::lock_guard lock(c.app.mu);
        c.app.resetLocked();
        ok(c);
    });
    r.add("POST", "/__dev/next-script", nextScript);
    r.add("POST", "/__dev/break-after", breakAfter);
    r.add("POST", "/__dev/expire-tokens", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        // The bound is set one above the current serial, so that this serial lies below it as
        // well: with serial 41 it becomes 42.
        c.app.controls.expiredBelow = c.app.serial + 1;
        ok(c);
    });
    r.add("POST", "/__dev/refuse-refresh", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const auto* refuse = body->if_contains("refuse");
        std::lock_guard lock(c.app.mu);
        // An empty object turns refusal on. Once the key is given, only true does: false, null or
        // a text such as "yes" turns it off.
        c.app.controls.refuseRefresh = !refuse || (refuse->is_bool() && refuse->get_bool());
        ok(c);
    });
    r.add("POST", "/__dev/fail-next", failNext);
    r.add("POST", "/__dev/delay-next", delayNext);
    r.add("POST", "/__dev/redirect-next", redirectNext);
    r.add("POST", "/__dev/notifications", addNotification);
    r.add("POST", "/__dev/announcements", setAnnouncements);
    r.add("POST", "/__dev/mail-status", setMailStatus);
    r.add("POST", "/__dev/settings", setSettings);
    r.add("GET", "/__dev/requests", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        // The list is written into the reply under the lock, so it can't change halfway through.
        replyJson(c.res, 200, c.app.controls.requests);
    });
    r.add("DELETE", "/__dev/requests", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        c.app.controls.requests.clear();
        ok(c);
    });
}

}  // namespace devserver
