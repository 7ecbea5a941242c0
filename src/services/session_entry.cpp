/*
 * Turns the token pair into one JSON object text and back; decode() answers none for text it
 * cannot use and lets no standard exception out.
 */
#include "services/session_entry.h"

#include "api/json_read.h"

namespace SessionEntry {

QString encode(const Tokens& tokens)
{
    // Without a refresh token its key is left out altogether, not written as null.
    boost::json::object pair{{"access_token", JsonRead::toJsonString(tokens.access)}};
    if (tokens.refresh)
        pair["refresh_token"] = JsonRead::toJsonString(*tokens.refresh);
    return QString::fromStdString(boost::json::serialize(pair));
}

std::optional<Tokens> decode(const QString& text)
{
    try {
        const boost::json::value parsed = JsonRead::parse(text);
        if (!parsed.is_object())
            return std::nullopt;
        const std::optional<QString> access = JsonRead::optText(parsed.get_object(), "access_token");
        // The access token is required, the refresh token is not: {"access_token":""} counts as
        // damaged.
        if (!access || access->isEmpty())
            return std::nullopt;
        return Tokens{*access, JsonRead::optText(parsed.get_object(), "refresh_token")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace SessionEntry
