#pragma once
// One update offer of the app-update endpoint.

#include <boost/json.hpp>
#include <QString>
#include <optional>

struct AppUpdate {
    QString version;
    qint64 build = 0;
    QString url;
    QString notes;
    bool required = false;

    // The offer in a reply, or none: only an object whose "update" is true and whose "url" is
    // present and not null is an offer. A "build" that is not a number throws MalformedJson.
    static std::optional<AppUpdate> fromJson(const boost::json::value& reply);

    // Two offers are the same when build, version and "required" agree; a new address or new
    // notes alone do not make a new offer.
    bool sameOffer(const AppUpdate& other) const
    {
        return build == other.build && version == other.version && required == other.required;
    }
};
