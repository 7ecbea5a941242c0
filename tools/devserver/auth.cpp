// Sign-in endpoints under /api/auth/: one-time codes, passwords, the second factor, sign-up, and
// the rotation and revocation of refresh tokens.
#include "http_util.h"
#include "router.h"
#include "totp.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace devserver {

namespace {

// Trims blanks and lowers ASCII letters, giving the key form under which accounts are looked up: "
// Ab " gives b = 1 and e = 2, so substr(1, 2) is "Ab", then "ab". Text that is empty or all blanks
// becomes empty; without that test, substr would throw on npos.
std::string normalise(std::string s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "d***@orivel.dev"
std::string masked(const std::string& identifier)
{
    const auto at = identifier.find('@');
    // Without an "@" the identifier counts as a phone number and keeps its last four characters:
    // "+0123456789" has 11, so seven stars come before "6789". Four characters or fewer come back
    // unmasked, but phoneNumber() lets no number that short through.
    if (at == std::string::npos)
        return identifier.size() > 4
                   ? std::string(identifier.size() - 4, '*') + identifier.substr(identifier.size() - 4)
                   : identifier;
    return identifier.substr(0, 1) + "***" + identifier.substr(at);
}

// The token reply of a signed-in account, or the second-factor request of a two-step one.
json::object signIn(App& app, const Account& account)
{
    // Either switch asks for the second step. No session exists yet at this point: the token only
    // remembers the e-mail, and mfa() issues the session once the code fits.
    if (account.twoStep || account.totpEnabled) {
        const std::string token = app.newId("mfa_", 32);
        app.mfaTokens[token] = account.email;
        return json::object{{"mfa_required", true}, {"mfa_token", token}};
    }
    return app.issueSession(account);
}

// A mobile number: no "@", only digits and the usual separators, 8 to 15 digits. Its canonical
// form is "+" and the digits.
std::optional<std::string> phoneNumber(const std::string& typed)
{
    if (typed.find('@') != std::string::npos)
        return std::nullopt;
    std::string digits;
    for (const char ch : typed) {
        if (std::isdigit(static_cast<unsigned char>(ch)))
            digits += ch;
        else if (ch != '+' && ch != ' ' && ch != '-' && ch != '(' && ch != ')')
            return std::nullopt;
    }
    // Only digits count towards the limits. "(012) 345-6789" has 10 and becomes "+0123456789";
    // "555-0100" has 7, so it is no phone number and canonical() goes on to judge it as an e-mail
    // address.
    if (digits.size() < 8 || digits.size() > 15)
        return std::nullopt;
    return "+" + digits;
}

// The sign-up gate of a new identifier: scripted by the start of its local part ("waitlist…@",
// "invite…@", "closed…@"), else the gate set with /__dev/signup-gate. None: no gate in replies.
std::optional<std::string> gateFor(const App& app, const std::string& identifier)
{
    // rfind with position 0 tests the prefix only. A phone number starts with "+", so it matches
    // none of these words and takes the gate from the controls.
    for (const char* scripted : {"waitlist", "invite", "closed"})
        if (identifier.rfind(scripted, 0) == 0)
            return std::string(scripted);
    return app.controls.signupGate;
}

// Blanks at the ends and letter case don't matter. signup() and inviteCode() both decide through
// this function, so a code that one accepts passes the other too.
bool validInvite(std::string code)
{
    code = trimmed(code);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    return code == "ORIVEL-DEV";
}

// The canonical identifier of a typed one and where its codes go; false (with a 400 reply set)
// when it is neither an e-mail address nor, while phone sign-in is offered, a mobile number.
bool canonical(Ctx& c, const std::string& typed, std::string& id, std::string& channel)
{
    // The phone form is tried first, since an e-mail address can never match it. While phone
    // sign-in is off, a well-formed number gets its own message instead of the one about e-mail
    // addresses.
    if (const auto phone = phoneNumber(typed)) {
        if (!c.app.controls.whatsapp) {
            replyDetail(c.res, 400, "Sign-in with a mobile number isn't available yet. Use your email address.");
            return false;
        }
        id = *phone;
        channel = "whatsapp";
        return true;
    }
    id = normalise(typed);
    const auto at = id.find('@');
    // Something must stand on both sides of the first "@": "@b" fails with at = 0, and "a@" fails
    // with at + 1 = 2, its size. The domain needs no dot, so "a@b" passes.
    if (id.empty() || at == 0 || at == std::string::npos || at + 1 == id.size()) {
        replyDetail(c.res, 400, "Enter a valid email address");
        return false;
    }
    channel = "email";
    return true;
}

// Tells the client which step comes next, a password or a code. An unknown identifier gets the
// same "code" reply as a known account; whether it signs in or signs up is settled in verify().
void start(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    // The lock comes before canonical(), which reads the shared whatsapp control. The body is
    // parsed earlier, so a refused body never takes the mutex.
    std::lock_guard lock(c.app.mu);
    std::string id, channel;
    if (!canonical(c, textField(*body, "identifier"), id, channel))
        return;
    const auto it = c.app.accounts.find(id);
    // This return comes before the expiry flag is cleared, so a password-first account leaves
    // expired codes expired until sendCode() is called.
    if (it != c.app.accounts.end() && it->second.passwordFirst)
        return replyJson(c.res, 200, json::object{{"identifier", id}, {"masked", masked(id)}, {"method", "password"}});
    // Codes are not mailed anywhere: every account's code is printed at start, and new
    // identifiers take the demo code.
    c.app.controls.codesExpired = false;
    replyJson(c.res, 200,
              json::object{{"identifier", id}, {"masked", masked(id)}, {"method", "code"}, {"channel", channel}});
}

void sendCode(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    std::string id, channel;
    if (!canonical(c, textField(*body, "identifier"), id, channel))
        return;
    // The flag is one for the whole server: asking for a code for one identifier makes the codes
    // of all accounts usable again. The codes themselves don't change.
    c.app.controls.codesExpired = false;
    replyJson(c.res, 200, json::object{{"masked", masked(id)}, {"channel", channel}});
}

// Checks a one-time code. A known account goes on to signIn(), and an unknown identifier gets a
// sign-up token to finish with signup().
void verify(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string typed = textField(*body, "identifier");
    const std::string code = trimmed(textField(*body, "code"));
    std::lock_guard lock(c.app.mu);
    // Expiry is tested before the account lookup, so it covers known accounts and new identifiers
    // alike. mfa() doesn't look at this flag.
    if (c.app.controls.codesExpired)
        return replyDetail(c.res, 400, "That code has expired. Ask for a new one.");
    // Must build the same key as canonical() does, or an identifier accepted by start() would not
    // be found here.
    const std::string id = phoneNumber(typed).value_or(normalise(typed));
    const auto it = c.app.accounts.find(id);
    if (it == c.app.accounts.end()) {
        // A new identifier signs up; the demo account's code stands in for the mail it would get.
        if (id.empty() || code != c.app.creds.demoCode)
            return replyDetail(c.res, 400, "Invalid code");
        const std::string token = c.app.newId("su_", 32);
        // The token carries the identifier that was verified. signup() takes the address from here
        // and not from its own request, so the two can't differ.
        c.app.signupTokens[token] = id;
        json::object reply{{"new", true}, {"signup_token", token}};
        // An open gate is left out, as a back end may do.
        if (const auto gate = gateFor(c.app, id); gate && *gate != "open")
            reply["gate"] = *gate;
        return replyJson(c.res, 200, reply);
    }
    if (code != it->second.code)
        return replyDetail(c.res, 400, "Invalid code");
    // A 200 doesn't always mean signed in: for a two-step account the reply holds "mfa_required"
    // and a token instead of a session.
    replyJson(c.res, 200, signIn(c.app, it->second));
}

void login(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    // The identifier is normalised but the password is compared as sent, since blanks and letter
    // case count in it.
    const std::string id = normalise(textField(*body, "identifier"));
    const std::string password = textField(*body, "password");
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.accounts.find(id);
    // An account with an empty password has no password sign-in, so it is refused even when the
    // request sends an empty text. All the failures share one reply.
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
    // An account with the authenticator on answers with the app's current code.
    const bool valid =
        account != c.app.accounts.end() &&
        (account->second.totpEnabled ? totpCodeValid(account->second.totpSecret, code) : code == account->second.code);
    // A wrong code keeps the token, so the user can try again without starting over; only a
    // success uses it up.
    if (!valid)
        return replyDetail(c.res, 401, "Invalid code");
    // Erasing ends the use of `it`, but `account` points into another map and stays valid for the
    // next line.
    c.app.mfaTokens.erase(it);
    replyJson(c.res, 200, c.app.issueSession(account->second));
}

// Turns a sign-up token into an account and a session. The refusals and the closed-gate reply all
// leave the token in place, so the client can correct its input and send it again.
void signup(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string token = textField(*body, "signup_token");
    const std::string first = trimmed(textField(*body, "first_name"));
    const std::string invite = trimmed(textField(*body, "invite_code"));
    std::lock_guard lock(c.app.mu);
    const auto it = c.app.signupTokens.find(token);
    if (it == c.app.signupTokens.end())
        return replyDetail(c.res, 400, "Sign-up expired, start again");
    if (first.empty())
        return replyDetail(c.res, 400, "Enter your first name");
    // A missing invite code is no error here; the gate below decides whether one is needed.
    if (!invite.empty() && !validInvite(invite))
        return replyDetail(c.res, 400, "That invite code is not valid");
    // A valid invite code passes every gate.
    if (const auto gate = gateFor(c.app, it->second); invite.empty() && gate != std::optional<std::string>("open")) {
        // A gate of none also ends here, because an empty optional differs from "open"; the reply
        // then holds "created" alone.
        json::object reply{{"created", false}};
        if (gate)
            reply["gate"] = *gate;
        return replyJson(c.res, 200, reply);
    }
    Account account;
    account.userId = c.app.newId("u_", 12);
    account.email = it->second;
    account.firstName = first;
    account.lastName = trimmed(textField(*body, "last_name"));
    // The new account keeps the code that verified it, so later sign-ins take the same one.
    account.code = c.app.creds.demoCode;
    c.app.seedAccount(account);
    // Only after the last read through `it`: the e-mail was copied from this entry above.
    c.app.signupTokens.erase(it);
    // std::move is only a cast, so account.email is still whole when it serves as the key; the
    // move happens in the assignment after that. The session is issued from the stored account, as
    // the local one has been emptied.
    const Account& stored = c.app.accounts[account.email] = std::move(account);
    replyJson(c.res, 200, c.app.issueSession(stored));
}

void waitlist(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    // The sign-up token stays valid: an invite code may still come.
    if (!c.app.signupTokens.count(textField(*body, "signup_token")))
        return replyDetail(c.res, 400, "Sign-up expired, start again");
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// Only checks the code, for a form that wants an early answer: nothing is stored or used up, and
// signup() checks again. It takes no lock because it touches no shared state. Both outcomes answer
// 200, so clients must read "valid".
void inviteCode(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    if (validInvite(textField(*body, "code")))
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
    // Tested before the token is touched, so the same refresh token works again once the control
    // is off.
    if (c.app.controls.refuseRefresh)
        return replyDetail(c.res, 401, "Refresh refused");
    const auto it = c.app.refreshTokens.find(token);
    if (it == c.app.refreshTokens.end())
        return replyDetail(c.res, 401, "Invalid refresh token");
    // Looked up by user id, as the accounts map is keyed by e-mail.
    const Account* account = c.app.accountByUser(it->second.userId);
    if (!account)
        return replyDetail(c.res, 401, "Invalid refresh token");
    // Rotation: the old refresh token stops working; the old access token lives out its time.
    const RefreshToken old = it->second;
    // `old` had to be a copy, since this destroys the entry it came from and its session details
    // are needed below.
    c.app.refreshTokens.erase(it);
    const json::object session = c.app.issueSession(*account);
    // issueSession() files the new token as a session of its own. Writing the old id, device and
    // address into that entry makes it continue the same session; without this each refresh would
    // look like a new sign-in.
    RefreshToken& renewed = c.app.refreshTokens.at(std::string(session.at("refresh_token").get_string()));
    renewed.sessionId = old.sessionId;
    renewed.device = old.device;
    renewed.ip = old.ip;
    replyJson(
        c.res, 200,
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
        // The access token goes first, because its name is read from the refresh entry that the
        // next line destroys. An unknown refresh token still answers 200, so a repeated logout
        // does no harm.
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
    r.add("POST", "/api/auth/waitlist", waitlist);
    r.add("POST", "/api/auth/invite-code", inviteCode);
    r.add("GET", "/api/auth/methods", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        json::array methods{"email", "password"};
        if (c.app.controls.whatsapp)
            methods.emplace_back("phone");
        replyJson(c.res, 200, json::object{{"methods", methods}, {"whatsapp", c.app.controls.whatsapp}});
    });
    r.add("POST", "/api/auth/refresh", refresh);
    r.add("POST", "/api/auth/logout", logout);
}

// Test controls that write the fields of App::controls which the sign-in handlers read, so a
// change takes effect from the next request.
void addAuthDevRoutes(Router& r)
{
    // {gate}: the gate of new identifiers ("open", "waitlist", "invite", any other text); null
    // leaves the gate out of the replies.
    r.add("POST", "/__dev/signup-gate", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const auto* gate = body->if_contains("gate");
        // A missing key is refused while null is accepted, so a request that forgot "gate" can't
        // remove the gate by accident.
        if (!gate || !(gate->is_null() || gate->is_string()))
            return replyDetail(c.res, 400, "\"gate\" must be a text or null");
        std::lock_guard lock(c.app.mu);
        c.app.controls.signupGate =
            gate->is_null() ? std::nullopt : std::optional<std::string>(std::string(gate->get_string()));
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
    r.add("POST", "/__dev/auth-methods", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const auto* whatsapp = body->if_contains("whatsapp");
        if (!whatsapp || !whatsapp->is_bool())
            return replyDetail(c.res, 400, "\"whatsapp\" must be true or false");
        std::lock_guard lock(c.app.mu);
        c.app.controls.whatsapp = whatsapp->get_bool();
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
    r.add("POST", "/__dev/expire-codes", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        // Lasts until start() offers a code or sendCode() runs; either one clears it.
        c.app.controls.codesExpired = true;
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
}

}  // namespace devserver
