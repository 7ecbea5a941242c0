// The people of the professional network: today's picks (whom to write to now, why, and a first
// line), the search over the contacts with the filters the question was read into, one contact's
// full record with its conversation, and the "do not contact" flag.
#include "network.h"

#include "http_util.h"
#include "router.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace devserver {

namespace {

// Ignores case and also matches inside longer words, so "engineer" finds "Engineering". An empty
// needle counts as no match, although std::string::find would report one at position 0.
bool contains(const std::string& haystack, const std::string& needle)
{
    return !needle.empty() && lower(haystack).find(lower(needle)) != std::string::npos;
}

// Gives the words in lower case, cut at every character that is not a letter, a digit, "-" or "_".
// Hyphens stay inside a word because readQuestion looks for "c-level" and "co-founder" as single
// words: "VP, co-founder" gives "vp" and "co-founder".
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_') {
            word += char(std::tolower(ch));
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to push it out.
    if (!word.empty())
        out.push_back(word);
    return out;
}

// Falls back to one shared empty object when "facts" is missing or has another type, so callers
// can look up keys without a null check. Otherwise the reference points into the contact and is
// good only as long as the contact is.
const json::object& factsOf(const json::object& contact)
{
    static const json::object none;
    const auto* facts = contact.if_contains("facts");
    return facts && facts->is_object() ? facts->get_object() : none;
}

// The fallback covers both a missing key and a value that is not a whole number. Callers that must
// tell "unknown" from 0 days pass -1.
std::int64_t factNumber(const json::object& contact, const char* key, std::int64_t fallback = 0)
{
    const auto* v = factsOf(contact).if_contains(key);
    return v ? wholeNumber(*v).value_or(fallback) : fallback;
}

bool theyWroteLast(const json::object& contact)
{
    const auto* v = factsOf(contact).if_contains("they_wrote_last");
    return v && v->is_bool() && v->as_bool();
}

bool optedOut(const json::object& contact)
{
    const auto* v = contact.if_contains("opted_out");
    return v && v->is_bool() && v->as_bool();
}

// ---- today ---------------------------------------------------------------------------------------

constexpr std::size_t kPicks = 5;

// How much a contact deserves a message now: an owed reply first, then a conversation gone
// quiet, then anything that matches the goal's words.
int pickScore(const json::object& contact, const std::vector<std::string>& goalWords)
{
    // An owed reply counts 50, silence 21 to 32, and each goal word found 40. Someone who wrote
    // last 90 days ago gets 50 + 20 + 3 = 73, and 113 if one goal word fits too. One goal word
    // therefore outweighs the longest silence but not an owed reply.
    int score = 0;
    if (theyWroteLast(contact))
        score += 50;
    const std::int64_t days = factNumber(contact, "days_since_contact", -1);
    // An unknown age is -1 and adds nothing here. The cap at 365 days limits the second part to
    // 12, so very old contacts do not climb for ever.
    if (days >= 30)
        score += 20 + int(std::min<std::int64_t>(days, 365) / 30);
    const std::string about = textField(contact, "title") + " " + textField(contact, "company") + " " +
                              textField(contact, "summary") + " " + textField(contact, "seniority_label");
    // Words of one or two letters are skipped, since as substrings they would turn up in almost
    // any text.
    for (const auto& w : goalWords)
        if (w.size() > 2 && contains(about, w))
            score += 40;
    return score;
}

// The first test that holds gives the reason, and the goal is tested before an owed reply. The
// last line is left for contacts with no owed reply who were in touch within 30 days or whose age
// is unknown.
std::string whyFor(const json::object& contact, const std::string& goal, bool matchesGoal)
{
    if (matchesGoal)
        return "Fits your goal: " + goal;
    const std::int64_t days = factNumber(contact, "days_since_contact", -1);
    if (theyWroteLast(contact))
        return days == 0 ? "They wrote to you today and are waiting for your reply"
                         : "They wrote last, " + std::to_string(std::max<std::int64_t>(days, 1)) +
                               " days ago, and are waiting for your reply";
    if (days >= 30)
        return "No word in " + std::to_string(days) + " days: a good moment to reconnect";
    return "Works at " + textField(contact, "company") + ", worth keeping warm";
}

