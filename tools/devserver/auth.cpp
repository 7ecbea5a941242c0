// Sign-in endpoints under /api/auth/: one-time codes, passwords, the second factor, sign-up, and
// the rotation and revocation of refresh tokens.
#include "http_util.h"
#include "router.h"

#include <algorithm>

namespace devserver {

namespace {

std::string normalise(std::string s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "d***@orivel.dev"
std::string masked(const std::string& identifier)
{
    const auto at = identifier.find('@');
    if (at == std::string::npos)
        return identifier.size() > 4 ? std::string(identifier.size() - 4, '*') + identifier.substr(identifier.size() - 4)
                                     : identifier;
    return identifier.substr(0, 1) + "***" + identifier.substr(at);
}

// The token reply of a signed-in account, or the second-factor request of a two-step one.
json::object signIn(App& app, const Account& account)
{
    if (account.twoStep) {
        const std::string token = app.newId("mfa_", 32);
        app.mfaTokens[token] = account.email;
        return json::object{{"mfa_required", true}, {"mfa_token", token}};
    }
    return app.issueSession(account);
}

void start(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string id = normalise(textField(*body, "identifier"));
    if (id.empty())
        return replyDetail(c.res, 400, "Enter your email address");
    replyJson(c.res, 200,
              json::object{{"identifier", id}, {"masked", masked(id)}, {"method", "code"}, {"channel", "email"}});
}

void sendCode(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string id = normalise(textField(*body, "identifier"));
    if (id.empty())
        return replyDetail(c.res, 400, "Enter your email address");
    replyJson(c.res, 200, json::object{{"masked", masked(id)}, {"channel", "email"}});
}

void verify(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string id = normalise(textField(*body, "identifier"));
    const std::string code = trimmed(textField(*body, "code"));
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.accounts.find(id);
    if (it == c.app.accounts.end()) {
        // A new identifier signs up; the demo account's code stands in for the mail it would get.
        if (id.empty() || code != c.app.creds.demoCode)
            return replyDetail(c.res, 400, "Invalid code");
        const std::string token = c.app.newId("su_", 32);
        c.app.signupTokens[token] = id;
        return replyJson(c.res, 200, json::object{{"new", true}, {"signup_token", token}});
    }
    if (code != it->second.code)
        return replyDetail(c.res, 400, "Invalid code");
    replyJson(c.res, 200, signIn(c.app, it->second));
}

void login(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string id = normalise(textField(*body, "identifier"));
    const std::string password = textField(*body, "password");
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.accounts.find(id);
    if (it == c.app.accounts.end() || it->second.password.empty() || it->second.password != password)
        return replyDetail(c.res, 401, "Wrong email or password");
    replyJson(c.res, 200, signIn(c.app, it->second));
}

void mfa(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string token = textField(*body, "mfa_token");
    const std::string code = trimmed(textField(*body, "code"));
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.mfaTokens.find(token);
    if (it == c.app.mfaTokens.end())
        return replyDetail(c.res, 401, "Sign-in expired, start again");
    const auto account = c.app.accounts.find(it->second);
    if (account == c.app.accounts.end() || code != account->second.code)
        return replyDetail(c.res, 401, "Invalid code");
    c.app.mfaTokens.erase(it);
    replyJson(c.res, 200, c.app.issueSession(account->second));
}

void signup(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string token = textField(*body, "signup_token");
    const std::string first = trimmed(textField(*body, "first_name"));
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.signupTokens.find(token);
    if (it == c.app.signupTokens.end())
        return replyDetail(c.res, 400, "Sign-up expired, start again");
    if (first.empty())
        return replyDetail(c.res, 400, "Enter your first name");
    Account account;
    account.userId = c.app.newId("u_", 12);
    account.email = it->second;
    account.firstName = first;
    account.lastName = trimmed(textField(*body, "last_name"));
    account.code = c.app.creds.demoCode;
    c.app.seedAccount(account);
    c.app.signupTokens.erase(it);
    const Account& stored = c.app.accounts[account.email] = std::move(account);
    replyJson(c.res, 200, c.app.issueSession(stored));
}

void inviteCode(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::string code = trimmed(textField(*body, "code"));
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    if (code == "ORIVEL-DEV")
        return replyJson(c.res, 200, json::object{{"valid", true}, {"message", "Invite code accepted"}});
    replyJson(c.res, 200, json::object{{"valid", false}, {"message", "That invite code is not valid"}});
}

void refresh(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string token = textField(*body, "refresh_token");
    std::lock_guard lock(c.app.mu);
    if (c.app.controls.refuseRefresh)
        return replyDetail(c.res, 401, "Refresh refused");
    const auto it = c.app.refreshTokens.find(token);
    if (it == c.app.refreshTokens.end())
        return replyDetail(c.res, 401, "Invalid refresh token");
    const Account* account = c.app.accountByUser(it->second.userId);
    if (!account)
        return replyDetail(c.res, 401, "Invalid refresh token");
    // Rotation: the old refresh token stops working; the old access token lives out its time.
    c.app.refreshTokens.erase(it);
    const json::object session = c.app.issueSession(*account);
    replyJson(c.res, 200,
              json::object{{"access_token", session.at("access_token")}, {"refresh_token", session.at("refresh_token")}});
}

void logout(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string token = textField(*body, "refresh_token");
    std::lock_guard lock(c.app.mu);
    if (const auto it = c.app.refreshTokens.find(token); it != c.app.refreshTokens.end()) {
        c.app.accessTokens.erase(it->second.access);
        c.app.refreshTokens.erase(it);
    }
    replyJson(c.res, 200, json::object{});
}

}  // namespace

void addAuthRoutes(Router& r)
{
    r.add("POST", "/api/auth/start", start);
    r.add("POST", "/api/auth/code", sendCode);
    r.add("POST", "/api/auth/verify", verify);
    r.add("POST", "/api/auth/login", login);
    r.add("POST", "/api/auth/mfa", mfa);
    r.add("POST", "/api/auth/signup", signup);
    r.add("POST", "/api/auth/waitlist", [](Ctx& c) {
        if (bodyObject(c.req, c.res))
            replyJson(c.res, 200, json::object{{"ok", true}});
    });
    r.add("POST", "/api/auth/invite-code", inviteCode);
    r.add("GET", "/api/auth/methods", [](Ctx& c) {
        replyJson(c.res, 200, json::object{{"methods", json::array{"email", "password"}}, {"whatsapp", false}});
    });
    r.add("POST", "/api/auth/refresh", refresh);
    r.add("POST", "/api/auth/logout", logout);
}

}  // namespace devserver
