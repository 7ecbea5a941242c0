// The account's work feeds (goals, watches, tasks), the agent's ideas and the dashboards list,
// with the operations that change them, and the test control that replaces a list.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

// A list narrowed by the optional "status" query; "active" means anything not finished.
json::array narrowed(const httplib::Request& req, const json::array& items)
{
    if (!req.has_param("status"))
        return items;
    const std::string wanted = req.get_param_value("status");
    json::array out;
    for (const auto& item : items) {
        const std::string status = item.is_object() ? textField(item.get_object(), "status") : std::string();
        const bool finished = status == "done" || status == "completed" || status == "cancelled";
        if (status == wanted || (wanted == "active" && !finished))
            out.push_back(item);
    }
    return out;
}

json::array* listOf(Account& a, const std::string& kind)
{
    if (kind == "goals")
        return &a.goals;
    if (kind == "watches")
        return &a.watches;
    if (kind == "tasks")
        return &a.tasks;
    if (kind == "ideas")
        return &a.ideas;
    if (kind == "dashboards")
        return &a.dashboards;
    if (kind == "reminders")
        return &a.reminders;
    if (kind == "activity")
        return &a.activity;
    if (kind == "grants")
        return &a.grants;
    if (kind == "proposals")
        return &a.proposals;
    if (kind == "skills")
        return &a.skills;
    if (kind == "insights")
        return &a.insights;
    if (kind == "learnable")
        return &a.learnable;
    if (kind == "categories")
        return &a.categories;
    return nullptr;
}

// The item of the list whose "id" is the route's id; null with a 404 reply set.
json::object* itemFor(Ctx& c, json::array& list)
{
    for (auto& item : list)
        if (item.is_object() && textField(item.get_object(), "id") == c.params.at(0))
            return &item.get_object();
    replyDetail(c.res, 404, "Not found");
    return nullptr;
}

void getList(Ctx& c, const std::string& kind)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c))
        replyJson(c.res, 200, narrowed(c.req, *listOf(*a, kind)));
}

// PATCH goals|watches|tasks/{id}: the body's keys replace the item's (its id stays).
void patchItem(Ctx& c, const std::string& kind)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* item = itemFor(c, *listOf(*a, kind));
    if (!item)
        return;
    for (const auto& kv : *body)
        if (kv.key() != "id")
            (*item)[kv.key()] = kv.value();
    replyJson(c.res, 200, *item);
}

void deleteItem(Ctx& c, const std::string& kind)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array& list = *listOf(*a, kind);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->is_object() && textField(it->get_object(), "id") == c.params.at(0)) {
            list.erase(it);
            return replyJson(c.res, 200, json::object{});
        }
    replyDetail(c.res, 404, "Not found");
}

// An idea that carries "send" is handed back to be sent as the user's message; any other starts a
// running task. Either way the idea is no longer new.
void acceptIdea(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* idea = itemFor(c, a->ideas);
    if (!idea)
        return;
    (*idea)["status"] = "accepted";
    if (const auto* send = idea->if_contains("send"); send && send->is_string())
        return replyJson(c.res, 200, json::object{{"send", *send}});
    const std::string taskId = c.app.newId("task_", 8);
    a->tasks.insert(a->tasks.begin(),
                    json::object{{"id", taskId}, {"title", textField(*idea, "title")}, {"status", "running"}});
    replyJson(c.res, 200, json::object{{"task_id", taskId}});
}

void dismissIdea(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (json::object* idea = itemFor(c, a->ideas)) {
        (*idea)["status"] = "dismissed";
        replyJson(c.res, 200, json::object{});
    }
}

// The answer to a task waiting for the user: the task runs again.
void answerTask(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (json::object* task = itemFor(c, a->tasks)) {
        (*task)["status"] = "running";
        task->erase("question");
        replyJson(c.res, 200, json::object{{"ok", true}, {"id", c.params.at(0)}});
    }
}

// A failed task is tried again: it runs, one attempt more.
void retryTask(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (json::object* task = itemFor(c, a->tasks)) {
        const auto* attempts = task->if_contains("attempts");
        const std::int64_t done = attempts && attempts->is_int64() ? attempts->get_int64() : 0;
        (*task)["status"] = "running";
        (*task)["attempts"] = done + 1;
        replyJson(c.res, 200, json::object{});
    }
}

// POST /__dev/feed {kind, items, identifier?}: replaces one list, elements stored as given.
void setFeed(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string kind = textField(*body, "kind");
    const auto* items = body->if_contains("items");
    if (!items || !items->is_array())
        return replyDetail(c.res, 400, "\"items\" must be a list");
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    json::array* list = listOf(*a, kind);
    if (!list)
        return replyDetail(c.res, 400,
                           "\"kind\" must be goals, watches, tasks, ideas, dashboards, reminders, activity, grants, "
                           "proposals, skills, insights, learnable or categories");
    *list = items->get_array();
    replyJson(c.res, 200, json::object{{"ok", true}});
}

}  // namespace

void addFeedRoutes(Router& r)
{
    for (const char* kind : {"goals", "watches", "tasks"}) {
        const std::string k = kind;
        r.add("GET", "/api/" + k, [k](Ctx& c) { getList(c, k); });
        r.add("PATCH", "/api/" + k + "/{}", [k](Ctx& c) { patchItem(c, k); });
        r.add("DELETE", "/api/" + k + "/{}", [k](Ctx& c) { deleteItem(c, k); });
    }
    r.add("GET", "/api/ideas", [](Ctx& c) { getList(c, "ideas"); });
    r.add("POST", "/api/ideas/{}/accept", acceptIdea);
    r.add("POST", "/api/ideas/{}/dismiss", dismissIdea);
    r.add("GET", "/api/dashboards", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c))
            replyJson(c.res, 200, a->dashboards);
    });
    r.add("POST", "/api/tasks/{}/answer", answerTask);
    r.add("POST", "/api/tasks/{}/retry", retryTask);
}

void addFeedDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/feed", setFeed);
    addConnectorDevRoutes(dev);
}

}  // namespace devserver