std::string openerFor(const json::object& contact, bool matchesGoal)
{
    // Here an owed reply is tested before the goal, the other way round from whyFor. A contact
    // with both gets the goal as the reason and a late reply as the first line.
    const std::string first = firstName(contact);
    if (theyWroteLast(contact))
        return "Hi " + first + ", sorry for the slow reply. Thanks for your note, here is where I landed.";
    if (matchesGoal)
        return "Hi " + first + ", I'm working on something close to what you do at " + textField(contact, "company") +
               " and would value 15 minutes of your view.";
    return "Hi " + first + ", it's been a while. How are things at " + textField(contact, "company") + "?";
}

// GET today?refresh=true&goal=…: up to five picks. Each refresh moves on to the next people, so
// "Pick again" shows someone new while there is anyone left.
void getToday(Ctx& c)
{
    const std::string goal = c.req.has_param("goal") ? c.req.get_param_value("goal") : std::string();
    const bool refresh = c.req.has_param("refresh") && c.req.get_param_value("refresh") == "true";
    // Held until the reply is built, because the candidates below point straight into the
    // account's contacts.
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    NetworkState& net = a->network;
    // The round is kept in the account, so a later call without refresh shows the same page of
    // picks again, as long as the goal and the contacts have not changed.
    if (refresh)
        ++net.todayRound;
    const auto goalWords = words(goal);
    struct Candidate {
        const json::object* contact;
        int score;
        bool matchesGoal;
    };
    std::vector<Candidate> candidates;
    for (const auto& v : net.contacts) {
        if (!v.is_object() || optedOut(v.get_object()))
            continue;
        const auto& contact = v.get_object();
        const int score = pickScore(contact, goalWords);
        // Scoring again with no goal words leaves only the part that does not depend on the goal.
        // A higher score with them means that at least one goal word was found.
        const int withoutGoal = pickScore(contact, {});
        candidates.push_back({&contact, score, score > withoutGoal});
    }
    // Equal scores keep the order of the stored contacts. A steady order matters because each
    // round picks by position in this list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& l, const Candidate& r) { return l.score > r.score; });
    json::array picks;
    // Without this test an empty list would mean a division by zero in the remainder below.
    if (!candidates.empty()) {
        // The rounds walk the ranked list in steps of five and wrap at its end. With 12
        // candidates, round 2 starts at 10 and takes 10, 11, 0, 1 and 2; round 3 starts at 15 % 12
        // = 3.
        const std::size_t start = (std::size_t(net.todayRound) * kPicks) % candidates.size();
        // The smaller of the two counts keeps a person from appearing twice in one reply when
        // there are fewer than five candidates.
        for (std::size_t i = 0; i < std::min(kPicks, candidates.size()); ++i) {
            const Candidate& pick = candidates[(start + i) % candidates.size()];
            picks.push_back(json::object{{"id", textField(*pick.contact, "id")},
                                         {"contact", listedContact(*pick.contact)},
                                         {"why", whyFor(*pick.contact, goal, pick.matchesGoal)},
                                         {"opener", openerFor(*pick.contact, pick.matchesGoal)}});
        }
    }
    replyJson(c.res, 200, json::object{{"picks", picks}});
}

// ---- contacts ------------------------------------------------------------------------------------

// The question read into filters, in a simple way: the cities and companies the contacts have,
// a few industries, "founder", and seniority words.
struct Reading {
    // Each list that is not empty narrows the search. One entry of a list is enough to pass it,
    // except in `rest`, where every word must be found. Cities are spelled as in the contacts,
    // because matches compares them exactly.
    std::vector<std::string> cities;
    std::vector<std::string> industries;
    std::vector<std::string> roles;
    std::vector<std::string> seniorities;  // keys
    std::vector<std::string> rest;         // words that matched no filter: searched in the text
};

// Maps a word of the question to the filter value. The left side must be one lower-case word,
// since it is compared with what words() returns; a phrase with a blank would never match. Several
// words may share a value: "payments" and "banking" both give "fintech".
const std::pair<const char*, const char*> kIndustries[] = {{"fintech", "fintech"},
                                                           {"payments", "fintech"},
                                                           {"banking", "fintech"},
                                                           {"health", "health"},
                                                           {"healthcare", "health"},
                                                           {"ai", "AI"},
                                                           {"ml", "AI"},
                                                           {"saas", "SaaS"},
                                                           {"software", "SaaS"},
                                                           {"retail", "retail"},
                                                           {"ecommerce", "retail"},
                                                           {"climate", "climate"},
                                                           {"energy", "climate"},
                                                           {"edtech", "education"},
                                                           {"education", "education"},
                                                           {"logistics", "logistics"},
                                                           {"media", "media"}};

