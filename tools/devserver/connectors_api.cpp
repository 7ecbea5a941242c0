// Connectors and integrations: the categories of the left panel with each connector's accounts,
// connecting by token, by a sign-in page (completed through /__dev/complete-signin) or through the
// integration provider, the integration status a client polls, disconnecting; and the update offer
// with a stand-in installer to download.
#include "http_util.h"
#include "router.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <set>

namespace devserver {

namespace {

void replace(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Calls f for every connector object of the account until it gives true.
template <typename F>
json::object* findConnector(Account& a, F&& matches)
{
    for (auto& category : a.categories) {
        if (!category.is_object())
            continue;
        auto* list = category.get_object().if_contains("connectors");
        if (!list || !list->is_array())
            continue;
        for (auto& connector : list->get_array())
            if (connector.is_object() && matches(connector.get_object()))
                return &connector.get_object();
    }
    return nullptr;
}

json::object* connectorById(Account& a, const std::string& id)
{
    return findConnector(a, [&](const json::object& o) { return textField(o, "id") == id; });
}

json::object* connectorBySlug(Account& a, const std::string& slug)
{
    return findConnector(a, [&](const json::object& o) { return textField(o, "slug") == slug; });
}

json::array& accountsOf(json::object& connector)
{
    json::value& list = connector["accounts"];
    if (!list.is_array())
        list = json::array{};
    return list.get_array();
}

void setAccounts(Account& a, json::object& connector, json::array accounts)
{
    connector["connected"] = !accounts.empty();
    connector["accounts"] = std::move(accounts);
    if (textField(connector, "id") == "gmail")
        a.gmailConnected = connector["connected"].get_bool();
}

// The mail status (set by sign-in or by /__dev/mail-status) decides whether Gmail has an account.
void syncGmail(Account& a)
{
    json::object* gmail = connectorById(a, "gmail");
    if (!gmail)
        return;
    json::array& accounts = accountsOf(*gmail);
    if (a.gmailConnected && accounts.empty())
        accounts.push_back(json::object{{"id", "acc_gmail"}, {"label", a.email}, {"status", "active"}});
    else if (!a.gmailConnected)
        accounts.clear();
    (*gmail)["connected"] = !accounts.empty();
}

std::string addAccount(App& app, Account& a, json::object& connector, const std::string& label)
{
    json::array accounts = accountsOf(connector);
    const std::string id = app.newId("acc_", 8);
    accounts.push_back(json::object{{"id", id},
                                    {"label", label.empty() ? textField(connector, "name") + " account" : label},
                                    {"status", "active"}});
    setAccounts(a, connector, std::move(accounts));
    return id;
}

void page(Ctx& c, const std::string& what)
{
    c.res.set_content("<!doctype html><title>Orivel dev</title><p>" + what + "</p>", "text/html; charset=utf-8");
}

std::string signInAddress(App& app, const std::string& id)
{
    return app.baseUrl() + "/dev/sign-in/" + httplib::detail::encode_query_param(id);
}

void listConnectors(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    syncGmail(*a);
    json::value categories = a->categories;
    // Stored addresses say "{{base}}" where this server's address goes.
    for (auto& category : categories.get_array()) {
        auto* list = category.is_object() ? category.get_object().if_contains("connectors") : nullptr;
        if (!list || !list->is_array())
            continue;
        for (auto& connector : list->get_array()) {
            auto* url = connector.is_object() ? connector.get_object().if_contains("request_url") : nullptr;
            if (url && url->is_string()) {
                std::string text(url->get_string());
                replace(text, "{{base}}", c.app.baseUrl());
                *url = text;
            }
        }
    }
    replyJson(c.res, 200, json::object{{"categories", std::move(categories)}});
}

// "token" connectors connect at once with a non-empty token; integrations go through their own
// route; every other kind (oauth and kinds the client does not know) gets a sign-in page and waits
// for /__dev/complete-signin.
void connectConnector(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* connector = connectorById(*a, c.params.at(0));
    if (!connector)
        return replyDetail(c.res, 404, "Not found");
    const std::string auth = textField(*connector, "auth");
    if (auth == "token") {
        const std::string token = textField(*body, "token");
        if (token.empty())
            return replyDetail(c.res, 422, "\"token\" is required");
        if (token == "bad-token")
            return replyDetail(c.res, 400, "The token was refused");
        const std::string accountId = addAccount(c.app, *a, *connector, "");
        return replyJson(c.res, 200, json::object{{"ok", true}, {"connected", true}, {"account_id", accountId}});
    }
    if (auth == "composio")
        return replyDetail(c.res, 400, "Connect this app through its integration");
    a->pendingSignIns[c.params.at(0)] = "connector";
    replyJson(c.res, 200, json::object{{"authorize_url", signInAddress(c.app, c.params.at(0))}});
}

void disconnectConnector(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    syncGmail(*a);
    json::object* connector = connectorById(*a, c.params.at(0));
    if (!connector)
        return replyDetail(c.res, 404, "Not found");
    setAccounts(*a, *connector, json::array{});
    replyJson(c.res, 200, json::object{});
}

// Where an integration's accounts live: the left panel's connector with that slug (any kind can
// be watched and removed as an integration), else the catalogue app.
struct Integration {
    json::object* connector = nullptr;
    json::object* app = nullptr;

    explicit operator bool() const { return connector || app; }
    json::object& record() const { return connector ? *connector : *app; }
    // The key of its pending sign-in: the connector's id, or "app:" and the slug.
    std::string pendingKey() const
    {
        return connector ? textField(*connector, "id") : "app:" + textField(*app, "slug");
    }
    std::string name() const
    {
        const std::string name = textField(record(), "name");
        return name.empty() ? textField(record(), "slug") : name;
    }
};

json::object* appBySlug(Account& a, const std::string& slug)
{
    for (auto& app : a.apps)
        if (app.is_object() && textField(app.get_object(), "slug") == slug)
            return &app.get_object();
    return nullptr;
}

Integration findIntegration(Account& a, const std::string& slug)
{
    syncGmail(a);
    if (json::object* connector = connectorBySlug(a, slug))
        return {connector, nullptr};
    return {nullptr, appBySlug(a, slug)};
}

void setIntegrationAccounts(Account& a, const Integration& it, json::array accounts)
{
    if (it.connector)
        return setAccounts(a, *it.connector, std::move(accounts));
    (*it.app)["accounts"] = std::move(accounts);
}

std::string addIntegrationAccount(App& app, Account& a, const Integration& it)
{
    if (it.connector)
        return addAccount(app, a, *it.connector, "");
    json::array accounts = accountsOf(*it.app);
    const std::string id = app.newId("acc_", 8);
    accounts.push_back(json::object{
        {"id", id}, {"label", it.name() + " account " + std::to_string(accounts.size() + 1)}, {"status", "active"}});
    setIntegrationAccounts(a, it, std::move(accounts));
    return id;
}

// The integration with the route's slug, or none with a 404 reply set.
Integration integration(Ctx& c, Account& a)
{
    Integration it = findIntegration(a, c.params.at(0));
    if (!it)
        replyDetail(c.res, 404, "Not found");
    return it;
}

// Categories match in any case: the left panel asks with its own ids ("inbox").
bool inCategory(const json::value& list, const std::string& category)
{
    if (!list.is_array())
        return false;
    for (const auto& entry : list.get_array())
        if (entry.is_string() && lower(std::string(entry.get_string())) == lower(category))
            return true;
    return false;
}

// GET integrations?q=&category=&limit=: the catalogue apps whose name, slug or description holds
// q (any case) and, with a category, that are in it (any case); at most `limit` of them (120 when not given),
// the number that matched, every category of the catalogue and the slugs of connected apps.
void listIntegrations(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    const std::string q = lower(c.req.get_param_value("q"));
    const std::string category = c.req.get_param_value("category");
    const std::string limitText = c.req.get_param_value("limit");
    const long long asked = limitText.empty() ? 120 : std::strtoll(limitText.c_str(), nullptr, 10);
    const size_t limit = size_t(std::clamp<long long>(asked, 0, 1000));
    json::array items, connected;
    std::set<std::string> categories;
    size_t total = 0;
    for (auto& entry : a->apps) {
        if (!entry.is_object())
            continue;
        json::object item = entry.get_object();
        const std::string slug = textField(item, "slug");
        const Integration it = findIntegration(*a, slug);
        const json::array accounts = it ? accountsOf(it.record()) : json::array{};
        item["accounts"] = accounts;
        item["connected"] = !accounts.empty();
        if (!accounts.empty())
            connected.push_back(json::value(slug));
        if (const auto* own = item.if_contains("categories"); own && own->is_array())
            for (const auto& name : own->get_array())
                if (name.is_string())
                    categories.insert(std::string(name.get_string()));
        const std::string haystack =
            lower(textField(item, "name") + "\n" + slug + "\n" + textField(item, "description"));
        if (!q.empty() && haystack.find(q) == std::string::npos)
            continue;
        if (!category.empty() && !inCategory(item["categories"], category))
            continue;
        ++total;
        item.erase("categories");
        if (items.size() < limit)
            items.push_back(std::move(item));
    }
    json::array categoryList;
    for (const auto& name : categories)
        categoryList.push_back(json::value(name));
    replyJson(c.res, 200,
              json::object{{"enabled", true},
                           {"items", std::move(items)},
                           {"total", total},
                           {"categories", std::move(categoryList)},
                           {"connected", std::move(connected)}});
}

void connectIntegration(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    const Integration it = integration(c, *a);
    if (!it)
        return;
    a->pendingSignIns[it.pendingKey()] = "integration";
    replyJson(c.res, 200, json::object{{"redirect_url", signInAddress(c.app, c.params.at(0))}});
}

void integrationStatus(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (const Integration it = integration(c, *a)) {
        const size_t count = accountsOf(it.record()).size();
        replyJson(c.res, 200, json::object{{"connected", count > 0}, {"active_count", count}});
    }
}

// DELETE integrations/{slug}[?account_id=]: that account, or every account.
void disconnectIntegration(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    const Integration it = integration(c, *a);
    if (!it)
        return;
    json::array kept;
    if (c.req.has_param("account_id")) {
        const std::string accountId = c.req.get_param_value("account_id");
        bool found = false;
        for (const auto& account : accountsOf(it.record())) {
            if (account.is_object() && textField(account.get_object(), "id") == accountId)
                found = true;
            else
                kept.push_back(account);
        }
        if (!found)
            return replyDetail(c.res, 404, "Not found");
    }
    setIntegrationAccounts(*a, it, std::move(kept));
    replyJson(c.res, 200, json::object{});
}

// GET /dev/sign-in/{id or slug}: the sign-in page the browser opens. Visiting it finishes a
// pending sign-in of that connector or integration with a new account, as the provider's page
// does once the user has agreed; without one pending it only says how a test finishes it.
void signInPage(Ctx& c)
{
    std::unique_lock lock(c.app.mu);
    Account* a = nullptr;
    for (auto& [email, account] : c.app.accounts) {
        (void)email;
        Integration it = findIntegration(account, c.params.at(0));
        json::object* byId = connectorById(account, c.params.at(0));
        const std::string key = byId ? textField(*byId, "id") : it ? it.pendingKey() : std::string();
        if (key.empty() || !account.pendingSignIns.erase(key))
            continue;
        a = &account;
        if (byId)
            addAccount(c.app, account, *byId, "");
        else
            addIntegrationAccount(c.app, account, it);
        break;
    }
    lock.unlock();
    page(c, a ? "Signed in. You can close this tab and go back to Orivel."
              : "This sign-in finishes when a test posts to /__dev/complete-signin.");
}

// A square logo with the app's initial, so that the catalogue has pictures to load.
void logo(Ctx& c)
{
    const std::string file = c.params.at(0);
    const auto dot = file.rfind(".svg");
    if (dot == std::string::npos || dot + 4 != file.size() || dot == 0)
        return replyDetail(c.res, 404, "Not found");
    const std::string slug = file.substr(0, dot);
    unsigned hue = 0;
    for (char ch : slug)
        hue = hue * 31 + static_cast<unsigned char>(ch);
    const char initial = char(std::toupper(static_cast<unsigned char>(slug.front())));
    // A colour from a small palette: Qt's SVG renderer (SVG Tiny) draws hsl() colours black.
    static constexpr const char* palette[] = {"#3b6fd1", "#2f9e6b", "#c0542c", "#8a4fc7",
                                              "#b8870f", "#1f8fa3", "#c23d6e"};
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 40'><rect width='40' height='40' rx='8' "
        "fill='" +
        std::string(palette[hue % std::size(palette)]) +
        "'/><text x='20' y='27' font-size='20' "
        "font-family='sans-serif' text-anchor='middle' fill='white'>" +
        std::string(1, std::isalnum(static_cast<unsigned char>(initial)) ? initial : '?') + "</text></svg>";
    c.res.set_content(svg, "image/svg+xml");
}

// POST /__dev/complete-signin {id | slug, label?, force?, identifier?}: finishes the pending
// sign-in of that connector (by id or integration slug) with a new account. "force" adds an
// account even when no sign-in is pending.
void completeSignIn(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    syncGmail(*a);
    json::object* connector = nullptr;
    if (body->contains("id"))
        connector = connectorById(*a, textField(*body, "id"));
    else if (body->contains("slug"))
        connector = connectorBySlug(*a, textField(*body, "slug"));
    if (!connector)
        return replyDetail(c.res, 404, "Unknown connector");
    const std::string id = textField(*connector, "id");
    const auto* force = body->if_contains("force");
    const bool forced = force && force->is_bool() && force->get_bool();
    if (!a->pendingSignIns.erase(id) && !forced)
        return replyDetail(c.res, 409, "No sign-in is pending for this connector");
    const std::string accountId = addAccount(c.app, *a, *connector, textField(*body, "label"));
    replyJson(c.res, 200, json::object{{"ok", true}, {"account_id", accountId}});
}

// POST /__dev/app-update: {reply} stores the reply as given (any JSON); otherwise an offer of the
// stand-in installer is made from {version?, build?, notes?, required?, url?}.
void setAppUpdate(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    if (const auto* reply = body->if_contains("reply")) {
        c.app.controls.appUpdate = *reply;
        c.app.controls.appUpdateByBuild = false;
    } else {
        json::object offer{{"update", true},
                           {"url", c.app.baseUrl() + "/downloads/Orivel-Setup.exe"},
                           {"version", "2.0.0"},
                           {"build", 42},
                           {"notes", "Faster and friendlier."},
                           {"required", false}};
        for (const auto& kv : *body)
            offer[kv.key()] = kv.value();
        c.app.controls.appUpdate = std::move(offer);
        c.app.controls.appUpdateByBuild = true;
        c.app.controls.appUpdateBuildGiven = body->contains("build");
    }
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// GET /api/public/app-update?platform=..&build=N: the stored reply. An offer made from fields is
// for older builds only: a client that reports a build (a whole number) at or above the offer's
// is offered nothing; an offer made without a build is one build newer than the client's.
void appUpdate(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    json::value reply = c.app.controls.appUpdate;
    if (c.app.controls.appUpdateByBuild && reply.is_object()) {
        const std::string text = c.req.get_param_value("build");
        char* end = nullptr;
        const long long build = std::strtoll(text.c_str(), &end, 10);
        const bool known = !text.empty() && *end == '\0' && build >= 0;
        json::object& offer = reply.get_object();
        if (known && !c.app.controls.appUpdateBuildGiven)
            offer["build"] = build + 1;
        const auto* offered = offer.if_contains("build");
        if (known && offered && offered->is_number() && double(build) >= offered->to_number<double>())
            return replyJson(c.res, 200, json::object{{"update", false}});
    }
    replyJson(c.res, 200, reply);
}

// 64 KiB standing in for an installer; "?chunked=1" sends it without a length.
void downloadInstaller(Ctx& c)
{
    static const std::string bytes = [] {
        std::string b(64 * 1024, '\0');
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = char(i * 31 % 251);
        return b;
    }();
    if (c.req.get_param_value("chunked") != "1")
        return c.res.set_content(bytes, "application/octet-stream");
    c.res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        const size_t n = std::min<size_t>(8192, bytes.size() - offset);
        if (n > 0)
            sink.write(bytes.data() + offset, n);
        if (offset + n >= bytes.size())
            sink.done();
        return true;
    });
}

}  // namespace

void addConnectorRoutes(Router& r)
{
    r.add("GET", "/api/connectors", listConnectors);
    r.add("POST", "/api/connectors/{}/connect", connectConnector);
    r.add("DELETE", "/api/connectors/{}", disconnectConnector);
    r.add("POST", "/api/integrations/{}/connect", connectIntegration);
    r.add("GET", "/api/integrations/{}/status", integrationStatus);
    r.add("DELETE", "/api/integrations/{}", disconnectIntegration);
    r.add("GET", "/api/public/app-update", appUpdate);
    r.add("GET", "/downloads/Orivel-Setup.exe", downloadInstaller);
    r.add("GET", "/api/integrations", listIntegrations);
    r.add("GET", "/dev/sign-in/{}", signInPage);
    r.add("GET", "/static/logos/{}", logo);
    r.add("GET", "/dev/request-access/{}", [](Ctx& c) { page(c, "Access was requested."); });
}

void addConnectorDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/complete-signin", completeSignIn);
    dev.add("POST", "/__dev/app-update", setAppUpdate);
}

}  // namespace devserver
