/*
 * Turns the overview's JSON into plain counts, flags and labels without throwing on missing keys
 * or unexpected types. The figures go through count(), which relies on wholeOf() to bring the JSON
 * number kinds into the range of qint64.
 */
#include "screens/network/network_overview.h"

#include "api/json_read.h"

namespace NetworkOverview {

namespace {
qint64 wholeOf(const boost::json::value& v)
{
    if (v.is_int64())
        return v.get_int64();
    // Capped before the cast, since a value above INT64_MAX would not fit.
    if (v.is_uint64())
        return qint64(std::min<std::uint64_t>(v.get_uint64(), std::uint64_t(INT64_MAX)));
    if (v.is_double()) {
        const double d = v.get_double();
        // NaN is the one value unequal to itself and gives 0. The bounds lie just inside the
        // qint64 range, so the cast stays defined: 12.9 gives 12 and 1e30 gives 9.2e18.
        return d != d ? 0 : qint64(std::clamp(d, -9.2e18, 9.2e18));
    }
    return 0;
}

const object* linkedIn(const object& overview)
{
    return JsonRead::objectOrNone(overview, "linkedin");
}
}  // namespace

qint64 count(const object& overview, std::string_view key)
{
    const auto* v = overview.if_contains(key);
    return v ? wholeOf(*v) : 0;
}

bool hasContacts(const object& overview)
{
    return count(overview, "contacts") != 0;
}

bool linkConfigured(const object& overview)
{
    const object* l = linkedIn(overview);
    return l && JsonRead::flag(*l, "configured");
}

bool linked(const object& overview)
{
    const object* l = linkedIn(overview);
    return l && JsonRead::flag(*l, "linked");
}

QString reviewLabel(const std::optional<object>& overview)
{
    const qint64 waiting = overview ? count(*overview, "review_waiting") : 0;
    return waiting > 0 ? QStringLiteral("Review (%1)").arg(waiting) : QStringLiteral("Review");
}

qint64 decisionMakers(const object& overview)
{
    const object* levels = JsonRead::objectOrNone(overview, "by_seniority");
    if (!levels)
        return 0;
    // Missing levels add 0: 3 "c_level" and 5 "vp" without "director" give 8.
    return count(*levels, "c_level") + count(*levels, "vp") + count(*levels, "director");
}

}  // namespace NetworkOverview
