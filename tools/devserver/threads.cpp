// Threads: the list, creation and renaming, the stored history, uploads, sharing and export.
#include "http_util.h"
#include "router.h"

#include <algorithm>
#include <fstream>

namespace devserver {

namespace {

// Looks up the thread named by the first path parameter and, on failure, has already written the
// 404, so a caller only needs to return. Call it with mu held and keep the lock for as long as the
// pointer is used.
Thread* ownThread(Ctx& c)
{
    Thread* t = c.app.threadFor(c.userId, c.params.at(0));
    if (!t)
        replyDetail(c.res, 404, "Not found");
    return t;
}

// What the history keeps of a finished run. Tokens are left out of "ui" because "content" already
// holds the text they built, and steps because "tool_calls" carries them.
json::object assistantMessage(const Run& run)
{
    // One pass over the events fills three lists: tool starts go to the tool calls, the latest
    // question list to the follow-ups, and the remaining events to the interface items.
    json::array ui, toolCalls, followups;
    for (const Event& ev : run.events) {
        if (ev.type == "step") {
            if (textField(ev.data, "event") == "tool_start") {
                json::object call{{"name", ev.data.contains("tool") ? ev.data.at("tool") : json::value("tool")}};
                if (const auto* l = ev.data.if_contains("label"))
                    call["label"] = *l;
                if (const auto* d = ev.data.if_contains("detail"))
                    call["detail"] = *d;
                toolCalls.push_back(std::move(call));
            }
            continue;
        }
        if (ev.type == "token" || ev.type == "content_reset")
            continue;
        // There is no continue here: a follow-ups event also becomes an interface item. A later
        // event with an array replaces the earlier questions instead of adding to them.
        if (ev.type == "followups")
            if (const auto* q = ev.data.if_contains("questions"); q && q->is_array())
                followups = q->get_array();
        json::object item{{"type", ev.type}};
        // The event's own type wins over a "type" key inside its data.
        for (const auto& kv : ev.data)
            if (kv.key() != "type")
                item[kv.key()] = kv.value();
        // Once decided, an approval cannot be decided again: the history carries the answer, so a
        // reopened chat shows it instead of offering the approval anew.
        if (ev.type == "approval_required" && !run.decision.empty()) {
            // The recorded word is preferred. Without one, "reject" becomes "rejected" and any
            // other decision reads "approved". The decision belongs to the run, so each approval
            // event in it gets the same answer.
            item["decision"] =
                run.decisionWord.empty() ? (run.decision == "reject" ? "rejected" : "approved") : run.decisionWord;
            item["grant"] = run.grant.empty() ? json::value(nullptr) : json::value(run.grant);
        }
        ui.push_back(std::move(item));
    }
    return json::object{{"role", "assistant"},
                        {"content", run.text},
                        {"run_id", run.id},
                        {"ui", std::move(ui)},
                        {"tool_calls", std::move(toolCalls)},
                        {"feedback", run.feedback ? json::value(*run.feedback) : json::value(nullptr)},
                        {"followups", std::move(followups)}};
}

// Writes one section per user turn, followed by the run's text once the run is no longer active. A
// turn with a missing or active run shows the question alone. A null or empty title becomes
// "Chat".
std::string exportMarkdown(const Thread& t)
{
    std::string md = "# " + (t.title && !t.title->empty() ? *t.title : std::string("Chat")) + "\n\n";
    for (const Turn& turn : t.turns) {
        md += "## You\n\n" + textField(turn.user, "content") + "\n\n";
        const auto it = t.runs.find(turn.runId);
        if (it != t.runs.end() && !it->second->active())
            md += "## Orivel AI\n\n" + it->second->text + "\n\n";
    }
    return md;
}

void list(Ctx& c)
{
    size_t limit = 100;
    if (c.req.has_param("limit")) {
        // Text without a leading number parses as 0, so it keeps the default of 100, as do zero
        // and negative values; "5x" counts as 5.
        const long n = std::strtol(c.req.get_param_value("limit").c_str(), nullptr, 10);
        if (n > 0)
            limit = size_t(n);
    }
    std::lock_guard lock(c.app.mu);
    // Pointers avoid copying whole threads for the sort. They stay valid because mu is held until
    // the reply is built.
    std::vector<const Thread*> mine;
    for (const auto& [id, t] : c.app.threads)
        if (t.userId == c.userId && !t.archived)
            mine.push_back(&t);
    // Sorts by the serial rather than the time text, which has only whole seconds: of two threads
    // touched in the same second, the later one still comes first.
    std::sort(mine.begin(), mine.end(), [](const Thread* a, const Thread* b) { return a->order > b->order; });
    json::array out;
    for (size_t i = 0; i < mine.size() && i < limit; ++i)
        out.push_back(c.app.threadJson(*mine[i]));
    replyJson(c.res, 200, out);
}

void create(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Thread t;
    t.id = c.app.newId("t_");
    t.userId = c.userId;
    if (const auto* title = body->if_contains("title"); title && title->is_string())
        t.title = std::string(title->get_string());
    c.app.touch(t);
    // The id is read for the key before the move assignment empties the local thread, so from here
    // on only the stored one may be used.
    const Thread& stored = c.app.threads[t.id] = std::move(t);
    replyJson(c.res, 200, c.app.threadJson(stored));
}

void rename(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Thread* t = ownThread(c);
    if (!t)
        return;
    // A missing title leaves the thread as it is, while an explicit null clears the title. The
    // thread isn't touched, so renaming doesn't change its place in the list.
    if (const auto* title = body->if_contains("title")) {
        if (title->is_string())
            t->title = std::string(title->get_string());
        else if (title->is_null())
            t->title.reset();
        else
            return replyDetail(c.res, 400, "\"title\" must be a text");
    }
    replyJson(c.res, 200, c.app.threadJson(*t));
}

void remove(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Thread* t = ownThread(c);
    if (!t)
        return;
    // Runs are cancelled while the thread still owns them. A stream may hold a run beyond the
    // erase below, and needs to see that it has ended.
    for (auto& [id, run] : t->runs)
        c.app.cancelRun(*run);
    // The share time goes first because its key is read through the iterator, which erasing the
    // share invalidates. That second erase returns the next position, so the loop has no
    // increment.
    for (auto it = c.app.shares.begin(); it != c.app.shares.end();)
        it = it->second == t->id ? (c.app.shareTimes.erase(it->first), c.app.shares.erase(it)) : std::next(it);
    // The pointer dangles after this, so nothing below may use the thread.
    c.app.threads.erase(t->id);
    replyJson(c.res, 200, json::object{});
}

// Returns messages in turn order, each user message followed by its run's answer when there is
// one. A running turn contributes its user message only, and its run id goes into "active_run_id",
// which is null when nothing is running.
void history(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Thread* t = ownThread(c);
    if (!t)
        return;
    json::array messages;
    json::value active = nullptr;
    for (const Turn& turn : t->turns) {
        messages.push_back(turn.user);
        const auto run = c.app.runFor(*t, turn.runId);
        if (!run)
            continue;
        // A run still going is not a stored turn yet: the client replays it from its first event.
        if (run->active()) {
            active = run->id;
            continue;
        }
        messages.push_back(assistantMessage(*run));
    }
    replyJson(c.res, 200, json::object{{"messages", std::move(messages)}, {"active_run_id", active}});
}

void upload(Ctx& c)
{
    // Checked before the lock is taken, so a request without a file never waits for other
    // handlers.
    if (!c.req.has_file("file"))
        return replyDetail(c.res, 400, "Send the file as the multipart field \"file\"");
    const auto part = c.req.get_file_value("file");
    std::lock_guard lock(c.app.mu);
    Thread* t = ownThread(c);
    if (!t)
        return;
    StoredFile f;
    f.id = c.app.newId("f_");
    f.threadId = t->id;
    f.userId = c.userId;
    f.name = part.filename.empty() ? "file" : part.filename;
    f.mime = part.content_type.empty() ? "application/octet-stream" : part.content_type;
    f.size = part.content.size();
    f.createdAt = c.app.nowIso();
    // Without a data directory the content is kept in memory. With one, it goes to disk and the
    // record's bytes stay unset.
    if (c.app.options.dataDir.empty()) {
        f.bytes = part.content;
    } else {
        // The stored name is the generated id, never the name the client sent.
        std::ofstream out(c.app.options.dataDir / f.id, std::ios::binary);
        out.write(part.content.data(), std::streamsize(part.content.size()));
        // A failed open also leaves the stream in a failed state, so this one test covers it too.
        // The record is added only afterwards, so a failure reported here leaves no entry behind.
        if (!out)
            return replyDetail(c.res, 500, "Could not store the file");
    }
    // Built before the record is moved into the store, since its strings can't be relied on
    // afterwards.
    json::object reply{{"id", f.id}, {"name", f.name}, {"size", f.size}, {"mime", f.mime}};
    c.app.files[f.id] = std::move(f);
    replyJson(c.res, 200, reply);
}

void share(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Thread* t = ownThread(c);
    if (!t)
        return;
    // Sharing again returns the token already in use, so links handed out earlier keep working.
    // The map runs from token to thread, hence the search by value.
    std::string token;
    for (const auto& [tok, threadId] : c.app.shares)
        if (threadId == t->id)
            token = tok;
    if (token.empty()) {
        token = c.app.newId("s_", 24);
        c.app.shares[token] = t->id;
        c.app.shareTimes[token] = c.app.nowIso();
    }
    replyJson(c.res, 200, json::object{{"url", c.app.baseUrl() + "/s/" + token}, {"token", token}});
}

void exportChat(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Thread* t = ownThread(c);
    if (!t)
        return;
    c.res.status = 200;
    c.res.set_content(exportMarkdown(*t), "text/markdown; charset=utf-8");
}

// Looks the thread up by token alone, without comparing users. The page is rendered from the
// current thread at each request, so later turns show up under an existing link. An unknown token
// and a token whose thread is gone both end in the same 404.
void sharedPage(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.shares.find(c.params.at(0));
    const auto t = it == c.app.shares.end() ? c.app.threads.end() : c.app.threads.find(it->second);
    if (t == c.app.threads.end())
        return replyDetail(c.res, 404, "Not found");
    c.res.status = 200;
    c.res.set_content(exportMarkdown(t->second), "text/markdown; charset=utf-8");
}

}  // namespace

// The handlers read the value matched by "{}" as the first parameter: a thread id under
// /api/threads, a share token under /s.
void addThreadRoutes(Router& r)
{
    r.add("GET", "/api/threads", list);
    r.add("POST", "/api/threads", create);
    r.add("GET", "/api/threads/{}", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Thread* t = ownThread(c))
            replyJson(c.res, 200, c.app.threadJson(*t));
    });
    r.add("PATCH", "/api/threads/{}", rename);
    r.add("DELETE", "/api/threads/{}", remove);
    r.add("GET", "/api/threads/{}/history", history);
    r.add("POST", "/api/threads/{}/files", upload);
    r.add("POST", "/api/threads/{}/share", share);
    r.add("GET", "/api/threads/{}/export.md", exportChat);
    r.add("GET", "/s/{}", sharedPage);
}

}  // namespace devserver
