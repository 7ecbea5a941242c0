// Helpers shared by the professional network's endpoint files (network_*.cpp).
#pragma once

#include "app.h"

#include <string_view>

namespace devserver {

class Router;

// `count` believable contacts numbered from `first` ("c<number>" ids), the same every time:
// names, roles and seniority, companies, cities, photos (most of them), conversation facts, a
// thread, a summary and a profile address. What the shipped sample export's import yields.
json::array sampleContacts(const App& app, int count, int first = 1);

// One sample contact for a person of an import: the record sampleContacts would make for
// `number`, with the given fields replacing the generated ones when not empty.
json::object sampleContact(const App& app, int number);

// The contact as the lists send it: the record without "thread" and "summary".
json::object listedContact(const json::object& record);

// The record with that id, or null.
json::object* findContact(NetworkState& network, std::string_view id);

// The LinkedIn link, sync, import and preferences (network_linkedin_api.cpp) and the trips
// (network_trips_api.cpp), registered by addNetworkRoutes / addNetworkDevRoutes.
void addNetworkLinkedInRoutes(Router& r);
void addNetworkLinkedInDevRoutes(Router& dev);
void addNetworkTripsRoutes(Router& r);
void addNetworkTripsDevRoutes(Router& dev);

// The overview as GET /api/network/overview computes it.
json::object networkOverview(const NetworkState& network);

}  // namespace devserver
