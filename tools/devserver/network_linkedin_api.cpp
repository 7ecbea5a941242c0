// The LinkedIn side of the network page: a live link through a sign-in page of this server
// (standing in for LinkedIn's own), sync, unlink, the import of the data export LinkedIn e-mails
// (the ZIP, or its Connections.csv) and the booking link and signature of outreach messages.
#include "http_util.h"
#include "linkedin_export.h"
#include "network.h"
#include "router.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

namespace devserver {

namespace {

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string htmlEscape(const std::string& s)
{
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

// "14 Mar 2019" (LinkedIn's form) as "2019-03-14"; empty when it is not one.
std::string isoDate(const std::string& text)
{
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = 0, year = 0;
    char month[4] = {};
    if (std::sscanf(text.c_str(), "%d %3s %d", &day, month, &year) != 3 || day < 1 || day > 31 || year < 1900)
        return {};
    const std::string m = lower(month);
    for (int i = 0; i < 12; ++i)
        if (m == months[i]) {
            char out[32];
            std::snprintf(out, sizeof out, "%04d-%02d-%02d", year % 10000, i + 1, day);
            return out;
        }
    return {};
}

// Brings the network's index of its contacts up to date: built afresh after the contacts were
// replaced, else kept (an import's own additions keep it as they go).
void indexContacts(NetworkState& n)
{
    if (n.indexed && n.indexedCount == n.contacts.size())
        return;
    n.byUrl.clear();
    n.ids.clear();
    n.byUrl.reserve(n.contacts.size());
    n.ids.reserve(n.contacts.size());
    for (std::size_t i = 0; i < n.contacts.size(); ++i) {
        if (!n.contacts[i].is_object())
            continue;
        const json::object& contact = n.contacts[i].get_object();
        if (auto url = textField(contact, "profile_url"); !url.empty())
            n.byUrl.emplace(std::move(url), i);
        if (auto id = textField(contact, "id"); !id.empty())
            n.ids.insert(std::move(id));
    }
    n.indexed = true;
    n.indexedCount = n.contacts.size();
}

// Adds one connection of an import, or refreshes the contact with the same profile address. A
// new person is the sample contact of the next number with the export's fields in place of the
// made-up ones (the shipped export thus yields the sample network); every sixth is still being
// read. True when the person is new.
bool importConnection(App& app, NetworkState& n, const Connection& row)
{
    const auto replaceFields = [&](json::object& contact) {
        const std::string name = row.lastName.empty()    ? row.firstName
                                 : row.firstName.empty() ? row.lastName
                                                         : row.firstName + " " + row.lastName;
        const std::pair<const char*, std::string> fields[] = {
            {"name", name},           {"title", row.position}, {"company", row.company},
            {"profile_url", row.url}, {"email", row.email},    {"connected_on", isoDate(row.connectedOn)}};
        for (const auto& [key, value] : fields)
            if (!value.empty())
                contact[key] = value;
    };
    indexContacts(n);
    if (!row.url.empty())
        if (const auto known = n.byUrl.find(row.url); known != n.byUrl.end()) {
            replaceFields(n.contacts[known->second].as_object());
            return false;
        }
    int number = int(n.contacts.size()) + 1;
    while (n.ids.count("c" + std::to_string(number)))
        ++number;
    json::object contact = sampleContact(app, number);
    replaceFields(contact);
    if (number % 6 == 0)
        contact["enriched"] = false;
    n.byUrl.emplace(textField(contact, "profile_url"), n.contacts.size());
    n.ids.insert("c" + std::to_string(number));
    n.contacts.push_back(std::move(contact));
    ++n.indexedCount;
    return true;
}

void replyPage(httplib::Response& res, int status, const std::string& title, const std::string& body)
{
    res.status = status;
    res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                        "</title></head><body style=\"font-family:sans-serif;max-width:28em;margin:4em auto\"><h1>" +
                        htmlEscape(title) + "</h1>" + body + "</body></html>",
                    "text/html; charset=utf-8");
}

// POST /api/network/linkedin/link {}: a sign-in page for this account.
void askLink(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!a->network.linkedinConfigured)
        return replyDetail(c.res, 409, "Live LinkedIn sync is not set up on this server");
    a->network.linkState = c.app.newId("li_", 24);
    a->network.linkSignedIn = false;
    replyJson(c.res, 200, json::object{{"url", c.app.baseUrl() + "/linkedin/signin?state=" + a->network.linkState}});
}

// POST /api/network/linkedin/confirm: linked once the sign-in page was used.
void confirmLink(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    auto& n = a->network;
    if (n.linkState.empty() || !n.linkSignedIn)
        return replyJson(c.res, 200,
                         json::object{{"linked", false},
                                      {"note", "LinkedIn has not confirmed the sign-in yet. Finish it in the "
                                               "page that opened, then try again."}});
    n.linkState.clear();
    n.linkSignedIn = false;
    n.linkedinLinked = true;
    replyJson(c.res, 200, json::object{{"linked", true}});
}

Account* accountWaitingFor(App& app, const std::string& state)
{
    if (state.empty())
        return nullptr;
    for (auto& [email, account] : app.accounts)
        if (account.network.linkState == state)
            return &account;
    return nullptr;
}

std::string stateOf(const httplib::Request& req)
{
    if (req.has_param("state"))
        return req.get_param_value("state");
    // The tests sign in with a JSON body.
    try {
        const auto v = json::parse(req.body);
        if (v.is_object())
            return textField(v.get_object(), "state");
    } catch (...) {
    }
    return {};
}

// GET /linkedin/signin?state=…: the sign-in page the browser shows.
void signInPage(Ctx& c)
{
    const std::string state = c.req.get_param_value("state");
    std::lock_guard lock(c.app.mu);
    if (!accountWaitingFor(c.app, state))
        return replyPage(c.res, 404, "Link expired", "<p>Start again from Orivel AI.</p>");
    replyPage(c.res, 200, "Sign in to LinkedIn",
              "<p>Orivel AI asks to read your connections and messages.</p>"
              "<form method=\"post\" action=\"/linkedin/signin\"><input type=\"hidden\" name=\"state\" value=\"" +
                  htmlEscape(state) + "\"><button type=\"submit\">Allow</button></form>");
}

// POST /linkedin/signin (state): the user allowed the link.
void signIn(Ctx& c)
{
    const std::string state = stateOf(c.req);
    std::lock_guard lock(c.app.mu);
    Account* a = accountWaitingFor(c.app, state);
    if (!a)
        return replyPage(c.res, 404, "Link expired", "<p>Start again from Orivel AI.</p>");
    a->network.linkSignedIn = true;
    replyPage(c.res, 200, "Your account is connected", "<p>Go back to Orivel AI and press \"I have signed in\".</p>");
}

// POST /api/network/sync: a linked account brings its connections (the sample network when
// the account has none yet).
void sync(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    auto& n = a->network;
    if (!n.linkedinLinked)
        return replyDetail(c.res, 409, "Link LinkedIn first");
    std::int64_t messages = 0;
    if (n.contacts.empty()) {
        n.contacts = sampleContacts(c.app, 48);
        n.contactsReplaced();
        for (const auto& contact : n.contacts)
            if (const auto* thread = contact.as_object().if_contains("thread"); thread && thread->is_array())
                messages += std::int64_t(thread->get_array().size());
    }
    replyJson(c.res, 200, json::object{{"relations", std::int64_t(n.contacts.size())}, {"messages", messages}});
}

// DELETE /api/network/linkedin: the contacts stay; only the live link goes.
void unlink(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    a->network.linkedinLinked = false;
    a->network.linkState.clear();
    c.res.status = 204;
}

// How many rows of an import are merged under one hold of the app's lock: other requests wait
// at most one batch (a few milliseconds), never the whole import.
constexpr std::size_t kImportBatch = 512;

// POST /api/network/import, multipart "file": the ZIP LinkedIn e-mails or its Connections.csv.
// The export is read without the lock; its rows are then merged in batches.
void importExport(Ctx& c)
{
    const auto file = c.req.files.find("file");
    if (file == c.req.files.end())
        return replyDetail(c.res, 400, "Send the export as the multipart field \"file\"");
    const auto& part = file->second;
    const std::string name = lower(part.filename);
    const bool zip = endsWith(name, ".zip");
    if (!zip && !endsWith(name, ".csv"))
        return replyDetail(c.res, 415, "Send the ZIP LinkedIn e-mailed you, or Connections.csv");
    {
        std::lock_guard lock(c.app.mu);
        Account* a = signedInAccount(c);
        if (!a)
            return;
        a->network.lastImport = json::object{
            {"name", part.filename}, {"content_type", part.content_type}, {"bytes", std::int64_t(part.content.size())}};
    }
    if (part.content.size() > kImportCapBytes)
        return replyDetail(c.res, 413, "The export is larger than 60 MB");
    ExportContents contents;
    try {
        contents = readExport(part.content, zip);
    } catch (const ExportError& e) {
        return replyDetail(c.res, 422, e.what());
    }
    const auto& rows = contents.connections;
    for (std::size_t done = 0;;) {
        std::unique_lock lock(c.app.mu);
        Account* a = signedInAccount(c);
        if (!a)
            return;
        const std::size_t end = std::min(rows.size(), done + kImportBatch);
        for (; done < end; ++done)
            importConnection(c.app, a->network, rows[done]);
        if (done < rows.size()) {
            // The lock is not fair: taken again at once, it would starve the requests that wait
            // for it. A short pause lets them in.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            continue;
        }
        std::int64_t toEnrich = 0;
        for (const auto& v : a->network.contacts)
            if (const auto* e = v.is_object() ? v.get_object().if_contains("enriched") : nullptr;
                e && e->is_bool() && !e->get_bool())
                ++toEnrich;
        return replyJson(c.res, 200,
                         json::object{{"connections", std::int64_t(rows.size())},
                                      {"messages", std::int64_t(contents.messages)},
                                      {"to_enrich", toEnrich}});
    }
}

// PUT /api/network/prefs {meeting_link?, my_name?}: the keys given replace the stored ones.
void savePrefs(Ctx& c)
{
    const auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    for (const char* key : {"meeting_link", "my_name"})
        if (const auto* v = body->if_contains(key); v && !v->is_string())
            return replyDetail(c.res, 400, std::string("\"") + key + "\" must be a text");
    const std::string link = textField(*body, "meeting_link");
    if (!link.empty() && link.rfind("https://", 0) != 0 && link.rfind("http://", 0) != 0)
        return replyDetail(c.res, 422, "The booking link must be a web address");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    for (const auto& kv : *body)
        a->network.prefs[kv.key()] = kv.value();
    replyJson(c.res, 200, json::object{});
}

}  // namespace

