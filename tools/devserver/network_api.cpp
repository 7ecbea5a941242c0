// The professional network's contacts and overview: GET /api/network/overview and the test
// control POST /__dev/network. The seeded accounts start without contacts (the page shows its
// onboarding); an import of the shipped sample export, or the control, brings them in.
#include "network.h"

#include "http_util.h"
#include "router.h"

#include <array>

namespace devserver {

namespace {

// The entries are picked by position, modulo the length of each table. Adding, removing or
// reordering one changes the generated people, and with them whatever a test expects of a given
// number.
constexpr std::array kFirstNames{"Priya", "Arjun", "Meera", "Rahul", "Ananya", "Vikram", "Sara",   "Daniel",
                                 "Lena",  "Tomás", "Aisha", "Kenji", "Chloe",  "Marcus", "Nadia",  "Oliver",
                                 "Sofia", "Ethan", "Mei",   "Rohan", "Isabel", "Karan",  "Hannah", "Yusuf",
                                 "Emma",  "Lucas", "Zara",  "Noah",  "Ines",   "Felix",  "Leila",  "Samuel",
                                 "Aditi", "Jonas", "Grace", "Mateo", "Tara",   "Omar",   "Julia",  "Dev"};
constexpr std::array kLastNames{"Raman",  "Mehta",  "Iyer",    "Kapoor", "Shah",    "Nair",     "Fischer", "Chen",
                                "Novak",  "García", "Rahman",  "Tanaka", "Dubois",  "Webb",     "Haddad",  "Brooks",
                                "Rossi",  "Clarke", "Lin",     "Verma",  "Moreno",  "Malhotra", "Weber",   "Kaya",
                                "Larsen", "Silva",  "Qureshi", "Evans",  "Pereira", "Schmidt"};
// The seniority is the key networkOverview counts by; the label is the text for display. An empty
// label means the contact gets no "seniority_label" at all.
struct Role {
    const char* title;
    const char* seniority;
    const char* label;
};
constexpr std::array kRoles{Role{"Founder & CEO", "c_level", "C-level"},
                            Role{"CTO", "c_level", "C-level"},
                            Role{"VP Engineering", "vp", "VP"},
                            Role{"VP Sales", "vp", "VP"},
                            Role{"Director of Product", "director", "Director"},
                            Role{"Engineering Director", "director", "Director"},
                            Role{"Engineering Manager", "manager", "Manager"},
                            Role{"Product Manager", "manager", "Manager"},
                            Role{"Senior Software Engineer", "senior", "Senior"},
                            Role{"Staff Designer", "senior", "Senior"},
                            Role{"Data Analyst", "entry", ""},
                            Role{"Partner", "c_level", "C-level"}};
constexpr std::array kCompanies{"Razorpay", "Freshworks", "Stripe",    "Zerodha", "Grab",  "Canva",  "Atlassian",
                                "Swiggy",   "Notion",     "Revolut",   "Sequoia", "Accel", "Monzo",  "Shopify",
                                "Postman",  "Cred",       "Airwallex", "Wise",    "Figma", "Datadog"};
struct Place {
    const char* city;
    const char* country;
};
constexpr std::array kPlaces{Place{"Bengaluru", "India"},
                             Place{"Mumbai", "India"},
                             Place{"Pune", "India"},
                             Place{"Singapore", "Singapore"},
                             Place{"London", "United Kingdom"},
                             Place{"Berlin", "Germany"},
                             Place{"San Francisco", "United States"},
                             Place{"New York", "United States"},
                             Place{"Dubai", "United Arab Emirates"},
                             Place{"Sydney", "Australia"}};
// This table and kMyLines must have the same number of entries: sampleContact picks one of the two
// with a conditional expression, which needs both to have the same array type.
constexpr std::array kTheirLines{"Great to connect! Would love to hear what you're building.",
                                 "Thanks for the intro last week — the call went really well.",
                                 "Are you going to be in town for the summit next month?",
                                 "Congrats on the launch! Saw it on my feed.",
                                 "Happy to share how we set up our data team, ping me anytime."};
constexpr std::array kMyLines{
    "Thanks! Let's find a time for coffee soon.", "Glad it helped. Keep me posted on how it goes.",
    "I might be — I'll let you know once the dates are fixed.",
    "Appreciate it! Would love your feedback on the onboarding.", "That would be great, I'll reach out next week."};

// A small deterministic mixer, so the sample is the same on every start.
uint32_t mix(uint32_t x)
{
    // The shifts and the odd multipliers can each be undone, so two different inputs cannot give
    // the same result. Zero stays zero.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Makes a name fit for an address: ASCII letters are lowered, digits kept, a run of spaces becomes
// one hyphen and leading spaces vanish. Everything else is dropped, including the bytes of
// accented letters, so "Tomás García" becomes "toms-garca".
std::string slug(const std::string& name)
{
    std::string out;
    for (const char ch : name) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            out += ch;
        else if (ch >= 'A' && ch <= 'Z')
            out += char(ch - 'A' + 'a');
        else if (ch == ' ' && !out.empty() && out.back() != '-')
            out += '-';
    }
    return out;
}

// A missing key and a value that is not a boolean both count as false.
bool truth(const json::object& o, const char* key)
{
    const auto* v = o.if_contains(key);
    return v && v->is_bool() && v->get_bool();
}

// POST /__dev/network {identifier?, sample?, contacts?, configured?, linked?, overview?}
void setNetwork(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 400);
    if (!body)
        return;
    // Held from the account's lookup to the reply, since the handlers share the account's record.
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    NetworkState& n = a->network;
    // True brings the standard 48 contacts; a whole number from 0 to 100000 brings that many, so 0
    // empties the list. A number outside that range leaves the contacts as they are.
    if (const auto* v = body->if_contains("sample")) {
        if (v->is_bool() && v->get_bool())
            n.contacts = sampleContacts(c.app, 48);
        else if (const auto count = wholeNumber(*v); count && *count >= 0 && *count <= 100000)
            n.contacts = sampleContacts(c.app, int(*count));
    }
    // Applied after "sample", so the given array wins when a request has both. Its entries are not
    // checked here, which is why the readers below test each one for being an object.
    if (const auto* v = body->if_contains("contacts"); v && v->is_array())
        n.contacts = v->get_array();
    // Has to follow both ways of replacing the list; it is also called when neither was used.
    n.contactsReplaced();
    if (const auto* v = body->if_contains("configured"); v && v->is_bool())
        n.linkedinConfigured = v->get_bool();
    if (const auto* v = body->if_contains("linked"); v && v->is_bool())
        n.linkedinLinked = v->get_bool();
    // Kept as given, whatever its shape. A null turns the override off again, because the overview
    // route computes its reply when this is null.
    if (const auto* v = body->if_contains("overview"))
        n.overviewReply = *v;
    replyJson(c.res, 200, {{"ok", true}, {"contacts", n.contacts.size()}});
}

}  // namespace

