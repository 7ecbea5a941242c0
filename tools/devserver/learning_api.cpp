// Learning passes over finished conversations: proposals waiting for review, published skills,
// the insights of the passes. A pass proposes what is left in the account's `learnable` list,
// each entry once; with nothing left it reports that it skipped.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

// Gives the first object whose text under `key` equals `wanted`, or null; items that are not
// objects are passed over. The pointer leads into `list` itself, so it holds only while the list
// is unchanged and the caller keeps the app lock.
json::object* findBy(json::array& list, const char* key, const std::string& wanted)
{
    for (auto& item : list)
        if (item.is_object() && textField(item.get_object(), key) == wanted)
            return &item.get_object();
    return nullptr;
}

// Removes the first match only and returns at once, because erasing invalidates the iterator the
// loop runs on. The result lets callers answer 404 for an unknown id or name.
bool eraseBy(json::array& list, const char* key, const std::string& wanted)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->is_object() && textField(it->get_object(), key) == wanted) {
            list.erase(it);
            return true;
        }
    return false;
}

void getLearning(Ctx& c)
{
    // Held until the reply is built, since the account pointer leads into state that other
    // requests change under the same lock.
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // Only the names go out here; a skill's content is fetched one at a time through getSkill.
    json::array published;
    for (const auto& skill : a->skills)
        if (skill.is_object())
            published.push_back(json::object{{"name", textField(skill.get_object(), "name")}});
    replyJson(c.res, 200,
              json::object{{"proposals", a->proposals},
                           {"published", published},
                           {"insights", a->insights},
                           {"state", a->learningState}});
}

// Moves the learnable entries to the proposals under a single lock, so two passes at once cannot
// propose the same entry twice.
void runPass(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array proposed;
    std::int64_t runs = 0;
    for (auto& entry : a->learnable) {
        if (!entry.is_object())
            continue;
        const auto* evidence = entry.get_object().if_contains("evidence");
        // An entry without an evidence array adds nothing: entries with 3 and 1 pieces of evidence
        // and one with none give 4 runs.
        runs += evidence && evidence->is_array() ? std::int64_t(evidence->get_array().size()) : 0;
        a->proposals.push_back(entry);
        proposed.push_back(entry);
    }
    // Emptying the list is what makes the next pass skip; entries that are not objects are dropped
    // here without becoming proposals.
    a->learnable.clear();
    const bool skipped = proposed.empty();
    // Replaced even when nothing was proposed, so last_run_at moves on with a skipped pass too.
    a->learningState = json::object{
        {"last_run_at", c.app.nowIso()},
        {"last_result", skipped ? std::string("nothing new") : std::to_string(proposed.size()) + " proposal(s)"}};
    replyJson(c.res, 200, json::object{{"proposals", proposed}, {"skipped", skipped}, {"runs", runs}});
}

// POST proposals/{id}/publish {instructions}: the proposal becomes a skill with those instructions.
void publish(Ctx& c)
{
    // The body is checked before the lock is taken, so a malformed request never holds up the
    // others.
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* instructions = body->if_contains("instructions");
    if (!instructions || !instructions->is_string())
        return replyDetail(c.res, 422, "\"instructions\" must be a text");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* proposal = findBy(a->proposals, "id", c.params.at(0));
    if (!proposal)
        return replyDetail(c.res, 404, "Not found");
    std::string name = textField(*proposal, "name");
    // A proposal without a name is published under its id, so the skill can still be addressed by
    // path.
    if (name.empty())
        name = c.params.at(0);
    // Publishing under a name already in use replaces that skill; the new one goes to the end of
    // the list.
    eraseBy(a->skills, "name", name);
    a->skills.push_back(json::object{{"name", name}, {"content", *instructions}});
    // Comes last because `proposal` points into this list and dangles once the entry is erased.
    eraseBy(a->proposals, "id", c.params.at(0));
    replyJson(c.res, 200, json::object{});
}

// The entry does not return to `learnable`, so a later pass will not propose it again from there.
void dismissProposal(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!eraseBy(a->proposals, "id", c.params.at(0)))
        return replyDetail(c.res, 404, "Not found");
    replyJson(c.res, 200, json::object{});
}

void getSkill(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* skill = findBy(a->skills, "name", c.params.at(0));
    if (!skill)
        return replyDetail(c.res, 404, "Not found");
    replyJson(c.res, 200, json::object{{"content", textField(*skill, "content")}});
}

// Changes the content of an existing skill and answers 404 for an unknown name; new skills come
// from publish.
void putSkill(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* content = body->if_contains("content");
    if (!content || !content->is_string())
        return replyDetail(c.res, 422, "\"content\" must be a text");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* skill = findBy(a->skills, "name", c.params.at(0));
    if (!skill)
        return replyDetail(c.res, 404, "Not found");
    (*skill)["content"] = *content;
    replyJson(c.res, 200, json::object{});
}

void deleteSkill(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!eraseBy(a->skills, "name", c.params.at(0)))
        return replyDetail(c.res, 404, "Not found");
    replyJson(c.res, 200, json::object{});
}

}  // namespace

// Handlers with a path value read it as c.params.at(0), so their patterns need the `{}`
// placeholder.
void addLearningRoutes(Router& r)
{
    r.add("GET", "/api/learning", getLearning);
    r.add("POST", "/api/learning/run", runPass);
    r.add("POST", "/api/learning/proposals/{}/publish", publish);
    r.add("POST", "/api/learning/proposals/{}/dismiss", dismissProposal);
    r.add("GET", "/api/learning/skills/{}", getSkill);
    r.add("PUT", "/api/learning/skills/{}", putSkill);
    r.add("DELETE", "/api/learning/skills/{}", deleteSkill);
}

}  // namespace devserver
