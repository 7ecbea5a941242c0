// Routing on decoded path segments of the raw request target, so that an id never reaches
// another endpoint; and the top-level request handling (request log, injected answers).
#pragma once

#include "app.h"

#include <httplib.h>

#include <functional>
#include <string>
#include <vector>

namespace devserver {

struct Ctx {
    App& app;
    const httplib::Request& req;
    httplib::Response& res;
    std::vector<std::string> params;  // the "{}" segments of the pattern, decoded
    std::string userId;               // set on routes that require a signed-in user
};

using Handler = std::function<void(Ctx&)>;

class Router {
public:
    // pattern: "/api/threads/{}/history"; "{}" matches one non-empty segment. Every route under
    // /api/ requires a bearer token except those under /api/auth/ and /api/public/.
    void add(const std::string& method, const std::string& pattern, Handler handler);

    // Answers 404 for unknown paths, 405 for a known path with another method, 401 without a
    // valid access token.
    void dispatch(App& app, const httplib::Request& req, httplib::Response& res,
                  const std::vector<std::string>& segments) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> pattern;
        bool needsAuth = false;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

// The account of the signed-in user; null (with a 401 reply set) when it no longer exists, e.g.
// after /__dev/reset. The caller holds app.mu.
Account* signedInAccount(Ctx& c);

// Endpoint groups, one file each.
void addAuthRoutes(Router& r);
void addThreadRoutes(Router& r);
// Shared links, archived chats, export, usage, storage, analytics, Zapier and MCP servers
// (data_api.cpp); added before the thread routes so that "archived" is not read as a thread id.
void addDataRoutes(Router& r);
void addDataDevRoutes(Router& dev);
bool isDataSecretPath(const std::string& rawPath);
void addRunRoutes(Router& r);
void addAccountRoutes(Router& r);
void addHelpRoutes(Router& r);  // help pages and feedback
// Dashboard documents and the rewrite of their overview (dashboards_api.cpp).
void addDashboardRoutes(Router& r);
void addDashboardDevRoutes(Router& dev);
void seedDashboards(const App& app, Account& a);
void addMemoryRoutes(Router& r);
void addInboxRoutes(Router& r);
void addBrowserSessionRoutes(Router& r);  // the take-over console and the static screenshot
void addRunDevRoutes(Router& r);
void addFeedRoutes(Router& r);
void addActivityRoutes(Router& r);
void addLearningRoutes(Router& r);  // the tool-call audit, standing permissions, ideas refresh
void addConnectorRoutes(Router& r);
// The workspace computer: simulated shell, in-memory files, scripted tools (computer_api.cpp).
void addComputerRoutes(Router& r);
void addComputerDevRoutes(Router& dev);
// The professional network (network_*.cpp): the contacts and the overview here; each group of
// endpoints registers itself from addNetworkRoutes.
void addNetworkRoutes(Router& r);
void addNetworkPeopleRoutes(Router& r);  // today's picks, the contact search, one contact (network_people_api.cpp)
void addNetworkDevRoutes(Router& dev);
void addDevRoutes(Router& r);
// Statement passwords (banking_api.cpp); their request bodies never reach the request log.
void addBankingRoutes(Router& r);
void addBankingDevRoutes(Router& dev);
void addBrowserSessionDevRoutes(Router& dev);  // the size of the session pictures
bool isSecretPath(const std::string& rawPath);
void addFeedDevRoutes(Router& dev);  // also adds addConnectorDevRoutes
void addConnectorDevRoutes(Router& dev);

// The account a /__dev/ control acts on: the body's "identifier" (an e-mail), the demo account
// when absent; null with a 400/404 reply set otherwise. The caller holds app.mu.
Account* targetAccount(Ctx& c, const json::object& body);

// The left panel's many threads and logo files (panel_dev.cpp).
void addPanelRoutes(Router& r);
void addPanelDevRoutes(Router& dev);
void addMediaRoutes(Router& r);
// The account's keys, e-mail change, password, authenticator, sessions, trusted contact and
// family links (security_api.cpp); their secret request bodies never reach the request log.
void addSecurityRoutes(Router& r);
void addSecurityDevRoutes(Router& dev);
bool isSecurityPath(const std::string& rawPath);
// The sign-in test controls (auth.cpp).
void addAuthDevRoutes(Router& r);

// Outreach campaigns and the review queue (network_campaigns_api.cpp).
void addNetworkCampaignRoutes(Router& r);
void addNetworkCampaignDevRoutes(Router& dev);

// Entry point for every request the HTTP server receives.
void handleRequest(App& app, const Router& main, const Router& dev, const httplib::Request& req,
                   httplib::Response& res);

}  // namespace devserver