void addNetworkLinkedInRoutes(Router& r)
{
    r.add("POST", "/api/network/linkedin/link", askLink);
    r.add("POST", "/api/network/linkedin/confirm", confirmLink);
    r.add("DELETE", "/api/network/linkedin", unlink);
    r.add("POST", "/api/network/sync", sync);
    r.add("POST", "/api/network/import", importExport);
    r.add("PUT", "/api/network/prefs", savePrefs);
    r.add("GET", "/linkedin/signin", signInPage);
    r.add("POST", "/linkedin/signin", signIn);
}

void addNetworkLinkedInDevRoutes(Router& dev)
{
    // GET /__dev/network/last-import: {name, content_type, bytes} of the last import received.
    dev.add("GET", "/__dev/network/last-import", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, json::object{});
        if (!a)
            return;
        replyJson(c.res, 200, a->network.lastImport);
    });
    // POST /__dev/network/shown {identifier?, shown}: takes "network" out of the account's hidden
    // features (or puts it back), so that the top bar offers the network page after sign-in.
    dev.add("POST", "/__dev/network/shown", [](Ctx& c) {
        const auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const auto* shown = body->if_contains("shown");
        if (!shown || !shown->is_bool())
            return replyDetail(c.res, 400, "\"shown\" must be true or false");
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, *body);
        if (!a)
            return;
        json::array hidden;
        for (const auto& v : a->featuresHidden)
            if (!(v.is_string() && v.get_string() == "network"))
                hidden.push_back(v);
        if (!shown->get_bool())
            hidden.push_back("network");
        a->featuresHidden = std::move(hidden);
        replyJson(c.res, 200, json::object{});
    });
    // GET /__dev/network/prefs: the stored booking link and signature.
    dev.add("GET", "/__dev/network/prefs", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        Account* a = targetAccount(c, json::object{});
        if (!a)
            return;
        replyJson(c.res, 200, a->network.prefs);
    });
}

}  // namespace devserver