// The right side must be a key as stored in a contact's "seniority", because matches compares the
// two exactly.
const std::pair<const char*, const char*> kSeniorityWords[] = {
    {"ceo", "c_level"},      {"cto", "c_level"},       {"cfo", "c_level"},        {"coo", "c_level"},
    {"cxo", "c_level"},      {"chief", "c_level"},     {"c-level", "c_level"},    {"vp", "vp"},
    {"vps", "vp"},           {"director", "director"}, {"directors", "director"}, {"manager", "manager"},
    {"managers", "manager"}, {"senior", "senior"}};

// Words that say nothing about a contact. Any word left out of this set and of the filters must
// appear in the contact's text, so a missing filler word can empty the result.
const std::set<std::string> kFiller = {"i",   "me",   "my",   "know",  "who",  "in",    "at",      "the", "a",
                                       "an",  "of",   "and",  "or",    "for",  "with",  "from",    "to",  "people",
                                       "all", "show", "find", "based", "work", "works", "working", "on"};

template <typename T>
void addOnce(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Takes the cities out first, then sorts each remaining word into a filter, the filler or `rest`.
// With a contact in Berlin, "fintech founders in Berlin" gives the city "Berlin", the industry
// "fintech" and the role "founder", while "in" is dropped.
Reading readQuestion(const std::string& question, const json::array& contacts)
{
    Reading r;
    std::string rest = lower(question);
    // Cities first, as whole phrases ("new york"), from the contacts themselves.
    std::set<std::string> cities;
    // Contacts without a city are left out, since an empty name would be found at position 0 of
    // any question and become a filter. The set keeps each spelling once.
    for (const auto& v : contacts)
        if (v.is_object())
            if (const std::string city = textField(v.get_object(), "city"); !city.empty())
                cities.insert(city);
    for (const auto& city : cities) {
        const auto at = rest.find(lower(city));
        if (at != std::string::npos) {
            addOnce(r.cities, city);
            // The name is cut out so that its words are not searched for again as plain text. The
            // blank keeps the words on both sides apart.
            rest.replace(at, city.size(), " ");
        }
    }
    for (const auto& w : words(rest)) {
        bool used = false;
        for (const auto& [word, industry] : kIndustries)
            if (w == word) {
                // addOnce deduces T from both arguments, so the table's const char* must be made a
                // std::string first.
                addOnce(r.industries, std::string(industry));
                used = true;
            }
        for (const auto& [word, key] : kSeniorityWords)
            if (w == word) {
                addOnce(r.seniorities, std::string(key));
                used = true;
            }
        if (w == "founder" || w == "founders" || w == "cofounder" || w == "co-founder") {
            addOnce(r.roles, std::string("founder"));
            used = true;
        }
        if (!used && !kFiller.count(w))
            r.rest.push_back(w);
    }
    return r;
}

// One value is sent as a bare string and several as a list, so a client must accept "city":
// "Berlin" as well as "city": ["Berlin", "Paris"].
json::value filterValue(const std::vector<std::string>& values)
{
    if (values.size() == 1)
        return json::string(values.front());
    json::array list;
    for (const auto& v : values)
        list.push_back(json::string(v));
    return list;
}

// All kinds of filter must hold together. An empty Reading, from an empty question or one made of
// filler only, lets every contact through.
bool matches(const json::object& contact, const Reading& r)
{
    const std::string about = textField(contact, "title") + " " + textField(contact, "company") + " " +
                              textField(contact, "summary") + " " + textField(contact, "name");
    if (!r.cities.empty() && std::none_of(r.cities.begin(), r.cities.end(),
                                          [&](const auto& city) { return textField(contact, "city") == city; }))
        return false;
    // The industry is searched as text in the title, company, summary and name. It is the filter
    // value that is looked for, so a question with "payments" needs "fintech" there.
    if (!r.industries.empty() &&
        std::none_of(r.industries.begin(), r.industries.end(), [&](const auto& i) { return contains(about, i); }))
        return false;
    if (!r.roles.empty() && !contains(textField(contact, "title"), "founder"))
        return false;
    if (!r.seniorities.empty() &&
        std::find(r.seniorities.begin(), r.seniorities.end(), textField(contact, "seniority")) == r.seniorities.end())
        return false;
    // City and country join the text only here, so a country typed in the question works as a
    // plain word.
    for (const auto& w : r.rest)
        if (!contains(about + " " + textField(contact, "city") + " " + textField(contact, "country"), w))
            return false;
    return true;
}

// GET contacts?q=…&seniority=…&reply_owed=true&limit=N
void getContacts(Ctx& c)
{
    const std::string question = c.req.has_param("q") ? c.req.get_param_value("q") : std::string();
    const std::string seniority = c.req.has_param("seniority") ? c.req.get_param_value("seniority") : std::string();
    const bool replyOwed = c.req.has_param("reply_owed") && c.req.get_param_value("reply_owed") == "true";
    const auto given = limitParam(c.req, c.res, 100);
    if (!given)
        return;
    const std::int64_t limit = *given;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // The explicit seniority parameter applies on top of what the question says: q=vp with
    // seniority=director finds nobody. Contacts who opted out are still listed here, unlike in
    // getToday.
    const json::array& contacts = a->network.contacts;
    const Reading reading = readQuestion(question, contacts);
    json::array found;
    std::int64_t total = 0;
    for (const auto& v : contacts) {
        if (!v.is_object())
            continue;
        const auto& contact = v.get_object();
        if (!seniority.empty() && textField(contact, "seniority") != seniority)
            continue;
        if (replyOwed && !theyWroteLast(contact))
            continue;
        if (!matches(contact, reading))
            continue;
        // Counted before the limit is applied, and the loop runs on after the page is full: 40
        // matches with limit 10 give 10 contacts and a total of 40.
        ++total;
        if (std::int64_t(found.size()) < limit)
            found.push_back(listedContact(contact));
    }
    // Reports only what was read from the question, not the seniority and reply_owed parameters. A
    // filter that was not found has no key at all.
    json::object filters;
    if (!reading.cities.empty())
        filters["city"] = filterValue(reading.cities);
    if (!reading.industries.empty())
        filters["industry"] = filterValue(reading.industries);
    if (!reading.roles.empty())
        filters["role"] = filterValue(reading.roles);
    if (!reading.seniorities.empty())
        filters["seniority"] = filterValue(reading.seniorities);
    if (!reading.rest.empty())
        filters["words"] = filterValue(reading.rest);
    replyJson(c.res, 200, json::object{{"contacts", found}, {"total", total}, {"filters", filters}});
}

// Sends the stored record whole, where the lists send listedContact. The lock is held while it is
// written out, because `contact` points into the account.
void getContact(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    const json::object* contact = findContact(a->network, c.params.at(0));
    if (!contact)
        return replyDetail(c.res, 404, "No such contact");
    replyJson(c.res, 200, *contact);
}

// PATCH contacts/{id} {"opted_out": bool}
void patchContact(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    // The flag is required and must be a real boolean; other fields in the body are ignored. The
    // check comes before the lookup, so a wrong body leaves the contact untouched.
    const auto* optOut = body->if_contains("opted_out");
    if (!optOut || !optOut->is_bool())
        return replyDetail(c.res, 422, "\"opted_out\" must be true or false");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* contact = findContact(a->network, c.params.at(0));
    if (!contact)
        return replyDetail(c.res, 404, "No such contact");
    (*contact)["opted_out"] = optOut->as_bool();
    // Only setting the flag ends the enrollments. Clearing it later does not bring them back.
    if (optOut->as_bool())
        endEnrollmentsOf(a->network, c.params.at(0));
    replyJson(c.res, 200, json::object{});
}

}  // namespace

// The paths start with /api/network, so Router::add marks them as needing a token, and c.userId is
// filled in before a handler runs.
void addNetworkPeopleRoutes(Router& r)
{
    r.add("GET", "/api/network/today", getToday);
    r.add("GET", "/api/network/contacts", getContacts);
    r.add("GET", "/api/network/contacts/{}", getContact);
    r.add("PATCH", "/api/network/contacts/{}", patchContact);
}

}  // namespace devserver
