/*
 * Turns an update reply into an offer, or into none unless the update flag is set and a url is
 * present. The other fields are optional: absent version or notes become empty strings.
 */
#include "models/app_update.h"

#include "api/json_read.h"

std::optional<AppUpdate> AppUpdate::fromJson(const boost::json::value& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    const auto& o = reply.get_object();
    if (!JsonRead::flag(o, "update"))
        return std::nullopt;
    const auto url = JsonRead::optAsText(o, "url");
    if (!url)
        return std::nullopt;
    AppUpdate offer;
    offer.url = *url;
    offer.version = JsonRead::optAsText(o, "version").value_or(QString());
    offer.build = JsonRead::whole(o, "build", 0);
    offer.notes = JsonRead::optAsText(o, "notes").value_or(QString());
    offer.required = JsonRead::flag(o, "required");
    return offer;
}
