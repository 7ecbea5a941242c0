// Outreach campaigns of one account: each campaign's steps and the people enrolled in it, with
// where each person's sequence stands. The writer composes every step's message for its reader
// when the step comes due; in "copilot" and "manual" mode the message then waits for the user.
#pragma once

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct CampaignStep {
    std::string brief;
    std::int64_t delayDays = 0;
};

struct Enrollment {
    std::string id;
    std::string contactId;  // empty: the person's record is gone
    // queued, scheduled, review, ready, approved, invited, accepted, replied, done, skipped,
    // failed, unknown, opted_out, not_accepted, cancelled, removed (or any text a test stored)
    std::string state = "queued";
    std::size_t step = 0;  // the step whose message is written (or next to write)
    std::int64_t sent = 0;
    std::string draftKind;  // of the message waiting: "invite", "meeting" or "message"
    std::string draftText;
    std::string draftNote;
    int rewrites = 0;
    std::optional<std::string> replySummary;
    std::optional<std::string> lastError;
};

struct Campaign {
    std::string id, name, goal;
    std::string mode = "copilot";  // copilot | auto | manual
    std::string status = "draft";  // draft | active | paused | cancelled
    std::int64_t dailyLimit = 25;
    std::int64_t interested = 0;
    std::vector<CampaignStep> steps;
    std::vector<Enrollment> enrollments;
};

struct CampaignBook {
    std::vector<Campaign> campaigns;
    int nextCampaign = 1;
    int nextEnrollment = 1;
    // Idempotency-Key of a create -> the campaign it made, so that a create sent again after a
    // lost reply makes nothing new.
    std::map<std::string, std::string> createdByKey;
    bool writerDown = false;  // test control: the writer has nothing to offer
};

struct NetworkState;

// Messages written and waiting for the user (the review queue's length).
int reviewWaiting(const NetworkState& network);

// The person asked not to be contacted: every unfinished enrollment of theirs ends ("opted_out"),
// and a message written for them leaves the review queue unsent.
void endEnrollmentsOf(NetworkState& network, const std::string& contactId);

}  // namespace devserver
