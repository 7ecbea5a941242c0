/*
 * Takes each HTTP request from its raw target to the handler of a matching route. handleRequest
 * sends paths under /__dev/ straight to the dev router; any other request is logged, may be
 * delayed or answered by a test control, and only then reaches the main router. Router::dispatch
 * tries the routes in the order they were added, checks the bearer token where the route needs
 * one, and calls the handler with a Ctx. The log, the controls and the tokens live in App and are
 * used under app.mu, which is released again before the handler runs, as handlers take it
 * themselves.
 */
#include "router.h"

#include "http_util.h"

#include <algorithm>

namespace devserver {

namespace {

// Starts at 1 to skip the leading slash: "/api/network/contacts/{}" gives "api", "network",
// "contacts" and "{}". A trailing slash adds an empty last part.
std::vector<std::string> splitPattern(const std::string& pattern)
{
    std::vector<std::string> out;
    size_t start = 1;
    while (start <= pattern.size()) {
        const size_t slash = pattern.find('/', start);
        out.push_back(pattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

// "{}" stands for exactly one segment that is not empty, so "/api/network/contacts/" does not
// reach the route for one contact. The params are cleared first because dispatch reuses the vector
// for every route; after a false result they may be half filled.
bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
             std::vector<std::string>& params)
{
    if (pattern.size() != segments.size())
        return false;
    params.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{}") {
            if (segments[i].empty())
                return false;
            params.push_back(segments[i]);
        } else if (pattern[i] != segments[i]) {
            return false;
        }
    }
    return true;
}

// The user of a valid, unexpired bearer token; empty otherwise.
std::string authenticate(App& app, const httplib::Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    static const std::string kBearer = "Bearer ";
    if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0)
        return {};
    const std::string token = header.substr(kBearer.size());
    std::lock_guard lock(app.mu);
    const auto it = app.accessTokens.find(token);
    if (it == app.accessTokens.end())
        return {};
    // A token whose serial is below expiredBelow counts as expired whatever its time says, which
    // lets a test expire tokens without waiting.
    if (it->second.serial < app.controls.expiredBelow || Clock::now() >= it->second.expires)
        return {};
    // What the sessions list shows of this session: its device and when and where it was last used.
    if (const auto session = app.refreshTokens.find(it->second.refresh); session != app.refreshTokens.end()) {
        session->second.device = req.get_header_value("User-Agent");
        session->second.ip = req.remote_addr;
        session->second.lastUsedAt = app.nowIso();
    }
    return it->second.userId;
}

void logRequest(App& app, const httplib::Request& req, const RawTarget& raw)
{
    json::object headers;
    for (const auto& [name, value] : req.headers) {
        // httplib adds the socket's addresses as pseudo headers; they were never sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        // Names are put in lower case so that the same header in another case lands on one key.
        // Repeated headers are joined: "a" and "b" become "a, b".
        const std::string key = lower(name);
        if (auto* existing = headers.if_contains(key))
            *existing = std::string(existing->get_string()) + ", " + value;
        else
            headers[key] = value;
    }
    std::string body = req.body;
    if (isSecretPath(raw.path) || isSecurityPath(raw.path) || isDataSecretPath(raw.path))
        body = "<secret left out>";
    // For a form upload only the size is logged. Content-Length includes the boundaries and part
    // headers; without it, the sum covers the file contents alone.
    if (req.is_multipart_form_data()) {
        size_t bytes = 0;
        if (req.has_header("Content-Length"))
            bytes = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
        else
            for (const auto& [name, file] : req.files)
                bytes += file.content.size();
        body = "<multipart " + std::to_string(bytes) + " bytes>";
    }
    json::object entry{{"method", req.method},
                       {"target", req.target},
                       {"path", raw.path},
                       {"headers", std::move(headers)},
                       {"body", std::move(body)}};
    std::lock_guard lock(app.mu);
    app.controls.requests.push_back(std::move(entry));
}

// Each entry serves one request, the first in the list with this method and exact path; the same
// entry added twice serves two. The copy is made before erase, which makes the iterator invalid.
std::optional<Injection> takeInjection(std::deque<Injection>& list, const std::string& method, const std::string& path)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->method == method && it->path == path) {
            Injection found = *it;
            list.erase(it);
            return found;
        }
    return std::nullopt;
}

