// Small seeded answers for the connectors, work items, ideas and dashboards: enough for the
// client's pages to have something real to show.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

// A seeded list, narrowed by the optional "status" query; "active" means anything not finished.
void feed(Ctx& c, const json::array& items)
{
    if (!c.req.has_param("status"))
        return replyJson(c.res, 200, items);
    const std::string wanted = c.req.get_param_value("status");
    json::array out;
    for (const auto& item : items) {
        const std::string status = item.is_object() ? textField(item.get_object(), "status") : std::string();
        const bool finished = status == "done" || status == "completed" || status == "cancelled";
        if (status == wanted || (wanted == "active" && !finished))
            out.push_back(item);
    }
    replyJson(c.res, 200, out);
}

json::array tasks()
{
    return json::array{
        json::object{{"id", "task_1"}, {"title", "Compare flight prices"}, {"status", "running"}},
        json::object{{"id", "task_2"},
                     {"title", "Book a table"},
                     {"status", "waiting_input"},
                     {"question", "Which evening suits you?"}},
    };
}

json::array goals()
{
    return json::array{json::object{{"id", "goal_1"}, {"title", "Run 5 km"}, {"status", "active"}, {"cadence", "weekly"}}};
}

json::array watches()
{
    return json::array{json::object{
        {"id", "watch_1"}, {"title", "Laptop price"}, {"status", "active"}, {"condition", "below 900 EUR"}}};
}

// The left panel's categories. The Gmail connector follows the account's mail status.
json::object connectors(const Account& account)
{
    auto connector = [](const char* id, const char* name, const char* auth) {
        return json::object{{"id", id},
                            {"name", name},
                            {"auth", auth},
                            {"connected", false},
                            {"status", "available"},
                            {"slug", id},
                            {"description", ""},
                            {"request_url", ""},
                            {"accounts", json::array{}}};
    };
    json::object gmail = connector("gmail", "Gmail", "oauth");
    gmail["description"] = "Read and answer your mail";
    if (account.gmailConnected) {
        gmail["connected"] = true;
        gmail["accounts"] =
            json::array{json::object{{"id", "acc_gmail"}, {"label", account.email}, {"status", "active"}}};
    }
    json::object bank = connector("bank", "Bank", "token");
    bank["description"] = "Balances and card payments";
    json::object calendar = connector("composio:googlecalendar", "Google Calendar", "composio");
    calendar["slug"] = "googlecalendar";
    calendar["description"] = "Your events and free time";
    auto topic = [](const char* icon, const char* label, const char* prompt) {
        return json::object{{"icon", icon}, {"label", label}, {"prompt", prompt}};
    };
    return json::object{
        {"categories",
         json::array{
             json::object{{"id", "inbox"},
                          {"title", "Inbox"},
                          {"icon", "✉"},
                          {"prompts", json::array{"What needs my reply today?"}},
                          {"connectors", json::array{std::move(gmail), std::move(calendar)}},
                          {"topics", json::array{topic("✉", "Unread", "Summarise my unread mail"),
                                                 topic("📅", "Today", "What is on my calendar today?")}},
                          {"more", json::object{{"query", "mail"}, {"category", "inbox"}}},
                          {"group", json::object{{"id", "daily"}, {"title", "Daily"}, {"icon", "☀"}, {"order", 1}}}},
             json::object{{"id", "wealth"},
                          {"title", "Money"},
                          {"icon", "€"},
                          {"prompts", json::array{"How much did I spend this month?"}},
                          {"connectors", json::array{std::move(bank)}},
                          {"topics", json::array{topic("€", "Spending", "Where did my money go this month?")}},
                          {"more", json::object{{"query", "finance"}, {"category", "wealth"}}},
                          {"group", json::object{{"id", "life"}, {"title", "Life"}, {"icon", "♥"}, {"order", 2}}}},
         }},
    };
}

// A small grey picture standing in for the agent browser's screenshots.
const std::string& screenshotPng()
{
    static const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00"
        "\x00\x0a\x08\x02\x00\x00\x00\x32\xdc\x49\xcb\x00\x00\x00\x14\x49\x44\x41\x54\x78\xda\x63"
        "\x98\xb5\x74\x23\x49\x88\x61\x54\xc3\xd0\xd4\x00\x00\xb2\xe2\x36\x10\xc8\x6c\x4b\xe8\x00"
        "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        77);
    return png;
}

}  // namespace

void addStubRoutes(Router& r)
{
    r.add("GET", "/api/connectors", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c))
            replyJson(c.res, 200, connectors(*a));
    });
    r.add("GET", "/api/tasks", [](Ctx& c) { feed(c, tasks()); });
    r.add("GET", "/api/goals", [](Ctx& c) { feed(c, goals()); });
    r.add("GET", "/api/watches", [](Ctx& c) { feed(c, watches()); });
    r.add("GET", "/api/ideas", [](Ctx& c) {
        feed(c, json::array{json::object{{"id", "idea_1"}, {"status", "new"}, {"title", "Plan a weekend trip"}}});
    });
    r.add("GET", "/api/dashboards", [](Ctx& c) {
        replyJson(c.res, 200,
                  json::array{json::object{{"category", "inbox"}, {"has_data", true}},
                              json::object{{"category", "wealth"}, {"has_data", false}}});
    });
    r.add("POST", "/api/tasks/{}/answer", [](Ctx& c) {
        if (!bodyObject(c.req, c.res))
            return;
        for (const auto& t : tasks())
            if (textField(t.get_object(), "id") == c.params.at(0))
                return replyJson(c.res, 200, json::object{{"ok", true}, {"id", c.params.at(0)}});
        replyDetail(c.res, 404, "Not found");
    });
    r.add("POST", "/api/browser/sessions/{}/input", [](Ctx& c) {
        if (bodyObject(c.req, c.res))
            replyJson(c.res, 200, json::object{{"ok", true}});
    });
    r.add("GET", "/api/browser/sessions/{}/screenshot", [](Ctx& c) {
        replyJson(c.res, 200, json::object{{"url", c.app.baseUrl() + "/static/screenshot.png"}});
    });
    r.add("GET", "/static/screenshot.png", [](Ctx& c) { c.res.set_content(screenshotPng(), "image/png"); });
    r.add("GET", "/api/public/app-update", [](Ctx& c) { replyJson(c.res, 200, json::object{{"update", false}}); });
}

}  // namespace devserver
