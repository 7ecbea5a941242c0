// The account's own security and family records: model keys (/api/me/keys), the two-step e-mail
// change, deleting the account, the password, the authenticator app (/api/me/mfa/totp), the
// sessions, the trusted contact and the family links with a parent's controls on a teen.
// Request bodies that carry a key, a password or a code never reach the request log.
#include "http_util.h"
#include "router.h"
#include "totp.h"

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

const char* const kKnownProviders[] = {"openai", "anthropic", "google"};

bool looksLikeEmail(const std::string& s)
{
    const auto at = s.find('@');
    return at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos && s.back() != '.' &&
           s.find(' ') == std::string::npos;
}

// At least 8 characters, with letters and with digits or symbols.
bool strongPassword(const std::string& p)
{
    // Spaces add to the length but count as neither kind: "abcdefg1" passes, while "abcd efgh" has
    // no digit or symbol and fails.
    bool letter = false, other = false;
    for (const char ch : p) {
        if (std::isalpha(static_cast<unsigned char>(ch)))
            letter = true;
        else if (!std::isspace(static_cast<unsigned char>(ch)))
            other = true;
    }
    return p.size() >= 8 && letter && other;
}

// Prefers the chosen display name, then first and last name, then the address. Trimming removes
// the joining space when one of the two names is empty.
std::string shownName(const Account& a)
{
    if (!a.displayName.empty())
        return a.displayName;
    const std::string full = trimmed(a.firstName + " " + a.lastName);
    return full.empty() ? a.email : full;
}

// Ends every session of the user, or only the one with that id; true when one ended.
bool endSessions(App& app, const std::string& userId, const std::string& sessionId = {})
{
    bool ended = false;
    for (auto it = app.refreshTokens.begin(); it != app.refreshTokens.end();) {
        if (it->second.userId == userId && (sessionId.empty() || it->second.sessionId == sessionId)) {
            // The access token goes first, because its value is read from the entry that the next
            // line removes.
            app.accessTokens.erase(it->second.access);
            it = app.refreshTokens.erase(it);
            ended = true;
        } else {
            ++it;
        }
    }
    // Access tokens of refreshed sessions (their refresh token already rotated) end with them.
    if (sessionId.empty())
        for (auto it = app.accessTokens.begin(); it != app.accessTokens.end();)
            it = it->second.userId == userId ? app.accessTokens.erase(it) : std::next(it);
    return ended;
}

// ---- model keys

void addKey(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string provider = textField(*body, "provider");
    const std::string key = trimmed(textField(*body, "key"));
    if (std::find(std::begin(kKnownProviders), std::end(kKnownProviders), provider) == std::end(kKnownProviders))
        return replyDetail(c.res, 422, "Unknown provider");
    if (key.size() < 8)
        return replyDetail(c.res, 422, "That key does not look right");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // Only the provider is recorded; the key itself is checked for length and then dropped. Adding
    // a provider twice leaves one entry, which is what lets removeKey erase a single match.
    if (std::find(a->modelKeyProviders.begin(), a->modelKeyProviders.end(), provider) == a->modelKeyProviders.end())
        a->modelKeyProviders.push_back(provider);
    replyJson(c.res, 200, json::object{{"ok", true}});
}