// Applies the test controls aimed at this request; true when one of them answered it.
bool injected(App& app, const httplib::Request& req, httplib::Response& res, const RawTarget& raw)
{
    std::unique_lock lock(app.mu);
    // A request claims the failure aimed at it when it arrives, not after its delay: a delayed
    // request with a canned reply keeps that reply even when a later one overtakes it.
    auto fail = takeInjection(app.controls.fail, req.method, raw.path);
    if (auto delay = takeInjection(app.controls.delay, req.method, raw.path)) {
        const auto until = Clock::now() + std::chrono::milliseconds(delay->ms);
        // The wait releases app.mu, so other requests go on meanwhile, and it ends early when the
        // server is stopping.
        app.changed.wait_until(lock, until, [&] { return app.stopping; });
    }
    if (fail) {
        res.status = fail->status;
        res.set_content(fail->body, fail->contentType);
        return true;
    }
    // Looked up only after the delay and only when no failure was claimed, so a redirect aimed at
    // the same request stays in the list for the next one.
    if (auto redirect = takeInjection(app.controls.redirect, req.method, raw.path)) {
        res.status = redirect->status;
        res.set_header("Location", redirect->location);
        return true;
    }
    return false;
}

}  // namespace

// Call it with app.mu held, as the returned pointer leads into shared state. On null the 401 is
// already written and the caller just returns. On a route that needs no token c.userId is empty.
Account* signedInAccount(Ctx& c)
{
    Account* a = c.app.accountByUser(c.userId);
    if (!a)
        replyDetail(c.res, 401, "Not authenticated");
    return a;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler)
{
    Route route{method, splitPattern(pattern), false, std::move(handler)};
    const auto& p = route.pattern;
    // Paths under /api need a token, except /api/auth and /api/public: /api/network/today does,
    // /dev/logos/{} does not.
    route.needsAuth = !p.empty() && p[0] == "api" && !(p.size() > 1 && (p[1] == "auth" || p[1] == "public"));
    // The static map is fetched like any outside picture, without the token.
    if (p == std::vector<std::string>{"api", "map", "static"})
        route.needsAuth = false;
    // dispatch reads this list without a lock, so routes must be added before requests are served.
    // Where two patterns fit the same path and method, the one added first wins.
    m_routes.push_back(std::move(route));
}

void Router::dispatch(App& app, const httplib::Request& req, httplib::Response& res,
                      const std::vector<std::string>& segments) const
{
    std::vector<std::string> params;
    bool pathKnown = false;
    for (const auto& route : m_routes) {
        if (!matches(route.pattern, segments, params))
            continue;
        pathKnown = true;
        // The search goes on after a wrong method, because the same path may be added again with
        // another one, as GET and PATCH are for contacts/{}. If none fits, pathKnown turns the 404
        // into a 405.
        if (route.method != req.method)
            continue;
        Ctx ctx{app, req, res, params, {}};
        if (route.needsAuth) {
            ctx.userId = authenticate(app, req);
            if (ctx.userId.empty())
                return replyDetail(res, 401, "Not authenticated");
        }
        route.handler(ctx);
        return;
    }
    if (pathKnown)
        return replyDetail(res, 405, "Method not allowed");
    replyDetail(res, 404, "Not found");
}

void handleRequest(App& app, const Router& main, const Router& dev, const httplib::Request& req, httplib::Response& res)
{
    const RawTarget raw = splitTarget(req.target);
    const auto segments = pathSegments(raw.path);
    if (raw.path.rfind("/__dev/", 0) == 0) {
        if (!segments)
            return replyDetail(res, 404, "Not found");
        return dev.dispatch(app, req, res, *segments);
    }
    // Logged before the controls apply, so requests answered by a canned failure or redirect are
    // recorded too. A path that cannot be split into segments is refused only after both steps.
    logRequest(app, req, raw);
    if (injected(app, req, res, raw))
        return;
    if (!segments)
        return replyDetail(res, 404, "Not found");
    main.dispatch(app, req, res, *segments);
}

}  // namespace devserver
