// What the user decides about their data and what the account uses: shared links, archived
// chats, archiving or deleting every chat, the account export, usage, storage and analytics
// figures, the Zapier link and the user's own MCP servers. MCP servers are only stored: this
// server never connects to their address.
#include "http_util.h"
#include "router.h"

#include <algorithm>
#include <ctime>

namespace devserver {

namespace {

// Callers run this with the app mutex held and treat a null result as already answered: they
// return without sending a reply of their own.
Account* account(Ctx& c)
{
    return signedInAccount(c);
}

// A thread that no longer exists counts as not owned, so a share left pointing at one is treated
// like somebody else's. The caller must hold the app mutex.
bool ownsThread(const App& app, const std::string& threadId, const std::string& userId)
{
    const auto it = app.threads.find(threadId);
    return it != app.threads.end() && it->second.userId == userId;
}

// ---- shared links and archived chats ------------------------------------------------------------

void listShares(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    json::array out;
    for (const auto& [token, threadId] : c.app.shares) {
        // This test has to come before the lookup below, because at() throws when the thread is
        // missing.
        if (!ownsThread(c.app, threadId, c.userId))
            continue;
        const Thread& t = c.app.threads.at(threadId);
        // Creation times live in a second map under the same token. A share without an entry there
        // is listed with the current time instead of being dropped.
        const auto time = c.app.shareTimes.find(token);
        out.push_back(json::object{{"title", t.title ? json::value(*t.title) : json::value(nullptr)},
                                   {"url", c.app.baseUrl() + "/s/" + token},
                                   {"created_at", time != c.app.shareTimes.end() ? time->second : c.app.nowIso()},
                                   {"token", token}});
    }
    replyJson(c.res, 200, out);
}

void deleteShare(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.shares.find(c.params.at(0));
    // An unknown token and another user's share get the same 404, so the reply doesn't tell which
    // it was. The end() test comes first because it->second can't be read without an entry.
    if (it == c.app.shares.end() || !ownsThread(c.app, it->second, c.userId))
        return replyDetail(c.res, 404, "Not found");
    // The time goes first: it->first is the key stored inside the share entry, and erasing that
    // entry would destroy it.
    c.app.shareTimes.erase(it->first);
    c.app.shares.erase(it);
    replyJson(c.res, 200, json::object{});
}

void listArchived(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    // Pointers into the thread map avoid copying whole chats. They stay valid because the lock is
    // held and nothing is added or erased before the reply is built.
    std::vector<const Thread*> archived;
    for (const auto& [id, t] : c.app.threads)
        if (t.userId == c.userId && t.archived)
            archived.push_back(&t);
    std::sort(archived.begin(), archived.end(), [](const Thread* a, const Thread* b) {
        // Latest archived first, with the times compared as texts. Chats put away by one
        // archiveAll call carry the same time, so the higher order decides between them.
        return a->archivedAt != b->archivedAt ? a->archivedAt > b->archivedAt : a->order > b->order;
    });
    json::array out;
    for (const Thread* t : archived)
        out.push_back(json::object{{"id", t->id},
                                   {"title", t->title ? json::value(*t->title) : json::value(nullptr)},
                                   {"archived_at", t->archivedAt}});
    replyJson(c.res, 200, out);
}

void unarchive(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Thread* t = c.app.threadFor(c.userId, c.params.at(0));
    if (!t)
        return replyDetail(c.res, 404, "Not found");
    // The flag and its time change together: the flag puts a chat in listArchived and the time
    // gives its place there.
    t->archived = false;
    t->archivedAt.clear();
    replyJson(c.res, 200, json::object{});
}

void archiveAll(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    int64_t n = 0;
    // Taken once before the loop, so every chat archived by this call gets exactly the same time.
    const std::string now = c.app.nowIso();
    // Chats archived earlier are skipped and keep their old time. They aren't counted either, so
    // repeating the call straight away replies 0.
    for (auto& [id, t] : c.app.threads)
        if (t.userId == c.userId && !t.archived) {
            t.archived = true;
            t.archivedAt = now;
            ++n;
        }
    replyJson(c.res, 200, json::object{{"archived", n}});
}

void deleteAll(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    // The match is exact, so "delete" in small letters is refused. It is checked before the lock
    // is taken and before anything is touched.
    if (textField(*body, "confirm") != "DELETE")
        return replyDetail(c.res, 400, "Send \"confirm\": \"DELETE\" to delete every chat");
    std::lock_guard lock(c.app.mu);
    int64_t n = 0;
    // The loop header has no increment because each branch moves the iterator itself: a kept chat
    // steps on, a deleted one continues from what erase returns.
    for (auto it = c.app.threads.begin(); it != c.app.threads.end();) {
        if (it->second.userId != c.userId) {
            ++it;
            continue;
        }
        // Runs are cancelled while the thread still holds them; once the thread is erased there is
        // no way to reach them from here.
        for (auto& [rid, run] : it->second.runs)
            c.app.cancelRun(*run);
        // Drops every share of this chat along with its time. The comma expression erases the time
        // first, while s->first still exists, and then yields the iterator that follows the erased
        // share. The loop must finish before the thread goes, since it->first is the thread id
        // being compared.
        for (auto s = c.app.shares.begin(); s != c.app.shares.end();)
            s = s->second == it->first ? (c.app.shareTimes.erase(s->first), c.app.shares.erase(s)) : std::next(s);
        it = c.app.threads.erase(it);
        ++n;
    }
    replyJson(c.res, 200, json::object{{"deleted", n}});
}

// ---- export -------------------------------------------------------------------------------------

void exportAccount(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    json::array threads;
    for (const auto& [id, t] : c.app.threads) {
        if (t.userId != c.userId)
            continue;
        json::array messages;
        // A turn gives a user message, followed by an assistant message only when its run is found
        // and has stopped. A chat of two turns whose second is still being answered therefore
        // exports three messages, and no half-written answer.
        for (const Turn& turn : t.turns) {
            messages.push_back(json::object{{"role", "user"}, {"content", textField(turn.user, "content")}});
            const auto run = t.runs.find(turn.runId);
            if (run != t.runs.end() && !run->second->active())
                messages.push_back(json::object{{"role", "assistant"}, {"content", run->second->text}});
        }
        threads.push_back(json::object{{"id", t.id},
                                       {"title", t.title ? json::value(*t.title) : json::value(nullptr)},
                                       {"archived", t.archived},
                                       {"messages", std::move(messages)}});
    }
    // Only the "settings" part of the document is exported; the "catalogue" and "locked" parts
    // that can be stored beside it are not. Without the key, the export carries an empty object.
    const auto* settings = a->settingsDoc.if_contains("settings");
    // No secrets: model keys, MCP and Zapier tokens, passwords and codes stay out.
    replyJson(c.res, 200,
              json::object{{"exported_at", c.app.nowIso()},
                           {"account", json::object{{"id", a->userId},
                                                    {"email", a->email},
                                                    {"display_name", a->displayName},
                                                    {"username", a->username},
                                                    {"created_at", a->createdAt}}},
                           {"settings", settings ? *settings : json::value(json::object{})},
                           {"threads", std::move(threads)},
                           {"memories", a->memories}});
}

// ---- usage, storage, analytics ------------------------------------------------------------------

std::string firstOfNextMonth()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The reentrant form fills a local tm, so concurrent requests share no buffer. It gives UTC,
    // which the "Z" written below relies on.
    gmtime_r(&t, &tm);
    // tm_mon counts from 0, so adding 1 would give the current month and adding 2 gives the next.
    // June is 5 and becomes 7; December is 11 and becomes 13, which the test below turns into
    // month 1 of the following year.
    int year = tm.tm_year + 1900, month = tm.tm_mon + 2;
    if (month > 12) {
        month = 1;
        ++year;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-01T00:00:00Z", year, month);
    return buf;
}

void usage(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    // An object stored through /__dev/data-figures is sent as it is, in place of all the computed
    // figures. Any other kind of value, null included, falls through to the computation.
    if (a->usage.is_object())
        return replyJson(c.res, 200, a->usage);
    int64_t turns = 0;
    // Turns of archived chats count too, as only the owner is compared.
    for (const auto& [id, t] : c.app.threads)
        if (t.userId == c.userId)
            turns += int64_t(t.turns.size());
    int64_t running = 0;
    // Entries that aren't objects are passed over first, because as_object() throws on them.
    for (const auto& task : a->tasks)
        if (task.is_object() && textField(task.as_object(), "status") == "running")
            ++running;
    // The month's figures start from fixed amounts and grow with the turns counted above. With 2
    // turns they are 136 turns, 416,000 input tokens and 97,640 output tokens, so each new turn
    // shows up as a change.
    replyJson(c.res, 200,
              json::object{{"daily", json::object{{"limit", 50}, {"used", turns}}},
                           {"month", json::object{{"turns", turns + 134},
                                                  {"input_tokens", 412'300 + turns * 1'850},
                                                  {"output_tokens", 96'400 + turns * 620},
                                                  {"resets_at", firstOfNextMonth()}}},
                           {"background_tasks", running}});
}

// Merges the account's library with the files the app holds for that user. The images flag picks
// one side of the mime test, so a call with false and one with true put each item in exactly one
// of the two lists.
json::array storedItems(const App& app, const Account& a, bool images)
{
    json::array out;
    // rfind with position 0 can match only at the very start, which makes it a prefix test:
    // "image/png" passes, "text/image/" doesn't. Library items are copied out whole, with whatever
    // keys they have.
    for (const auto& item : a.library)
        if (item.is_object() && (textField(item.as_object(), "mime").rfind("image/", 0) == 0) == images)
            out.push_back(item);
    for (const auto& [id, f] : app.files)
        if (f.userId == a.userId && (f.mime.rfind("image/", 0) == 0) == images)
            out.push_back(json::object{
                {"id", f.id}, {"name", f.name}, {"size", f.size}, {"mime", f.mime}, {"created_at", f.createdAt}});
    return out;
}

// Adds its own total to used as well as returning it, so that one counter can run through several
// groups. The items must be objects, which storedItems ensures.
json::object group(json::array items, int64_t& used)
{
    // An item with no size, or one that isn't a whole number, adds 0 bytes but is still listed and
    // counted.
    int64_t bytes = 0;
    for (const auto& item : items)
        if (const auto* size = item.as_object().if_contains("size"))
            bytes += wholeNumber(*size).value_or(0);
    used += bytes;
    // Read before the items are moved into the reply object; afterwards the array can't be relied
    // on to have its size.
    const auto count = int64_t(items.size());
    return json::object{{"bytes", bytes}, {"count", count}, {"items", std::move(items)}};
}

void storage(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    // Both group calls add to this counter, so used_bytes is the sum of the two "bytes" figures:
    // files of 100 and images of 50 give 150. It must be complete before the reply is built.
    int64_t used = 0;
    json::object files = group(storedItems(c.app, *a, false), used);
    json::object images = group(storedItems(c.app, *a, true), used);
    replyJson(c.res, 200,
              json::object{{"used_bytes", used},
                           {"quota_bytes", a->quotaBytes},
                           {"files", std::move(files)},
                           {"images", std::move(images)}});
}

void deleteFile(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    const std::string& id = c.params.at(0);
    // The library is searched first and the app's own files only if nothing matches there. If an
    // id were in both, one call would remove just the library item.
    for (auto it = a->library.begin(); it != a->library.end(); ++it)
        if (it->is_object() && textField(it->as_object(), "id") == id) {
            // erase invalidates the iterator, so the function returns at once instead of going on
            // with the loop.
            a->library.erase(it);
            return replyJson(c.res, 200, json::object{});
        }
    const auto f = c.app.files.find(id);
    // Another user's file gets the same 404 as a missing one and is left alone.
    if (f == c.app.files.end() || f->second.userId != c.userId)
        return replyDetail(c.res, 404, "Not found");
    c.app.files.erase(f);
    replyJson(c.res, 200, json::object{});
}

void analytics(Ctx& c)
{
    // Only the exact text "30" selects 30 days; a missing parameter or any other value means 7.
    const int days = c.req.has_param("days") && c.req.get_param_value("days") == "30" ? 30 : 7;
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    // A stored object is sent whatever number of days was asked for.
    if (a->analytics.is_object())
        return replyJson(c.res, 200, a->analytics);
    json::array byDay;
    int64_t turns = 0;
    // Counting down puts the oldest day first and today, where i is 0, last.
    for (int i = days - 1; i >= 0; --i) {
        // For 7 days this gives 6, 1, 5, 0, 4, 8, 3, which makes 27 turns. Since n depends only on
        // i, the same request gives the same counts on any date.
        const int64_t n = (i * 5 + 3) % 9;  // a steady, uneven pattern with a few quiet days
        turns += n;
        // The first ten characters of the ISO time are its date, such as 2024-05-01.
        byDay.push_back(json::object{{"day", c.app.isoFromNow(std::chrono::hours(-24 * i)).substr(0, 10)}, {"n", n}});
    }
    // The first key differs from list to list ("mind", "category" or "tool"), while the count is
    // "n" in all of them.
    auto pair = [](const char* key, const char* label, int64_t n) { return json::object{{key, label}, {"n", n}}; };
    // Stretches the fixed activity counts for the longer period: Money is 14 for 7 days and 56 for
    // 30. The by_mind figures come from turns instead; whole division rounds each down, so 27
    // turns split into 13, 6, 4 and 2, which add up to 25.
    const int64_t scale = days == 30 ? 4 : 1;
    replyJson(c.res, 200,
              json::object{{"turns", turns},
                           {"turns_by_day", std::move(byDay)},
                           {"by_mind", json::array{pair("mind", "auto", turns / 2), pair("mind", "fast", turns / 4),
                                                   pair("mind", "smart", turns / 6), pair("mind", "deep", turns / 12)}},
                           {"category_activity",
                            json::array{pair("category", "Money", 14 * scale), pair("category", "Health", 9 * scale),
                                        pair("category", "Travel", 4 * scale)}},
                           {"tool_activity", json::array{pair("tool", "web_search", 21 * scale),
                                                         pair("tool", "calendar_lookup", 8 * scale),
                                                         pair("tool", "send_email", 3 * scale)}}});
}

// ---- plugins ------------------------------------------------------------------------------------

json::array mcpList(const Account& a)
{
    json::array out;
    // The token itself is never put in the reply, only whether there is one. An empty name is sent
    // as null.
    for (const auto& s : a.mcpServers)
        out.push_back(json::object{{"id", s.id},
                                   {"name", s.name.empty() ? json::value(nullptr) : json::value(s.name)},
                                   {"url", s.url},
                                   {"has_token", !s.token.empty()}});
    return out;
}

void addMcp(Ctx& c)
{
    // Bad bodies are answered with 422 here, the same status as a refused address below.
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string url = textField(*body, "url");
    // Stored only: this server never connects to the address, so any https address is taken.
    if (url.rfind("https://", 0) != 0 || url.size() <= 8 || url.find_first_of(" \t\r\n") != std::string::npos)
        return replyDetail(c.res, 422, "Enter the https address of a streamable HTTP MCP server");
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    // The values fill the struct by position, so their order must follow the order of its fields.
    // The same address may be added twice; each entry is stored under an id requested for it.
    Account::McpServer server{c.app.newId("mcp_", 10), textField(*body, "name"), url, textField(*body, "token")};
    // Stores a copy, which leaves server.id usable for the reply.
    a->mcpServers.push_back(server);
    replyJson(c.res, 200, json::object{{"id", server.id}});
}

void removeMcp(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = account(c);
    if (!a)
        return;
    // Only the signed-in account's own list is searched, so the id of another account's server
    // ends in a 404.
    const auto it = std::find_if(a->mcpServers.begin(), a->mcpServers.end(),
                                 [&](const Account::McpServer& s) { return s.id == c.params.at(0); });
    if (it == a->mcpServers.end())
        return replyDetail(c.res, 404, "Not found");
    a->mcpServers.erase(it);
    replyJson(c.res, 200, json::object{});
}

void connectZapier(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    // The token only has to be non-empty. It isn't kept: all that is stored is the connected flag.
    if (textField(*body, "token").empty())
        return replyDetail(c.res, 422, "Paste the connection token");
    std::lock_guard lock(c.app.mu);
    if (Account* a = account(c)) {
        a->zapierConnected = true;
        replyJson(c.res, 200, json::object{});
    }
}

}  // namespace

// Covers the paths whose POST bodies carry a token, in connectZapier and addMcp. The MCP test is
// by prefix, so "/api/me/mcp/" followed by an id matches as well.
bool isDataSecretPath(const std::string& rawPath)
{
    return rawPath == "/api/me/zapier" || rawPath.rfind("/api/me/mcp", 0) == 0;
}

// The handlers read what stands in place of "{}" as c.params.at(0), so a pattern whose handler
// does that must keep its placeholder.
void addDataRoutes(Router& r)
{
    r.add("GET", "/api/me/shares", listShares);
    r.add("DELETE", "/api/me/shares/{}", deleteShare);
    r.add("GET", "/api/threads/archived", listArchived);
    r.add("POST", "/api/threads/archive-all", archiveAll);
    r.add("POST", "/api/threads/delete-all", deleteAll);
    r.add("POST", "/api/threads/{}/unarchive", unarchive);
    r.add("GET", "/api/me/export", exportAccount);
    r.add("GET", "/api/me/usage", usage);
    r.add("GET", "/api/me/storage", storage);
    r.add("DELETE", "/api/files/{}", deleteFile);
    r.add("GET", "/api/me/analytics", analytics);
    r.add("GET", "/api/me/mcp", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = account(c))
            replyJson(c.res, 200, mcpList(*a));
    });
    r.add("POST", "/api/me/mcp", addMcp);
    r.add("DELETE", "/api/me/mcp/{}", removeMcp);
    r.add("POST", "/api/me/zapier", connectZapier);
    // The earlier state isn't checked, so disconnecting twice gives the same reply both times.
    r.add("DELETE", "/api/me/zapier", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = account(c)) {
            a->zapierConnected = false;
            replyJson(c.res, 200, json::object{});
        }
    });
}

