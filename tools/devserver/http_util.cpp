/*
 * Turns the raw parts of a request into checked values and writes the JSON replies, keeping no
 * state of its own. Failures come back in two ways: bodyObject and limitParam set the error reply
 * themselves, so a caller that gets none only has to return, while pathSegments, wholeNumber and
 * textField just hand back none or empty text and leave the answer to the caller. Error replies go
 * through replyDetail and so share the shape {"detail": ...}.
 */
#include "http_util.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>

namespace devserver {

namespace json = boost::json;

RawTarget splitTarget(const std::string& target)
{
    // Only the first "?" splits: "/a?b=1?c" gives "/a" and "b=1?c". "/a" and "/a?" both end up
    // with an empty query.
    const auto q = target.find('?');
    if (q == std::string::npos)
        return {target, {}};
    return {target.substr(0, q), target.substr(q + 1)};
}

std::string percentDecode(const std::string& s)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands, so "%4G" and a trailing "%4"
        // pass unchanged. "%2F" becomes 2 * 16 + 15 = 47, a "/". Decoding is a single pass:
        // "%252F" yields "%2F". A "+" is not turned into a blank.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::optional<std::vector<std::string>> pathSegments(const std::string& rawPath)
{
    if (rawPath.empty() || rawPath[0] != '/')
        return std::nullopt;
    std::vector<std::string> out;
    size_t start = 1;
    while (true) {
        // Empty segments are kept: "/a/" gives "a" and "", and "/" alone gives one empty segment.
        const size_t slash = rawPath.find('/', start);
        const std::string raw = rawPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const std::string seg = percentDecode(raw);
        if (raw == "." || raw == ".." || seg == "." || seg == "..")
            return std::nullopt;
        out.push_back(seg);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

void replyJson(httplib::Response& res, int status, const json::value& body)
{
    res.status = status;
    res.set_content(json::serialize(body), "application/json");
}

void replyDetail(httplib::Response& res, int status, const std::string& detail)
{
    replyJson(res, status, json::object{{"detail", detail}});
}

std::optional<json::object> bodyObject(const httplib::Request& req, httplib::Response& res, int status, bool allowEmpty)
{
    // A body of blanks counts as empty too. Callers then get an object without keys, so they must
    // check for the keys they need.
    if (allowEmpty && req.body.find_first_not_of(" \t\r\n") == std::string::npos)
        return json::object{};
    boost::system::error_code ec;
    // With the error code passed in, malformed JSON is reported through ec instead of an
    // exception.
    json::value v = json::parse(req.body, ec);
    if (ec || !v.is_object()) {
        replyDetail(res, status, "The body must be a JSON object");
        return std::nullopt;
    }
    return std::move(v.get_object());
}

std::optional<int64_t> wholeNumber(const json::value& v)
{
    if (v.is_int64())
        return v.get_int64();
    // Above INT64_MAX the conversion would turn the number negative, so there is none.
    if (v.is_uint64())
        return v.get_uint64() > uint64_t(INT64_MAX) ? std::nullopt : std::optional<int64_t>(int64_t(v.get_uint64()));
    if (v.is_double()) {
        const double d = v.get_double();
        // The bound lies below 2^63 (about 9.22e18), which keeps the cast defined. 5.0 gives 5;
        // 5.5 and 1e19 give none.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
            return int64_t(d);
    }
    return std::nullopt;
}

std::string textField(const json::object& o, const char* key)
{
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::optional<int64_t> limitParam(const httplib::Request& req, httplib::Response& res, int64_t fallback)
{
    if (!req.has_param("limit"))
        return fallback;
    const std::string text = req.get_param_value("limit");
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // "5x" fails because end stops at the "x", and "99999999999999999999" because of ERANGE.
    if (text.empty() || *end != '\0' || errno == ERANGE || n < 1) {
        replyDetail(res, 422, "\"limit\" must be a whole number of at least 1");
        return std::nullopt;
    }
    return int64_t(n);
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // tolower is undefined for negative values, which a plain char above 127 may have.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return out;
}

std::string trimmed(std::string_view text)
{
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    // For "  ab " the first kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2.
    return std::string(text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1));
}

std::string base64(std::string_view bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts stop bytes above 127 from being sign-extended over their neighbours' bits.
        const unsigned n =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
    }
    // One byte left over makes two digits and two "=": "M" (77) gives 19 and 16, so "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned n = (unsigned char)bytes[i] << 16;
        out += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
    }
    return out;
}

std::string firstName(const boost::json::object& contact)
{
    const std::string name = textField(contact, "name");
    const auto space = name.find(' ');
    return space == std::string::npos ? name : name.substr(0, space);
}

BodyLimit bodyLimitFor(std::string_view rawPath)
{
    // Room for the multipart framing around the file itself.
    constexpr std::size_t kFraming = 64u << 10;
    if (rawPath == "/api/network/import")
        return {kImportCapBytes + kFraming, "The export is larger than 60 MB"};
    if (rawPath == "/api/me/avatar")
        return {kAvatarCapBytes + kFraming, "The photo is larger than 5 MB"};
    return {64u << 20, "The request is larger than 64 MB"};
}

}  // namespace devserver
