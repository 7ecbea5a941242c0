// Statement passwords of bank sources. A password is kept only to be compared by a test
// control; it is never written to the request log (the router leaves such bodies out).
#include "http_util.h"
#include "router.h"

#include <map>

namespace devserver {

namespace {

// (user id, source id) -> password; guarded by app.mu.
std::map<std::pair<std::string, std::string>, std::string>& passwords()
{
    static std::map<std::pair<std::string, std::string>, std::string> stored;
    return stored;
}

void putPassword(Ctx& c)
{
    const auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const auto* p = body->if_contains("password");
    if (!p || !p->is_string() || p->get_string().empty())
        return replyDetail(c.res, 400, "\"password\" must be a non-empty text");
    std::lock_guard lock(c.app.mu);
    if (!signedInAccount(c))
        return;
    passwords()[{c.userId, c.params.at(0)}] = std::string(p->get_string());
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// {source_id, password} -> {stored, matches}, for the demo account.
void checkPassword(Ctx& c)
{
    const auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    const std::string source = textField(*body, "source_id");
    for (const auto& [key, value] : passwords())
        if (key.second == source)
            return replyJson(c.res, 200,
                             json::object{{"stored", true}, {"matches", value == textField(*body, "password")}});
    replyJson(c.res, 200, json::object{{"stored", false}, {"matches", false}});
}

}  // namespace

bool isSecretPath(const std::string& rawPath)
{
    return rawPath.rfind("/api/banking/", 0) == 0 && rawPath.size() >= 9 &&
           rawPath.compare(rawPath.size() - 9, 9, "/password") == 0;
}

void addBankingRoutes(Router& r)
{
    r.add("PUT", "/api/banking/sources/{}/password", putPassword);
}

void addBankingDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/bank-password-check", checkPassword);
    dev.add("POST", "/__dev/bank-passwords-clear", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        passwords().clear();
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
}

}  // namespace devserver