void addDataDevRoutes(Router& dev)
{
    // {identifier?, usage?, analytics?, quota_bytes?, library?}: replies the figures' endpoints
    // send as given (null goes back to the computed ones), the quota and the stored library.
    dev.add("POST", "/__dev/data-figures", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        // Taken before the account is looked up and held to the end, because the pointer leads
        // into the shared account map.
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, *body);
        if (!a)
            return;
        // The test is for the key, not its value: a missing key leaves the stored figures alone,
        // while null overwrites them and so brings the computed ones back in usage.
        if (const auto* v = body->if_contains("usage"))
            a->usage = *v;
        if (const auto* v = body->if_contains("analytics"))
            a->analytics = *v;
        // Anything that isn't a whole number sets the quota to 0 rather than being refused.
        if (const auto* v = body->if_contains("quota_bytes"))
            a->quotaBytes = wholeNumber(*v).value_or(0);
        // A list replaces the whole library, and an empty one clears it. Any other type is ignored
        // without an error.
        if (const auto* v = body->if_contains("library"); v && v->is_array())
            a->library = v->as_array();
        replyJson(c.res, 200, json::object{});
    });
    // {identifier?, title?}: an archived chat of the account (null title: none); gives its id.
    dev.add("POST", "/__dev/archive", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, *body);
        if (!a)
            return;
        Thread t;
        t.id = c.app.newId("t_");
        t.userId = a->userId;
        // A missing title, or one that isn't a text, leaves the chat untitled, and listArchived
        // then shows null.
        if (const auto* title = body->if_contains("title"); title && title->is_string())
            t.title = std::string(title->get_string());
        c.app.touch(t);
        // Set together with the time below, as archiveAll does, so the chat sorts properly in
        // listArchived.
        t.archived = true;
        t.archivedAt = c.app.nowIso();
        // Copied before the thread is moved into the map, since both the map key and the reply
        // need it.
        const std::string id = t.id;
        c.app.threads[id] = std::move(t);
        replyJson(c.res, 200, json::object{{"id", id}});
    });
}

}  // namespace devserver
