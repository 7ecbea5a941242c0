#pragma once
// Reading the network overview the back end sends (GET /api/network/overview): the figures the
// page shows, read leniently (an absent or malformed value counts as none).

#include <QString>
#include <boost/json.hpp>
#include <optional>

namespace NetworkOverview {

using boost::json::object;

// A number's whole part (toward zero); 0 when absent or not a number.
qint64 count(const object& overview, std::string_view key);
// True when the overview has contacts to show (false too for the object of a failed load).
bool hasContacts(const object& overview);
// "linkedin"."configured" / "linkedin"."linked" (an absent object counts as empty).
bool linkConfigured(const object& overview);
bool linked(const object& overview);
// The Review tab's label: "Review", or "Review (n)" while messages wait.
QString reviewLabel(const std::optional<object>& overview);
// "c_level", "vp" and "director" of "by_seniority", added up.
qint64 decisionMakers(const object& overview);

}  // namespace NetworkOverview