// Everything about the person follows from the number: different bits of one hash choose the role,
// company, place and message counts. No clock or random source is read, so the same number gives
// the same person while the tables and the base address stay the same.
json::object sampleContact(const App& app, int num)
{
    const uint32_t h = mix(uint32_t(num) * 2654435761U);
    // First names go round with the number (1 is Arjun, 40 is Priya again). The hash moves the
    // last name, so neighbours in the list do not share one in an obvious pattern.
    const std::string name = std::string(kFirstNames[num % kFirstNames.size()]) + " " +
                             kLastNames[(num / kFirstNames.size() + h) % kLastNames.size()];
    const Role& role = kRoles[(h >> 4) % kRoles.size()];
    const char* company = kCompanies[(h >> 9) % kCompanies.size()];
    const Place& place = kPlaces[(h >> 13) % kPlaces.size()];
    const int in = int((h >> 17) % 9);
    const int out = int((h >> 21) % 8);
    // The person can only have written last if they wrote at all; of those who did, about one in
    // five has.
    const bool theyLast = in > 0 && (h >> 25) % 5 == 0;
    // Without messages in either direction there is no last contact, so the days are null rather
    // than 0.
    json::object facts{{"messages_in", in},
                       {"messages_out", out},
                       {"days_since_contact", in + out > 0 ? json::value(int((h >> 3) % 400)) : json::value(nullptr)},
                       {"they_wrote_last", theyLast}};
    json::array thread;
    const int total = in + out;
    // Counting from the end fixes who speaks last: with three messages and theyLast true the order
    // is theirs, mine, theirs; with theyLast false it is mine, theirs, mine.
    for (int i = 0; i < total; ++i) {
        // Alternate, ending with the person when they wrote last.
        const bool theirs = ((total - 1 - i) % 2 == 0) == theyLast;
        const auto& lines = theirs ? kTheirLines : kMyLines;
        thread.push_back(json::object{{"direction", theirs ? "in" : "out"}, {"text", lines[(h + i) % lines.size()]}});
    }
    // "connected_on" is put together without padding code, so its ranges matter: years 2015 to
    // 2025, months 1 to 9 after a fixed "0", days 10 to 19 after a fixed "1". A wider month or day
    // range would give malformed dates.
    json::object contact{
        {"id", "c" + std::to_string(num)},
        {"name", name},
        {"title", role.title},
        {"company", company},
        {"city", place.city},
        {"country", place.country},
        {"seniority", role.seniority},
        {"facts", std::move(facts)},
        {"summary", name + " is " + role.title + " at " + company + " in " + place.city +
                        ". You connected on LinkedIn and share an interest in building products that scale."},
        {"profile_url", "https://www.linkedin.com/in/" + slug(name) + "-" + std::to_string(num)},
        {"opted_out", false},
        {"thread", std::move(thread)},
        {"connected_on", std::to_string(2015 + int(h % 11)) + "-0" + std::to_string(1 + int((h >> 5) % 9)) + "-1" +
                             std::to_string(int((h >> 7) % 10))},
        {"email", slug(name) + "@example.com"},
        {"enriched", true},
    };
    // Tests the label's first character, so an empty label adds no field.
    if (*role.label)
        contact["seniority_label"] = role.label;
    // About two in three have a photo; the others leave the field out, so the page's fallback is
    // seen too. The address leads to the generated pictures under /static/img/, where the number
    // in the name decides the colour.
    if ((h >> 27) % 3 != 0)
        contact["picture_url"] = app.baseUrl() + "/static/img/person-" + std::to_string(num) + ".png";
    return contact;
}

