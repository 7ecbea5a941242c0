// The signed-in user's own records: the account (/api/me), the settings document with its
// catalogue, and the phone number with its verification.
#include "http_util.h"
#include "router.h"

#include <cctype>

namespace devserver {

namespace {

json::object meJson(const Account& a)
{
    json::array providers;
    for (const auto& p : a.modelKeyProviders)
        providers.emplace_back(p);
    return json::object{{"id", a.userId},
                        {"email", a.email},
                        {"first_name", a.firstName},
                        {"last_name", a.lastName},
                        {"features_hidden", a.featuresHidden},
                        {"languages", a.languages},
                        {"tz", a.tz ? json::value(*a.tz) : json::value(nullptr)},
                        {"display_name", a.displayName.empty() ? json::value(nullptr) : json::value(a.displayName)},
                        {"username", a.username.empty() ? json::value(nullptr) : json::value(a.username)},
                        {"avatar", a.avatar ? json::value(*a.avatar) : json::value(nullptr)},
                        {"avatar_url", nullptr},
                        {"plan", "free"},
                        {"created_at", a.createdAt.empty() ? json::value(nullptr) : json::value(a.createdAt)},
                        {"has_password", !a.password.empty()},
                        {"totp_enabled", a.totpEnabled},
                        {"zapier_connected", a.zapierConnected},
                        {"byok_providers", providers}};
}

// PATCH /api/me/profile: "tz" (text, or null to forget it), "first_name" (not empty), "last_name",
// "display_name" (any text, at most 60 characters; empty forgets it) and "username" (letters,
// digits, "." and "_", at most 30; empty forgets it; another account's is refused with 409).
// Everything is checked before anything changes; other keys are ignored.
void patchProfile(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    std::optional<std::optional<std::string>> tz;
    std::optional<std::string> first, last;
    if (const auto* v = body->if_contains("tz")) {
        if (v->is_null())
            tz.emplace(std::nullopt);
        else if (v->is_string() && !trimmed(std::string(v->get_string())).empty())
            tz.emplace(trimmed(std::string(v->get_string())));
        else
            return replyDetail(c.res, 422, "\"tz\" must be a time-zone name or null");
    }
    if (const auto* v = body->if_contains("first_name")) {
        if (!v->is_string() || trimmed(std::string(v->get_string())).empty())
            return replyDetail(c.res, 422, "\"first_name\" must be a non-empty text");
        first = trimmed(std::string(v->get_string()));
    }
    if (const auto* v = body->if_contains("last_name")) {
        if (!v->is_string())
            return replyDetail(c.res, 422, "\"last_name\" must be a text");
        last = trimmed(std::string(v->get_string()));
    }
    std::optional<std::string> displayName, username;
    if (const auto* v = body->if_contains("display_name")) {
        if (!v->is_string() || v->get_string().size() > 240)
            return replyDetail(c.res, 422, "\"display_name\" must be a text of at most 60 characters");
        displayName = trimmed(std::string(v->get_string()));
    }
    if (const auto* v = body->if_contains("username")) {
        if (!v->is_string())
            return replyDetail(c.res, 422, "\"username\" must be a text");
        username = trimmed(std::string(v->get_string()));
        if (username->size() > 30)
            return replyDetail(c.res, 422, "A username has at most 30 characters");
        for (const char ch : *username)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_')
                return replyDetail(c.res, 422, "A username holds only letters, numbers, . and _");
    }
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (username && !username->empty())
        for (const auto& [key, other] : c.app.accounts)
            if (&other != a && other.username == *username)
                return replyDetail(c.res, 409, "That username is taken");
    if (displayName)
        a->displayName = *displayName;
    if (username)
        a->username = *username;
    if (tz)
        a->tz = *tz;
    if (first)
        a->firstName = *first;
    if (last)
        a->lastName = *last;
    replyJson(c.res, 200, meJson(*a));
}

// The picture format the bytes themselves show (PNG, JPEG, GIF or WebP), or empty: the name and
// the declared type of an upload say nothing about what it holds.
std::string pictureType(std::string_view bytes)
{
    const auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
    };
    if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8)))
        return "image/png";
    if (starts("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a"))
        return "image/gif";
    if (starts("RIFF") && starts("WEBP", 8))
        return "image/webp";
    return {};
}

