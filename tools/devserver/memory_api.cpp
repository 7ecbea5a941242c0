// The agent's memory: the facts it recalls (/api/memories) and its notes file
// (/api/memory/files/AGENTS.md). Only that one file exists: no name from a request ever reaches
// a path on disk, everything stays in the account's record.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

constexpr const char* kNotesFile = "AGENTS.md";
constexpr size_t kMaxNotes = 200'000;
constexpr size_t kMaxFact = 3'000;

void listFacts(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c))
        replyJson(c.res, 200, a->memories);
}

// POST {"text": the fact}: a fact of fewer than 4 characters, or more than kMaxFact, is refused.
void addFact(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* v = body->if_contains("text");
    const std::string text = v && v->is_string() ? trimmed(std::string(v->get_string())) : std::string();
    if (text.size() < 4)
        return replyDetail(c.res, 422, "A fact needs at least 4 characters");
    if (text.size() > kMaxFact)
        return replyDetail(c.res, 422, "A fact is at most 3000 characters");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    const std::string id = "mem_" + std::to_string(a->nextMemoryId++);
    a->memories.push_back(json::object{{"id", id}, {"text", text}, {"source", "settings"}, {"recalls", 0}});
    replyJson(c.res, 200, json::object{{"id", id}});
}

void forgetFact(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    for (auto it = a->memories.begin(); it != a->memories.end(); ++it)
        if (it->is_object() && textField(it->get_object(), "id") == c.params.at(0)) {
            a->memories.erase(it);
            return replyJson(c.res, 200, json::object{});
        }
    replyDetail(c.res, 404, "Not found");
}

void getNotes(Ctx& c)
{
    if (c.params.at(0) != kNotesFile)
        return replyDetail(c.res, 404, "Not found");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!a->notesFile)
        return replyDetail(c.res, 404, "Not found");
    replyJson(c.res, 200, json::object{{"content", *a->notesFile}});
}

// PUT {"content": text}: replaces the file (and creates it when absent).
void putNotes(Ctx& c)
{
    if (c.params.at(0) != kNotesFile)
        return replyDetail(c.res, 404, "Not found");
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* v = body->if_contains("content");
    if (!v || !v->is_string())
        return replyDetail(c.res, 422, "\"content\" must be a text");
    if (v->get_string().size() > kMaxNotes)
        return replyDetail(c.res, 413, "The notes file is too long");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    a->notesFile = std::string(v->get_string());
    replyJson(c.res, 200, json::object{{"content", *a->notesFile}});
}

}  // namespace

void addMemoryRoutes(Router& r)
{
    r.add("GET", "/api/memories", listFacts);
    r.add("POST", "/api/memories", addFact);
    r.add("DELETE", "/api/memories/{}", forgetFact);
    r.add("GET", "/api/memory/files/{}", getNotes);
    r.add("PUT", "/api/memory/files/{}", putNotes);
}

}  // namespace devserver