json::array sampleContacts(const App& app, int count, int first)
{
    json::array out;
    // A negative count gives an empty list; without the max, its cast to size_t would ask for an
    // enormous reservation.
    out.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out.push_back(sampleContact(app, first + i));
    return out;
}

// Works on a copy, so the stored record keeps its thread and summary. Erasing a key that is absent
// does nothing.
json::object listedContact(const json::object& record)
{
    json::object out = record;
    out.erase("thread");
    out.erase("summary");
    return out;
}

// The first match wins. The pointer leads into network.contacts, so it holds only until that array
// is replaced, grows or loses entries; use it under the same lock as the lookup.
json::object* findContact(NetworkState& network, std::string_view id)
{
    for (auto& v : network.contacts) {
        if (!v.is_object())
            continue;
        auto& o = v.get_object();
        if (const auto* i = o.if_contains("id"); i && i->is_string() && i->get_string() == id)
            return &o;
    }
    return nullptr;
}

json::object networkOverview(const NetworkState& n)
{
    json::object seniority;
    int64_t waiting = 0, toEnrich = 0;
    for (const auto& v : n.contacts) {
        if (!v.is_object())
            continue;
        const auto& o = v.get_object();
        if (const auto* s = o.if_contains("seniority"); s && s->is_string()) {
            // A key seen for the first time is inserted as null, which counts as 0 here. Two "vp"
            // contacts and one "manager" give {"vp": 2, "manager": 1}, and a level nobody has is
            // left out.
            auto& slot = seniority[s->get_string()];
            slot = (slot.is_int64() ? slot.get_int64() : 0) + 1;
        }
        if (const auto* f = o.if_contains("facts"); f && f->is_object() && truth(f->get_object(), "they_wrote_last"))
            ++waiting;
        // Only an explicit false counts; a record without the field is not waiting to be enriched.
        if (const auto* e = o.if_contains("enriched"); e && e->is_bool() && !e->get_bool())
            ++toEnrich;
    }
    return {{"contacts", n.contacts.size()},
            {"linkedin", {{"configured", n.linkedinConfigured}, {"linked", n.linkedinLinked}}},
            {"review_waiting", reviewWaiting(n)},
            {"by_seniority", std::move(seniority)},
            {"waiting_for_reply", waiting},
            {"to_enrich", toEnrich}};
}

void addNetworkRoutes(Router& r)
{
    addNetworkLinkedInRoutes(r);
    addNetworkTripsRoutes(r);
    r.add("GET", "/api/network/overview", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        Account* a = signedInAccount(c);
        if (!a)
            return;
        // An overview stored by the test control is sent unchanged, ahead of any computing.
        if (!a->network.overviewReply.is_null())
            return replyJson(c.res, 200, a->network.overviewReply);
        replyJson(c.res, 200, networkOverview(a->network));
    });
    addNetworkPeopleRoutes(r);
}

void addNetworkDevRoutes(Router& dev)
{
    addNetworkLinkedInDevRoutes(dev);
    addNetworkTripsDevRoutes(dev);
    dev.add("POST", "/__dev/network", setNetwork);
}

}  // namespace devserver
