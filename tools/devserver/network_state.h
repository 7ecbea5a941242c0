// The professional network of one account (Account::network): its contacts, the LinkedIn link,
// the preferences, and what each group of endpoints keeps. Each group adds its fields in its own
// section below.
#pragma once

#include "network_campaigns.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace devserver {

struct NetworkState {
    // ---- contacts (network_api.cpp): full records, as GET contacts/{id} sends them: id, name,
    // title, company, city, country, seniority (c_level | vp | director | manager | senior |
    // entry), seniority_label, picture_url, facts {messages_in, messages_out, days_since_contact,
    // they_wrote_last}, summary, profile_url, opted_out, thread [{direction, text}],
    // connected_on, email, enriched (false while the profile is still being read). Stored as a
    // test control sent them, so readers check types.
    boost::json::array contacts;
    // When not null, GET overview answers this as it was stored (tests send wrong shapes).
    boost::json::value overviewReply;

    // The contacts by profile address (the first with each) and the ids taken, kept by the import
    // across its batches and across imports. It holds while `indexed` is true and
    // `indexedCount` equals the number of contacts; whatever replaces the contacts wholesale
    // calls contactsReplaced().
    std::unordered_map<std::string, std::size_t> byUrl;
    std::unordered_set<std::string> ids;
    std::size_t indexedCount = 0;
    bool indexed = false;
    void contactsReplaced() { indexed = false; }

    // ---- LinkedIn link, sync, import and preferences (network_linkedin_api.cpp)
    bool linkedinConfigured = true;  // the back end can link an account live
    bool linkedinLinked = false;
    boost::json::object prefs;  // "meeting_link", "my_name"
    std::string linkState;      // the sign-in page's state while a link waits for the user
    bool linkSignedIn = false;  // the user allowed the link on that page
    boost::json::object lastImport;  // {name, content_type, bytes} of the last import received

    // ---- today and people (network_people_api.cpp)
    int64_t todayRound = 0;  // how many times the picks were asked afresh: each moves on by five

    // ---- campaigns and review (network_campaigns_api.cpp)
    CampaignBook campaigns;

    // ---- trips (network_trips_api.cpp)
    boost::json::array travel;  // the trips recorded under Travel: [{destination, from_on?}]
};

}  // namespace devserver