// POST /api/me/avatar: one picture as the multipart field "file" (an "image/..." part of at most
// 5 MB whose bytes are a PNG, JPEG, GIF or WebP); the account record then carries it as a "data:"
// address of the type its bytes show.
void uploadAvatar(Ctx& c)
{
    const auto it = c.req.files.find("file");
    if (it == c.req.files.end())
        return replyDetail(c.res, 400, "Send the picture as the multipart field \"file\"");
    const auto& part = it->second;
    if (part.content_type.rfind("image/", 0) != 0)
        return replyDetail(c.res, 415, "The photo must be an image");
    if (part.content.size() > kAvatarCapBytes)
        return replyDetail(c.res, 413, "The photo is larger than 5 MB");
    const std::string type = pictureType(part.content);
    if (type.empty())
        return replyDetail(c.res, 415, "That file is not a picture: use a PNG, JPEG, GIF or WebP image");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    a->avatar = "data:" + type + ";base64," + base64(part.content);
    replyJson(c.res, 200, meJson(*a));
}

void removeAvatar(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    a->avatar.reset();
    replyJson(c.res, 200, meJson(*a));
}

// Objects merge key by key, at every depth; any other value (null included) replaces.
void deepMerge(json::object& into, const json::object& patch)
{
    for (const auto& kv : patch) {
        auto* existing = into.if_contains(kv.key());
        if (existing && existing->is_object() && kv.value().is_object())
            deepMerge(existing->get_object(), kv.value().get_object());
        else
            into[kv.key()] = kv.value();
    }
}

// The stored document's keys, in a fixed order; keys a test control left out stay out.
json::object settingsReply(const json::object& doc, bool withCatalogue)
{
    json::object out;
    for (const char* key : {"settings", "catalogue", "locked"}) {
        if (!withCatalogue && std::string_view(key) == "catalogue")
            continue;
        if (const auto* v = doc.if_contains(key))
            out[key] = *v;
    }
    return out;
}

void getSettings(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c))
        replyJson(c.res, 200, settingsReply(a->settingsDoc, true));
}

void patchSettings(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422, false);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // The parental controls belong to a linked parent (PATCH me/family/{id}); the account they
    // govern never writes them, and nothing else in the request is taken either.
    if (body->contains("parental"))
        return replyDetail(c.res, 403, "Parental controls are set by your linked parent");
    json::value& settings = a->settingsDoc["settings"];
    if (!settings.is_object())
        settings = json::object{};
    deepMerge(settings.get_object(), *body);
    replyJson(c.res, 200, settingsReply(a->settingsDoc, false));
}

json::object phoneJson(const Phone& p)
{
    return json::object{{"phone", p.number ? json::value(*p.number) : json::value(nullptr)},
                        {"verified", p.verified},
                        {"whatsapp_enabled", p.whatsappEnabled}};
}

void getPhone(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c))
        replyJson(c.res, 200, phoneJson(a->phone));
}

// Stores the number unverified; the "sent" code is always kPhoneCode.
void setPhone(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* v = body->if_contains("phone");
    const std::string phone = v && v->is_string() ? trimmed(std::string(v->get_string())) : std::string();
    if (phone.empty())
        return replyDetail(c.res, 422, "\"phone\" must be a phone number");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    a->phone = Phone{phone, false, false};
    replyJson(c.res, 200,
              json::object{{"phone", phone}, {"verified", false}, {"sent", true}, {"expires_in_minutes", 10}});
}

void verifyPhone(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    std::string code;
    if (const auto* v = body->if_contains("code")) {
        if (v->is_string())
            code = trimmed(std::string(v->get_string()));
        else if (const auto n = wholeNumber(*v))
            code = std::to_string(*n);
    }
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!a->phone.number)
        return replyDetail(c.res, 400, "Add a phone number first");
    if (code != kPhoneCode)
        return replyDetail(c.res, 400, "Invalid code");
    a->phone.verified = true;
    replyJson(c.res, 200, phoneJson(a->phone));
}

void removePhone(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (Account* a = signedInAccount(c)) {
        a->phone = Phone{};
        replyJson(c.res, 200, json::object{});
    }
}

}  // namespace

void addAccountRoutes(Router& r)
{
    r.add("GET", "/api/me", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c))
            replyJson(c.res, 200, meJson(*a));
    });
    r.add("PATCH", "/api/me/profile", patchProfile);
    r.add("POST", "/api/me/avatar", uploadAvatar);
    r.add("DELETE", "/api/me/avatar", removeAvatar);
    r.add("GET", "/api/settings", getSettings);
    r.add("PATCH", "/api/settings", patchSettings);
    r.add("GET", "/api/me/phone", getPhone);
    r.add("POST", "/api/me/phone", setPhone);
    r.add("DELETE", "/api/me/phone", removePhone);
    r.add("POST", "/api/me/phone/verify", verifyPhone);
}

}  // namespace devserver
