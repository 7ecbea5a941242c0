// Run execution: a run plays its script on a worker thread of its own, so it goes on whether or
// not anybody is connected; every event it emits is kept in the run's list, which the streams read.
#include "app.h"

#include <chrono>
#include <thread>

namespace devserver {

namespace {

// Returns a pointer into the object itself, or null when the key is missing or holds something
// other than a string. The pointer is good only while that object stays unchanged.
const json::string* textOf(const json::object& o, const char* key)
{
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? &v->get_string() : nullptr;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again. The placeholder must not be empty.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

// Scripts may say {{base}}, {{run_id}}, {{thread_id}} and {{mono_ns}} (the monotonic clock in
// nanoseconds as the event is emitted, for latency figures) in any text; they are filled in here.
void fillTemplates(json::value& v, const std::string& base, const Run& run)
{
    if (v.is_string()) {
        std::string s(v.get_string());
        // Texts without a placeholder leave here, before the clock is read or the value is
        // rewritten.
        if (s.find("{{") == std::string::npos)
            return;
        if (s.find("{{mono_ns}}") != std::string::npos) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            replaceAll(s, "{{mono_ns}}",
                       std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        }
        replaceAll(s, "{{base}}", base);
        replaceAll(s, "{{run_id}}", run.id);
        replaceAll(s, "{{thread_id}}", run.threadId);
        v = s;
    } else if (v.is_array()) {
        for (auto& e : v.get_array())
            fillTemplates(e, base, run);
    } else if (v.is_object()) {
        // Only values are filled in; the keys of an object stay as the script wrote them.
        for (auto& kv : v.get_object())
            fillTemplates(kv.value(), base, run);
    }
}

// The first n characters of a UTF-8 text, never splitting a character.
std::string firstChars(const std::string& s, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A byte of the form 10xxxxxx continues a character, so only the other bytes are counted.
        // With "aéb" and n = 2 the bytes are 61 C3 A9 62: 61 and C3 raise the count to 2, A9 is
        // passed over, and 62 ends the text at index 3, giving "aé".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n)
                return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

// The statuses a script's own "result" event may give its run; worker() turns any other text into
// "done".
bool isRunStatus(const std::string& s)
{
    return s == "done" || s == "error" || s == "cancelled" || s == "waiting_approval";
}

}  // namespace

// The caller holds mu, because streams on other threads read the list. The data arrives as a copy,
// so filling in the placeholders never alters the script, which several runs may share.
void App::append(Run& run, std::string type, json::object data)
{
    json::value v(std::move(data));
    fillTemplates(v, baseUrl(), run);
    Event ev{std::move(type), std::move(v.get_object())};
    // run.text follows what a reader would see: tokens "Hel" and "lo", a reset, then "Bye" leave
    // "Bye". The closing "result" event sends it as final_text.
    if (ev.type == "token") {
        if (const auto* c = textOf(ev.data, "content"))
            run.text += std::string(*c);
    } else if (ev.type == "content_reset") {
        run.text.clear();
    }
    run.events.push_back(std::move(ev));
    changed.notify_all();
}

// Records the run and its turn but plays nothing: the caller holds mu and hands the run to
// launchWorker afterwards.
std::shared_ptr<Run> App::createRun(Thread& thread, const json::object& body, const std::string& userId)
{
    const auto* in = textOf(body, "input");
    const std::string input = in ? std::string(*in) : std::string();

    json::array attachments;
    if (const auto* list = body.if_contains("attachments"); list && list->is_array())
        for (const auto& id : list->get_array()) {
            if (!id.is_string())
                continue;
            const auto it = files.find(std::string(id.get_string()));
            // A file id that is unknown or belongs to another user is dropped without an error,
            // and the run starts without it.
            if (it == files.end() || it->second.userId != userId)
                continue;
            const StoredFile& f = it->second;
            attachments.push_back(json::object{{"id", f.id}, {"name", f.name}, {"size", f.size}, {"mime", f.mime}});
        }
    auto flag = [&](const char* key) {
        const auto* v = body.if_contains(key);
        return v && v->is_bool() && v->get_bool();
    };

    auto run = std::make_shared<Run>();
    run->id = newId("r_");
    run->threadId = thread.id;
    run->userId = userId;
    run->script = controls.nextScript ? controls.nextScript : scripts.forInput(input);
    // A script chosen by a test control serves one run; the next one is picked by keyword again.
    controls.nextScript.reset();
    thread.runs[run->id] = run;
    ++controls.runsStarted;

    json::object user{{"role", "user"}, {"content", input}, {"attachments", attachments}};
    const bool rerun = flag("regenerate") || flag("edited");
    if (rerun && !thread.turns.empty()) {
        // A re-run replaces the answer of an earlier turn: the turn whose text was sent again, or
        // (after an edit, whose old text is unknown here) the last one.
        Turn* turn = &thread.turns.back();
        // The search runs from the newest turn back, so of two turns with the same text the later
        // one is replaced. Without a match the last turn stays the target.
        if (!flag("edited"))
            for (auto it = thread.turns.rbegin(); it != thread.turns.rend(); ++it)
                if (const auto* c = textOf(it->user, "content"); c && *c == input) {
                    turn = &*it;
                    break;
                }
        turn->user = std::move(user);
        turn->runId = run->id;
    } else {
        thread.turns.push_back(Turn{std::move(user), run->id});
    }
    if ((!thread.title || thread.title->empty()) && !input.empty())
        thread.title = firstChars(input, 60);
    touch(thread);
    return run;
}

void App::launchWorker(const std::shared_ptr<Run>& run)
{
    if (stopping)
        return;
    // Counted here rather than in the new thread, so that a worker which has not begun yet is
    // already included.
    ++workers;
    std::thread([this, run] { worker(run); }).detach();
}

void App::worker(std::shared_ptr<Run> run)
{
    // mu is held all the way except inside the waits below, so cancelling, releasing a gate or
    // shutting down can only take effect there. That is why halted() is tested again after each
    // wait.
    std::unique_lock lock(mu);
    auto halted = [&] { return stopping || run->stopped; };
    if (!halted()) {
        run->status = "running";
        if (run->script->metadata)
            append(*run, "metadata", json::object{{"run_id", run->id}, {"thread_id", run->threadId}});
        bool ownEnd = false, paused = false, failed = false;
        std::string resultStatus;
        const auto& events = run->script->events;
        while (run->nextStep < events.size()) {
            // The position is kept in the run and moves on before the event is played, so the
            // worker launched after an approval continues with the event behind
            // "approval_required".
            const ScriptEvent& ev = events[run->nextStep++];
            if (!ev.onlyIf.empty() && ev.onlyIf != run->decision)
                continue;
            if (!ev.hold.empty()) {
                // A gate that was released earlier is still in the set, so the run passes it
                // without waiting.
                changed.wait(lock, [&] { return halted() || controls.released.count(ev.hold) != 0; });
                if (halted())
                    break;
                // A bare hold only waits: it emits nothing, and a delay given with it is not
                // applied.
                if (ev.type.empty())
                    continue;
            }
            // Scaling comes before the cast, so fractions of a millisecond survive: 5 ms at a
            // scale of 0.1 is 500 microseconds.
            const auto delay = std::chrono::microseconds(int64_t(ev.delayMs * options.delayScale * 1000.0));
            if (delay.count() > 0)
                changed.wait_for(lock, delay, halted);
            if (halted())
                break;
            append(*run, ev.type, ev.data);
            if (ev.type == "error")
                failed = true;
            if (ev.type == "result")
                if (const auto* s = textOf(ev.data, "status"))
                    resultStatus = std::string(*s);
            if (ev.type == "approval_required") {
                paused = true;
                break;
            }
            if (ev.type == "end") {
                ownEnd = true;
                break;
            }
        }
        // A cancelled run already got its "result" and "end" from cancelRun, so a halted worker
        // must add nothing.
        if (!halted()) {
            auto close = [&](const std::string& status) {
                run->status = status;
                append(*run, "result",
                       json::object{{"status", status}, {"run_id", run->id}, {"final_text", run->text}});
                append(*run, "end", {});
            };
            if (paused) {
                // A pause also closes the stream with "result" and "end" and lets this thread
                // finish; the resume request launches a new worker.
                close("waiting_approval");
            } else if (ownEnd) {
                // The script sent its own "end", so only the status is left to set. An "error"
                // event outweighs the status in "result", and an unlisted one such as "ok" becomes
                // "done". The lock was not given up since the "end" was appended, so nobody sees
                // the one without the other.
                run->status = failed ? "error" : isRunStatus(resultStatus) ? resultStatus : "done";
            } else if (failed) {
                run->status = "error";
                append(*run, "end", {});
            } else {
                close("done");
            }
        }
    }
    --workers;
    changed.notify_all();
}

void App::cancelRun(Run& run)
{
    if (!run.active() && run.status != "waiting_approval")
        return;
    // Set before the events are appended, so that a worker woken by them finds itself halted. The
    // caller holds mu.
    run.stopped = true;
    run.status = "cancelled";
    append(run, "result", json::object{{"status", "cancelled"}, {"run_id", run.id}, {"final_text", run.text}});
    append(run, "end", {});
}

}  // namespace devserver
