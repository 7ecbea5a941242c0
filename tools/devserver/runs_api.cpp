// Run endpoints: starting a run (streamed or in the background), its state, the replay of its
// events, approval, cancelling and feedback; and the slash-command list.
#include "http_util.h"
#include "router.h"
#include "sse.h"

namespace devserver {

namespace {

// The result of lookup(); a null thread means that the 404 reply is already set and the handler
// just returns.
struct Found {
    Thread* thread = nullptr;
    std::shared_ptr<Run> run;
};

// Thread (and run, when the route names one) of the signed-in user; a 404 reply otherwise.
Found lookup(Ctx& c, bool withRun)
{
    // The caller holds mu and must keep it while it uses the thread pointer.
    Found f;
    f.thread = c.app.threadFor(c.userId, c.params.at(0));
    if (f.thread && withRun)
        f.run = c.app.runFor(*f.thread, c.params.at(1));
    if (!f.thread || (withRun && !f.run)) {
        replyDetail(c.res, 404, "Not found");
        // Cleared also when only the run is missing, so that callers need to test nothing but the
        // thread.
        f.thread = nullptr;
    }
    return f;
}

// Takes the stream cut a test has planned, if there is one, and uses up one of the streams it is
// meant for. The caller holds mu.
std::optional<StreamCut> takeBreak(App& app)
{
    std::optional<StreamCut> cut;
    if (app.controls.breakAfter)
        cut = StreamCut{*app.controls.breakAfter, app.controls.breakClean};
    // With breakStreams at 2 the first call leaves 1 and keeps the plan, and the second reaches 0
    // and clears it. With nothing planned the count drops to -1 and is put back to 0.
    if (--app.controls.breakStreams <= 0) {
        app.controls.breakAfter.reset();
        app.controls.breakClean = false;
        app.controls.breakStreams = 0;
    }
    return cut;
}

// The entry of this request's Idempotency-Key in the keyed starts; empty without a key.
std::string keyOf(Ctx& c, const std::string& threadId, const char* kind)
{
    const std::string key = c.req.get_header_value("Idempotency-Key");
    if (key.empty())
        return {};
    // User, thread and kind are part of the entry, so the same key sent by another user, in
    // another thread or for another action does not collide. A header value holds no line break,
    // which keeps the parts apart.
    return c.userId + '\n' + threadId + '\n' + kind + '\n' + key;
}

// Shared by the streamed and the background start. A null cut means that the caller opens no
// stream, so a planned cut is left for a later one. A null result means that the reply is already
// set.
std::shared_ptr<Run> start(Ctx& c, std::optional<StreamCut>* cut)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return nullptr;
    if (const auto* input = body->if_contains("input"); input && !input->is_string() && !input->is_null()) {
        replyDetail(c.res, 400, "\"input\" must be a text");
        return nullptr;
    }
    // Held from the key lookup until the key is stored; otherwise two copies of one request
    // arriving together could both start a run.
    std::lock_guard lock(c.app.mu);
    Found f = lookup(c, false);
    if (!f.thread)
        return nullptr;
    // Streamed and plain starts share their keys: either one, sent again, finds the same run.
    const std::string key = keyOf(c, f.thread->id, "start");
    if (!key.empty())
        if (const auto it = c.app.keyedStarts.find(key); it != c.app.keyedStarts.end()) {
            if (cut)
                *cut = takeBreak(c.app);
            return it->second.run;
        }
    auto run = c.app.createRun(*f.thread, *body, c.userId);
    if (!key.empty())
        c.app.keyedStarts[key] = KeyedStart{run, 0};
    if (cut)
        *cut = takeBreak(c.app);
    // The new worker waits for mu, so it plays nothing before this function has returned.
    c.app.launchWorker(run);
    return run;
}

void streamNew(Ctx& c)
{
    std::optional<StreamCut> cut;
    // Streaming begins after start() has released mu, which the worker needs to append events. A
    // repeated request also reads from event 0 and so gets the whole run again.
    if (auto run = start(c, &cut))
        streamRunEvents(c.app, c.res, run, 0, cut);
}

void startBackground(Ctx& c)
{
    if (auto run = start(c, nullptr))
        replyJson(c.res, 200, json::object{{"run_id", run->id}});
}

void state(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Found f = lookup(c, true);
    if (f.thread)
        replyJson(c.res, 200, json::object{{"run_id", f.run->id}, {"status", f.run->status}});
}

void events(Ctx& c)
{
    size_t after = 0;
    if (c.req.has_param("after")) {
        const std::string text = c.req.get_param_value("after");
        char* end = nullptr;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        // The empty test is needed because strtoll reports no leftover for an empty text; the *end
        // test refuses a value such as "12x".
        if (text.empty() || *end != '\0' || n < 0)
            return replyDetail(c.res, 400, "\"after\" must be a whole number");
        after = size_t(n);
    }
    std::shared_ptr<Run> run;
    std::optional<StreamCut> cut;
    {
        std::lock_guard lock(c.app.mu);
        Found f = lookup(c, true);
        if (!f.thread)
            return;
        run = f.run;
        cut = takeBreak(c.app);
    }
    // The run is held by shared pointer, so it outlives the lock that was released above.
    streamRunEvents(c.app, c.res, run, after, cut);
}

void resume(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    // The run goes on as approved unless every decision rejects.
    std::string decision = "approve";
    std::string word = "approved";
    std::string grant;
    // A missing or empty list counts as approval. A reject with an edit gives decision "approve"
    // and word "edited"; two rejects give "reject" and "rejected". The first non-empty grant is
    // kept.
    if (const auto* list = body->if_contains("decisions"); list && list->is_array() && !list->get_array().empty()) {
        decision = "reject";
        for (const auto& d : list->get_array()) {
            const std::string type = d.is_object() ? textField(d.get_object(), "type") : std::string();
            if (type != "reject")
                decision = "approve";
            if (type == "edit")
                word = "edited";
            if (d.is_object() && grant.empty())
                grant = textField(d.get_object(), "grant");
        }
        if (decision == "reject")
            word = "rejected";
    }
    std::shared_ptr<Run> run;
    size_t from = 0;
    std::optional<StreamCut> cut;
    {
        std::lock_guard lock(c.app.mu);
        Found f = lookup(c, true);
        if (!f.thread)
            return;
        run = f.run;
        // The same decision sent again follows the continuation it started.
        const std::string key = keyOf(c, f.thread->id, ("resume\n" + run->id).c_str());
        // The key is looked up before the status is checked, because a repeated request finds the
        // run no longer waiting and would otherwise get a 409.
        if (const auto it = key.empty() ? c.app.keyedStarts.end() : c.app.keyedStarts.find(key);
            it != c.app.keyedStarts.end()) {
            from = it->second.from;
            cut = takeBreak(c.app);
        } else {
            if (run->status != "waiting_approval")
                return replyDetail(c.res, 409, "The run is not waiting for approval");
            run->decision = decision;
            run->decisionWord = word;
            run->grant = grant;
            // Leaving "waiting_approval" here, under the lock, makes a second decision without a
            // key fail with 409 instead of launching a second worker.
            run->status = "queued";
            // Taken before the worker can append anything, so the stream starts with the
            // continuation. If the pause left 7 events, its "result" and "end" included, reading
            // starts at index 7.
            from = run->events.size();
            if (!key.empty())
                c.app.keyedStarts[key] = KeyedStart{run, from};
            cut = takeBreak(c.app);
            c.app.launchWorker(run);
        }
    }
    streamRunEvents(c.app, c.res, run, from, cut);
}

void cancel(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Found f = lookup(c, true);
    if (!f.thread)
        return;
    // Replies 200 also when the run has already finished, where cancelRun changes nothing.
    c.app.cancelRun(*f.run);
    replyJson(c.res, 200, json::object{});
}

void feedback(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string rating = textField(*body, "rating");
    if (rating.empty())
        return replyDetail(c.res, 400, "\"rating\" is required");
    std::lock_guard lock(c.app.mu);
    Found f = lookup(c, true);
    if (!f.thread)
        return;
    json::object stored{{"rating", rating}};
    if (const auto* comment = body->if_contains("comment"); comment && comment->is_string())
        stored["comment"] = *comment;
    // Replaces earlier feedback as a whole, so a rating sent without a comment also removes the
    // old comment.
    f.run->feedback = std::move(stored);
    replyJson(c.res, 200, json::object{});
}

void commands(Ctx& c)
{
    // The text to insert ends in a space, so that the user can type on right after the command.
    auto item = [](const char* command, const char* label, const char* hint) {
        return json::object{
            {"command", command}, {"label", label}, {"hint", hint}, {"insert", std::string(command) + " "}};
    };
    replyJson(c.res, 200,
              json::object{{"commands", json::array{
                                            item("/summarize", "Summarize", "Sum up a text or this chat"),
                                            item("/translate", "Translate", "Translate into another language"),
                                            item("/remind", "Remind me", "Set a reminder"),
                                            item("/chart", "Chart", "Draw a chart from figures"),
                                            item("/browse", "Browse", "Let the agent use a browser"),
                                        }}});
}

}  // namespace

void addRunRoutes(Router& r)
{
    r.add("POST", "/api/threads/{}/runs/stream", streamNew);
    r.add("POST", "/api/threads/{}/runs", startBackground);
    r.add("GET", "/api/threads/{}/runs/{}", state);
    r.add("GET", "/api/threads/{}/runs/{}/events", events);
    r.add("POST", "/api/threads/{}/runs/{}/resume", resume);
    r.add("POST", "/api/threads/{}/runs/{}/cancel", cancel);
    r.add("POST", "/api/threads/{}/runs/{}/feedback", feedback);
    r.add("GET", "/api/commands", commands);
}

}  // namespace devserver
