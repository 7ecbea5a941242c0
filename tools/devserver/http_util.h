// Request and reply helpers shared by the endpoint files: raw-target splitting, JSON bodies and
// JSON replies.
#pragma once

#include <boost/json.hpp>
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct RawTarget {
    std::string path;   // still percent-encoded, without the query
    std::string query;  // without the "?"
};

RawTarget splitTarget(const std::string& target);

// Splits a raw path at "/" and percent-decodes each segment on its own, so that an encoded "/"
// stays inside its segment. None when a segment is "." or ".." (before or after decoding).
std::optional<std::vector<std::string>> pathSegments(const std::string& rawPath);

std::string percentDecode(const std::string& s);

void replyJson(httplib::Response& res, int status, const boost::json::value& body);
void replyDetail(httplib::Response& res, int status, const std::string& detail);

// The request body as a JSON object; an empty body is an empty object unless allowEmpty is false.
// None (and a reply with the given status already set) when the body is not a JSON object.
std::optional<boost::json::object> bodyObject(const httplib::Request& req, httplib::Response& res, int status = 400,
                                              bool allowEmpty = true);

// The query's "limit": `fallback` when absent; none (with a 422 reply set) when it is not a whole
// number of at least 1.
std::optional<int64_t> limitParam(const httplib::Request& req, httplib::Response& res, int64_t fallback);

// A JSON number with no fractional part, as an integer; none for anything else.
std::optional<int64_t> wholeNumber(const boost::json::value& v);

// Text of a key, or empty text when absent or not a text.
std::string textField(const boost::json::object& o, const char* key);

// ASCII letters in lower case; other bytes unchanged.
std::string lower(std::string_view text);
// Without blanks, tabs and line ends at either end.
std::string trimmed(std::string_view text);
// Standard base64 with "=" padding.
std::string base64(std::string_view bytes);
// A contact's "name" up to its first blank.
std::string firstName(const boost::json::object& contact);

// Uploads: a profile photo and a LinkedIn export at most these sizes.
inline constexpr std::size_t kAvatarCapBytes = 5u << 20;
inline constexpr std::size_t kImportCapBytes = 60u << 20;

// How large a request body to a path may be, and what a larger one is told (413). A body is
// checked against it before any of it is kept, by its declared length or while it arrives.
struct BodyLimit {
    std::size_t bytes;
    const char* detail;
};
BodyLimit bodyLimitFor(std::string_view rawPath);

}  // namespace devserver
