// The Trips tab: the user's contacts at a travel destination. A typed place is matched against
// each contact's city or country (case and surrounding blanks ignored); without one, the trips
// recorded under Travel (NetworkState::travel, set with POST /__dev/network/trips) are used.
#include "http_util.h"
#include "network.h"
#include "router.h"

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

// Makes two places comparable: " Berlin " becomes "berlin". Only blanks and tabs at the ends are
// removed; those inside stay.
std::string folded(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    // Text of blanks only gives an empty string, which trips() takes as no destination typed.
    // Going on with npos would make substr throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    std::string out(s.substr(first, last - first + 1));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The whole name must be equal after folding, so "York" does not find "New York". The contacts are
// copied as full records, and the destination is sent back as it was given.
json::object tripTo(const NetworkState& n, const std::string& destination, const std::string& fromOn)
{
    const std::string place = folded(destination);
    json::array contacts;
    for (const auto& v : n.contacts) {
        if (!v.is_object())
            continue;
        const auto& contact = v.get_object();
        if (folded(textField(contact, "city")) == place || folded(textField(contact, "country")) == place)
            contacts.push_back(contact);
    }
    json::object trip{{"destination", destination}};
    if (!fromOn.empty())
        trip["from_on"] = fromOn;
    // Must come before the next line, which moves the list away.
    trip["total"] = std::int64_t(contacts.size());
    trip["contacts"] = std::move(contacts);
    return trip;
}

// GET /api/network/trips?destination=…
void trips(Ctx& c)
{
    const std::string destination = c.req.has_param("destination") ? c.req.get_param_value("destination") : "";
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    const NetworkState& n = a->network;
    json::array list;
    json::object reply;
    // A typed place gives exactly one trip, even with nobody there; the note then explains the
    // empty list. Recorded trips get a note only when there are none at all.
    if (!folded(destination).empty()) {
        auto trip = tripTo(n, destination, "");
        if (trip.at("total").as_int64() == 0)
            reply["note"] = "No one in your network is in " + destination + " yet.";
        list.push_back(std::move(trip));
    } else {
        // setTravel does not check the entries, so those that are not objects are skipped here.
        for (const auto& t : n.travel)
            if (t.is_object())
                list.push_back(
                    tripTo(n, textField(t.get_object(), "destination"), textField(t.get_object(), "from_on")));
        if (list.empty())
            reply["note"] = "No trips under Travel yet. Type where you are going.";
    }
    reply["trips"] = std::move(list);
    replyJson(c.res, 200, reply);
}

// POST /__dev/network/trips {identifier?, travel: [{destination, from_on?}]}: the trips recorded
// under Travel.
void setTravel(Ctx& c)
{
    const auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const auto* travel = body->if_contains("travel");
    if (!travel || !travel->is_array())
        return replyDetail(c.res, 400, "\"travel\" must be a list");
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    // Replaces the whole list, so sending an empty one clears the trips.
    a->network.travel = travel->get_array();
    replyJson(c.res, 200, json::object{});
}

}  // namespace

void addNetworkTripsRoutes(Router& r)
{
    r.add("GET", "/api/network/trips", trips);
}

// Kept apart from the route above because handleRequest sends /__dev/ paths to their own router,
// where they need no token and are not logged.
void addNetworkTripsDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/network/trips", setTravel);
}

}  // namespace devserver