void removeKey(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    auto& list = a->modelKeyProviders;
    const auto it = std::find(list.begin(), list.end(), c.params[0]);
    if (it == list.end())
        return replyDetail(c.res, 404, "No key stored for that provider");
    list.erase(it);
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// ---- family links: who is who, and the lock a linked parent puts on a teen

// Whether the account is the invited side of the link: by address while the invitation waits,
// by account once it was accepted.
bool isInvitee(const FamilyLink& link, const Account& a)
{
    // The invited account's id is unknown until accept() stores it. From then on the id decides,
    // so the link holds when that account changes its address.
    return link.linked ? link.inviteeUserId == a.userId : link.inviteeEmail == a.email;
}

// True for both sides of a link, and also while the invitation is still waiting.
bool involves(const FamilyLink& link, const Account& a)
{
    return link.inviterUserId == a.userId || isInvitee(link, a);
}

// The account under a linked parent's controls, and the parent (either may be gone).
const std::string& teenOf(const FamilyLink& link)
{
    // link.role says what the invited side is. With "teen" the inviter is the parent; with
    // "parent" the inviter is the teen. For a teen who has not accepted yet the id is still unset.
    return link.role == "teen" ? link.inviteeUserId : link.inviterUserId;
}

// Locks a teen's settings with the controls of a parent still linked to them, or lifts the lock
// (and the parent-owned "parental" part) when no such link is left.
void refreshLock(App& app, const std::string& teenUserId)
{
    // The caller holds mu. It is called after each change to a link or its controls, because the
    // teen's settings hold a copy of the controls and not a reference to the link.
    Account* teen = teenUserId.empty() ? nullptr : app.accountByUser(teenUserId);
    if (!teen)
        return;
    const FamilyLink* parent = nullptr;
    for (const auto& link : app.familyLinks)
        if (link.linked && teenOf(link) == teenUserId) {
            // With several linked parents the first link in the list supplies the controls.
            parent = &link;
            break;
        }
    auto& doc = teen->settingsDoc;
    // Anything other than an object is replaced, since as_object() below fails on another kind of
    // value.
    if (!doc["settings"].is_object())
        doc["settings"] = json::object{};
    doc["locked"] = parent != nullptr;
    if (parent)
        doc["settings"].as_object()["parental"] = parent->controls;
    else
        doc["settings"].as_object().erase("parental");
}

// Removes the links that match and lifts the lock of every teen a removed link controlled.
template <typename Match>
void dropLinks(App& app, Match match)
{
    // The teens are noted before the links go, because their ids are stored in the links. Waiting
    // invitations are left out, as they lock nobody.
    std::vector<std::string> teens;
    auto& links = app.familyLinks;
    for (const auto& link : links)
        if (match(link) && link.linked)
            teens.push_back(teenOf(link));
    // match runs a second time here, so it must give the same answer for a link both times and
    // must not refer to data inside the list.
    links.erase(std::remove_if(links.begin(), links.end(), match), links.end());
    // Done after the removal, so that a dropped link no longer counts. A teen with another linked
    // parent stays locked, now with that parent's controls.
    for (const auto& teen : teens)
        refreshLock(app, teen);
}

// ---- e-mail change

void startEmailChange(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string email = lower(trimmed(textField(*body, "email")));
    if (!looksLikeEmail(email))
        return replyDetail(c.res, 422, "Enter a valid email address");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (email == a->email)
        return replyDetail(c.res, 400, "That is already your email");
    // Accounts are keyed by address, so this lookup finds any other account that uses it. The
    // address was put in lower case above to match.
    if (c.app.accounts.count(email))
        return replyDetail(c.res, 409, "That email is already in use");
    // The account keeps its old address until the code is verified. A new request replaces the
    // pending address, and a code for the earlier one is then refused.
    a->pendingEmail = email;
    replyJson(c.res, 200, json::object{{"sent", true}});
}

void verifyEmailChange(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string email = lower(trimmed(textField(*body, "email")));
    const std::string code = trimmed(textField(*body, "code"));
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // The address must be the one last asked for; this also refuses a code when no change was
    // started.
    if (a->pendingEmail.empty() || a->pendingEmail != email)
        return replyDetail(c.res, 400, "Ask for a code for this address first");
    if (code != kEmailChangeCode)
        return replyDetail(c.res, 400, "Invalid code");
    // Checked again because another account may have taken the address since the change was
    // started; without this the move below would overwrite that account.
    if (c.app.accounts.count(email))
        return replyDetail(c.res, 409, "That email is already in use");
    // Accounts are kept by address: the record moves to its new key.
    Account moved = std::move(*a);
    // This destroys the entry that a points to, so from here on only moved may be used. It still
    // carries the old address, which is the key to erase.
    c.app.accounts.erase(moved.email);
    // Family links follow the account by its id; invitations it sent show the new address.
    for (auto& link : c.app.familyLinks)
        if (link.inviterUserId == moved.userId)
            link.inviterEmail = email;
    moved.email = email;
    moved.pendingEmail.clear();
    // The user id stays the same, so sessions, which refer to the account by that id, go on
    // working.
    c.app.accounts[email] = std::move(moved);
    replyJson(c.res, 200, json::object{{"email", email}});
}

void deleteAccount(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // The order matters: sessions and links are found through the account, so the record itself
    // goes last. The address is copied so that the key does not live in the entry being erased.
    const std::string email = a->email;
    endSessions(c.app, a->userId);
    // Its family links go, and a teen it controlled is unlocked.
    dropLinks(c.app, [&](const FamilyLink& l) { return involves(l, *a); });
    c.app.accounts.erase(email);
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// ---- password

void setPassword(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string next = textField(*body, "new_password");
    const std::string current = textField(*body, "current_password");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // An empty password means that none is set, so the first one can be chosen without giving a
    // current one.
    if (!a->password.empty() && current != a->password)
        return replyDetail(c.res, 403, "Current password is wrong");
    // Comes after the check of the current password, so a wrong current password gives 403 even
    // when the new one is too weak.
    if (!strongPassword(next))
        return replyDetail(c.res, 422, "Use at least 8 characters, letters plus numbers or symbols");
    a->password = next;
    replyJson(c.res, 200, json::object{{"ok", true}});
}

void removePassword(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string current = textField(*body, "current_password");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (a->password.empty())
        return replyDetail(c.res, 400, "No password is set");
    if (current != a->password)
        return replyDetail(c.res, 403, "Current password is wrong");
    // Empty is the "no password" state that setPassword tests for.
    a->password.clear();
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// ---- authenticator app

void totpSetup(Ctx& c)
{
    // First of two steps: it stores a fresh secret but leaves the feature off until totpEnable has
    // seen a matching code. Calling it again before that replaces the secret, and codes from the
    // earlier one stop matching.
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (a->totpEnabled)
        return replyDetail(c.res, 400, "The authenticator app is already on");
    // 20 bytes are 160 bits, which base32 writes as exactly 32 characters of 5 bits each, with no
    // padding to escape in the address below.
    std::string bytes(20, char(0));
    std::uniform_int_distribution<int> pick(0, 255);
    // The generator is shared by the whole server, so it may be used only while mu is held.
    for (char& b : bytes)
        b = char(pick(c.app.rng));
    a->totpSecret = base32Encode(bytes);
    // The form authenticator apps read from a QR code. The spaces in the label and the issuer are
    // written as %20 because this is a URI.
    const std::string uri = "otpauth://totp/Orivel%20AI:" + a->email + "?secret=" + a->totpSecret +
                            "&issuer=Orivel%20AI&algorithm=SHA1&digits=6&period=30";
    replyJson(c.res, 200, json::object{{"secret", a->totpSecret}, {"otpauth_uri", uri}});
}

void totpEnable(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string code = trimmed(textField(*body, "code"));
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // There is no secret before the set-up and none after totpDisable, so both cases are sent back
    // to the first step.
    if (a->totpSecret.empty())
        return replyDetail(c.res, 400, "Start the set-up again");
    // A matching code shows that the app has stored the secret; turning the feature on without it
    // could leave the user with an app that gives no usable codes.
    if (!totpCodeValid(a->totpSecret, code))
        return replyDetail(c.res, 400, "That code is not right. Check the app and try again.");
    a->totpEnabled = true;
    replyJson(c.res, 200, json::object{{"ok", true}});
}

void totpDisable(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string code = trimmed(textField(*body, "code"));
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!a->totpEnabled)
        return replyDetail(c.res, 400, "The authenticator app is not on");
    if (!totpCodeValid(a->totpSecret, code))
        return replyDetail(c.res, 400, "That code is not right. Check the app and try again.");
    a->totpEnabled = false;
    // Clearing the secret as well means that switching on again needs a new set-up, with a new
    // secret in the app.
    a->totpSecret.clear();
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// ---- sessions

void listSessions(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    // The account is not used further; the call is here for its 401 reply when the account is
    // gone.
    if (!signedInAccount(c))
        return;
    json::array list;
    // Each refresh token stands for one session. The row carries the session id, which endSession
    // takes, and not the token that is the key of the map.
    for (const auto& [token, session] : c.app.refreshTokens) {
        if (session.userId != c.userId)
            continue;
        json::object row{{"id", session.sessionId}, {"device", session.device}, {"last_used_at", session.lastUsedAt}};
        if (!session.ip.empty())
            row["ip"] = session.ip;
        list.push_back(std::move(row));
    }
    replyJson(c.res, 200, list);
}

void endSession(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (!signedInAccount(c))
        return;
    // The route matches only a non-empty segment, which matters because endSessions reads an empty
    // id as "all sessions". An id that belongs to another user matches nothing and gives the same
    // 404 as an unknown one.
    if (!endSessions(c.app, c.userId, c.params[0]))
        return replyDetail(c.res, 404, "No such session");
    replyJson(c.res, 200, json::object{{"ok", true}});
}

void endAllSessions(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    if (!signedInAccount(c))
        return;
    // The session that sends this request ends too. The result is ignored, since having nothing to
    // end is no error here.
    endSessions(c.app, c.userId);
    replyJson(c.res, 200, json::object{{"ok", true}});
}

// ---- trusted contact

json::value optionalText(const json::object& body, const char* key)
{
    const auto* v = body.if_contains(key);
    // Missing, not a string and blank all become JSON null, so the caller has just one "not given"
    // case to test.
    if (!v || !v->is_string() || trimmed(std::string(v->get_string())).empty())
        return nullptr;
    return json::value(trimmed(std::string(v->get_string())));
}

void putTrustedContact(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string name = trimmed(textField(*body, "name"));
    const json::value email = optionalText(*body, "email");
    const json::value phone = optionalText(*body, "phone");
    const auto* over18 = body->if_contains("over_18");
    if (name.empty())
        return replyDetail(c.res, 422, "Enter your contact's name");
    if (email.is_null() && phone.is_null())
        return replyDetail(c.res, 422, "Add an email address or a phone number");
    if (email.is_string() && !looksLikeEmail(std::string(email.get_string())))
        return replyDetail(c.res, 422, "Enter a valid email address");
    // Only a literal true passes; a missing value, null or the text "true" is refused.
    if (!over18 || !over18->is_bool() || !over18->get_bool())
        return replyDetail(c.res, 422, "Your trusted contact must be 18 or older");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // The contact is replaced as a whole, so a field left out of the request does not keep its old
    // value. An email or phone not given is stored as null.
    a->trustedContact = json::object{{"name", name},
                                     {"relationship", trimmed(textField(*body, "relationship"))},
                                     {"email", email},
                                     {"phone", phone}};
    replyJson(c.res, 200, json::object{{"contact", *a->trustedContact}});
}

// ---- family links

json::object memberJson(const FamilyLink& link, const std::string& name, const std::string& email,
                        const std::string& role, bool withControls)
{
    // name, email and role describe the member being shown, which is not always the invited side,
    // so role can differ from link.role.
    json::object m{{"id", link.id},
                   {"name", name},
                   {"email", email},
                   {"role", role},
                   {"status", link.linked ? "linked" : "invited"}};
    if (withControls)
        m["controls"] = link.controls;
    return m;
}

void getFamily(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array members, invitations;
    for (const auto& link : c.app.familyLinks) {
        // An invitation the user has sent is listed among the members with status "invited"; one
        // they received goes to the invitations until it is accepted.
        if (link.inviterUserId == a->userId) {
            // A linked member shows as their account reads now.
            const Account* other = link.linked ? c.app.accountByUser(link.inviteeUserId) : nullptr;
            members.push_back(memberJson(link, link.inviteeName, other ? other->email : link.inviteeEmail, link.role,
                                         link.role == "teen"));
        } else if (isInvitee(link, *a)) {
            // The role is turned round for the invited side. On a link with role "teen" the
            // inviter sees a teen with controls, and the teen sees a parent without them.
            const std::string inviterRole = link.role == "teen" ? "parent" : "teen";
            const Account* inviter = c.app.accountByUser(link.inviterUserId);
            // The inviter's account may no longer be found; the name and address saved in the link
            // are shown then.
            if (link.linked)
                members.push_back(memberJson(link, inviter ? shownName(*inviter) : link.inviterName,
                                             inviter ? inviter->email : link.inviterEmail, inviterRole,
                                             inviterRole == "teen"));
            else
                invitations.push_back(json::object{{"id", link.id},
                                                   {"from_name", link.inviterName},
                                                   {"from_email", link.inviterEmail},
                                                   {"role", link.role}});
        }
    }
    replyJson(c.res, 200, json::object{{"members", members}, {"invitations", invitations}});
}

void invite(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string email = lower(trimmed(textField(*body, "email")));
    const std::string name = trimmed(textField(*body, "name"));
    const std::string role = textField(*body, "role");
    if (!looksLikeEmail(email))
        return replyDetail(c.res, 422, "Enter their email address");
    if (role != "teen" && role != "parent")
        return replyDetail(c.res, 422, "\"role\" must be \"teen\" or \"parent\"");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (email == a->email)
        return replyDetail(c.res, 400, "You cannot invite yourself");
    // The address need not belong to an account yet. In that case invitedUser stays empty, and the
    // comparisons by id below must be skipped so that two unset ids do not count as equal.
    const auto it = c.app.accounts.find(email);
    const std::string invitedUser = it == c.app.accounts.end() ? std::string() : it->second.userId;
    for (const auto& link : c.app.familyLinks) {
        const bool fromHere =
            link.inviterUserId == a->userId &&
            (link.inviteeEmail == email || (!invitedUser.empty() && link.inviteeUserId == invitedUser));
        // Covers the other direction: the person being invited has already invited this user or is
        // linked with them.
        const bool toHere = isInvitee(link, *a) && !invitedUser.empty() && link.inviterUserId == invitedUser;
        if (fromHere || toHere)
            return replyDetail(c.res, 409, "You are already linked with that account");
    }
    // The link starts as a waiting invitation; accept() fills in the invited account's id and
    // marks it linked.
    FamilyLink link;
    link.id = c.app.newId("fam_", 12);
    link.inviterUserId = a->userId;
    link.inviterName = shownName(*a);
    link.inviterEmail = a->email;
    link.inviteeEmail = email;
    link.inviteeName = name;
    link.role = role;
    c.app.familyLinks.push_back(std::move(link));
    // Only a known account is told by e-mail here; others see it after signing up.
    replyJson(c.res, 200, json::object{{"emailed", !invitedUser.empty()}});
}

// Gives null both for an unknown id and for a link of other people, so callers answer the two
// alike. The pointer leads into app.familyLinks and must not be used after links are added or
// removed.
FamilyLink* linkFor(App& app, const Account& a, const std::string& id)
{
    for (auto& link : app.familyLinks)
        if (link.id == id && involves(link, a))
            return &link;
    return nullptr;
}

void accept(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    FamilyLink* link = linkFor(c.app, *a, c.params[0]);
    // The inviter also gets the link from linkFor; the address comparison is what keeps them from
    // accepting their own invitation.
    if (!link || link->linked || link->inviteeEmail != a->email)
        return replyDetail(c.res, 404, "No such invitation");
    link->linked = true;
    // Both fields must be set before refreshLock below: it counts only linked entries, and teenOf
    // reads this id when the invited side is the teen.
    link->inviteeUserId = a->userId;
    // A name given by the inviter is kept; only an empty one is filled from the account.
    if (link->inviteeName.empty())
        link->inviteeName = shownName(*a);
    refreshLock(c.app, teenOf(*link));
    replyJson(c.res, 200, json::object{{"ok", true}});
}

void removeLink(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    FamilyLink* link = linkFor(c.app, *a, c.params[0]);
    // Either side can remove a link, and a waiting invitation is withdrawn or declined by the same
    // call.
    if (!link)
        return replyDetail(c.res, 404, "No such family member");
    // Copied because dropLinks shifts and erases entries while it still calls the comparison, so
    // link->id could change under it.
    const std::string id = link->id;
    dropLinks(c.app, [&](const FamilyLink& l) { return l.id == id; });
    replyJson(c.res, 200, json::object{{"ok", true}});
}

void patchControls(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    // The whole body is checked before anything is stored, so one bad entry leaves all the
    // controls as they were.
    for (const auto& [key, value] : *body) {
        if (key == "quiet_hours") {
            if (!value.is_string() && !value.is_null())
                return replyDetail(c.res, 422, "\"quiet_hours\" must be a text");
        } else if (key == "reduce_sensitive" || key == "voice" || key == "image_search" || key == "memory") {
            if (!value.is_bool())
                return replyDetail(c.res, 422, "\"" + std::string(key) + "\" must be true or false");
        } else {
            return replyDetail(c.res, 422, "Unknown control \"" + std::string(key) + "\"");
        }
    }
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    FamilyLink* link = linkFor(c.app, *a, c.params[0]);
    // Only the parent side of a link sets controls.
    const bool parent = link && link->linked && teenOf(*link) != a->userId;
    if (!parent)
        return replyDetail(c.res, 403, "Only a linked parent can change these controls");
    // Only the controls named in the body change; the others keep their values. The check above
    // left quiet_hours as text or null, so reading it as a string after the null test cannot fail.
    for (const auto& [key, value] : *body) {
        // Quiet hours cleared are stored as null, so that the reply tells the client they are off.
        if (key == "quiet_hours" && (value.is_null() || trimmed(std::string(value.get_string())).empty()))
            link->controls["quiet_hours"] = nullptr;
        else
            link->controls[key] = value;
    }
    // Copies the new controls into the teen's settings; without this they would exist in the link
    // alone.
    refreshLock(c.app, teenOf(*link));
    replyJson(c.res, 200, json::object{{"controls", link->controls}});
}

}  // namespace

bool isSecurityPath(const std::string& rawPath)
{
    // rfind with position 0 tests for a prefix, so "/api/me/keys/openai" matches as well, while
    // the password path must match exactly.
    return rawPath.rfind("/api/me/keys", 0) == 0 || rawPath == "/api/me/password" ||
           rawPath.rfind("/api/me/mfa/", 0) == 0;
}

void addSecurityRoutes(Router& r)
{
    r.add("POST", "/api/me/keys", addKey);
    r.add("DELETE", "/api/me/keys/{}", removeKey);
    r.add("POST", "/api/me/email/change", startEmailChange);
    r.add("POST", "/api/me/email/verify", verifyEmailChange);
    r.add("DELETE", "/api/me", deleteAccount);
    r.add("POST", "/api/me/password", setPassword);
    r.add("DELETE", "/api/me/password", removePassword);
    r.add("POST", "/api/me/mfa/totp/setup", totpSetup);
    r.add("POST", "/api/me/mfa/totp/enable", totpEnable);
    r.add("DELETE", "/api/me/mfa/totp", totpDisable);
    r.add("GET", "/api/me/sessions", listSessions);
    r.add("DELETE", "/api/me/sessions", endAllSessions);
    r.add("DELETE", "/api/me/sessions/{}", endSession);
    // Replies with a null contact, not a 404, when none has been saved.
    r.add("GET", "/api/me/trusted-contact", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c))
            replyJson(
                c.res, 200,
                json::object{{"contact", a->trustedContact ? json::value(*a->trustedContact) : json::value(nullptr)}});
    });
    r.add("PUT", "/api/me/trusted-contact", putTrustedContact);
    r.add("DELETE", "/api/me/trusted-contact", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        if (Account* a = signedInAccount(c)) {
            a->trustedContact.reset();
            replyJson(c.res, 200, json::object{{"ok", true}});
        }
    });
    r.add("GET", "/api/me/family", getFamily);
    r.add("POST", "/api/me/family", invite);
    r.add("POST", "/api/me/family/{}/accept", accept);
    r.add("DELETE", "/api/me/family/{}", removeLink);
    r.add("PATCH", "/api/me/family/{}", patchControls);
}

