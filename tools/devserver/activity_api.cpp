// What the agent did and may do: the audit of its tool calls, the standing permissions that let
// it act without asking, and the request for a fresh look for ideas.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

// GET activity?limit=N: the newest N records (default 200); a limit that is not a whole number
// of at least 1 is refused.
void getActivity(Ctx& c)
{
    const auto given = limitParam(c.req, c.res, 200);
    if (!given)
        return;
    const std::int64_t limit = *given;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array out;
    for (const auto& record : a->activity) {
        if (std::int64_t(out.size()) >= limit)
            break;
        out.push_back(record);
    }
    replyJson(c.res, 200, out);
}

void getGrants(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c))
        replyJson(c.res, 200, a->grants);
}

void revokeGrant(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    for (auto it = a->grants.begin(); it != a->grants.end(); ++it)
        if (it->is_object() && textField(it->get_object(), "id") == c.params.at(0)) {
            a->grants.erase(it);
            return replyJson(c.res, 200, json::object{});
        }
    replyDetail(c.res, 404, "Not found");
}

void revokeAllGrants(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c)) {
        a->grants.clear();
        replyJson(c.res, 200, json::object{});
    }
}

// The agent looks again: ideas the user dismissed come back as new.
void refreshIdeas(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    for (auto& idea : a->ideas)
        if (idea.is_object() && textField(idea.get_object(), "status") == "dismissed")
            idea.get_object()["status"] = "new";
    replyJson(c.res, 200, json::object{});
}

}  // namespace

void addActivityRoutes(Router& r)
{
    r.add("GET", "/api/activity", getActivity);
    r.add("GET", "/api/grants", getGrants);
    r.add("POST", "/api/grants/revoke-all", revokeAllGrants);
    r.add("DELETE", "/api/grants/{}", revokeGrant);
    r.add("POST", "/api/ideas/refresh", refreshIdeas);
}

}  // namespace devserver