void addSecurityDevRoutes(Router& dev)
{
    // {identifier?, device, ip?}: another signed-in session of the account, as a second device
    // makes; gives its tokens.
    dev.add("POST", "/__dev/add-session", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, *body);
        if (!a)
            return;
        json::object session = c.app.issueSession(*a);
        // A reference, so that the device and address set below land in the stored session and
        // show up in listSessions.
        RefreshToken& stored = c.app.refreshTokens.at(std::string(session.at("refresh_token").get_string()));
        stored.device = textField(*body, "device");
        stored.ip = textField(*body, "ip");
        session["session_id"] = stored.sessionId;
        replyJson(c.res, 200, session);
    });
    // {identifier?, model_keys?: [provider ids], created_at?, password?: text or null}: account
    // facts that have no endpoint of their own to set them.
    dev.add("POST", "/__dev/account-facts", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, *body);
        if (!a)
            return;
        // The given list replaces the stored one, and an empty list removes all providers. Names
        // are not compared with kKnownProviders here.
        if (const auto* keys = body->if_contains("model_keys"); keys && keys->is_array()) {
            a->modelKeyProviders.clear();
            for (const auto& k : keys->get_array())
                if (k.is_string())
                    a->modelKeyProviders.emplace_back(k.get_string());
        }
        if (const auto* created = body->if_contains("created_at"); created && created->is_string())
            a->createdAt = std::string(created->get_string());
        // Leaving the key out keeps the password, while null clears it. The strength rule of
        // setPassword is not applied, so a test can set any text.
        if (const auto* password = body->if_contains("password"))
            a->password = password->is_string() ? std::string(password->get_string()) : std::string();
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
}

}  // namespace devserver
