/*
 * Turns JSON text into Boost.JSON values and those into Qt types. parse() bounds the nesting, and
 * the readers then look up keys, mostly through present(), which folds a missing key and a null
 * into one nullptr. On top of it, typed readers such as optText() and optList() throw
 * MalformedJson for a value of another type, while flag(), textEquals(), listOrNone() and their
 * like answer without throwing. Returned pointers and views point into the caller's object, so
 * they last only while that object lives unchanged.
 */
#include "api/json_read.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
std::string describe(std::string_view key, std::string_view expected)
{
    return "Malformed reply: \"" + std::string(key) + "\" is not " + std::string(expected);
}
}  // namespace

MalformedJson::MalformedJson(std::string_view key, std::string_view expected)
    : std::runtime_error(describe(key, expected)), m_key(key)
{
}

JsonTooDeep::JsonTooDeep()
    : std::runtime_error("The reply is nested deeper than " + std::to_string(JsonRead::kMaxDepth) + " levels")
{
}

namespace JsonRead {

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString toQString(const boost::json::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toUtf8(const QString& text)
{
    return text.toStdString();
}

// An all-ASCII piece is widened at once. Otherwise the ASCII prefix is copied and the rest decoded
// by hand into a buffer enlarged for the worst case; if a bad sequence turns up, Qt decodes the
// whole piece again from its start. The last resize() trims the unused tail.
qsizetype appendUtf8(QString& out, std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    // Streamed pieces are mostly ASCII, which widens in place with one call.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    // Tests eight bytes at a time: a set top bit in any of them marks a non-ASCII byte. The mask
    // is the same for every byte, so byte order does not matter, and memcpy avoids an unaligned
    // read.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    // Finds the exact end of the ASCII prefix, inside the block that stopped the loop above or
    // among the last bytes, fewer than eight.
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n) {
        out.append(QLatin1StringView(utf8.data(), qsizetype(n)));
        return qsizetype(n);
    }
    // A UTF-8 byte never yields more than one UTF-16 unit, so the byte count bounds the growth;
    // resize() grows geometrically and shrinking afterwards keeps the capacity.
    const qsizetype before = out.size();
    out.resize(before + qsizetype(n));
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + before;
    char16_t* w = begin;
    for (size_t j = 0; j < i; ++j)
        *w++ = p[j];
    // Well-formed UTF-8, decoded directly; anything else goes to Qt's decoder, which replaces
    // bad sequences the way the rest of the client does.
    bool wellFormed = true;
    // The lead-byte ranges and the extra second-byte checks refuse overlong forms, encoded
    // surrogates and values past U+10FFFF. For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            *w++ = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            *w++ = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80 &&
                   !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] > 0x9F)) {
            *w++ = char16_t(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80 &&
                   (p[i + 3] & 0xC0) == 0x80 && !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] > 0x8F)) {
            // Values past U+FFFF need a surrogate pair: F0 9F 98 80 gives U+1F600, written as D83D
            // DE00, so four bytes become two units.
            const char32_t u =
                ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            *w++ = QChar::highSurrogate(u);
            *w++ = QChar::lowSurrogate(u);
            i += 4;
        } else {
            // A character cut off at the end of the piece lands here too, so streamed text has to
            // be split between characters to arrive intact.
            wellFormed = false;
            break;
        }
    }
    if (!wellFormed) {
        // Starts again at begin, overwriting what the loop wrote. Stateless makes an unfinished
        // sequence at the end an error now, since no later call could complete it.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        w = reinterpret_cast<char16_t*>(
            decoder.appendToBuffer(reinterpret_cast<QChar*>(begin), QByteArrayView(utf8.data(), qsizetype(n))));
    }
    const qsizetype added = qsizetype(w - begin);
    out.resize(before + added);
    return added;
}

boost::json::string toJsonString(const QString& text)
{
    // The length is passed along, so a U+0000 inside the text does not cut it short.
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

const value* present(const object& o, std::string_view key)
{
    // Events and records are small objects: a plain scan beats the general lookup. Keys are
    // unique, so the first match is the one find() would give.
    if (o.size() <= 8) {
        for (const auto& kv : o) {
            const auto k = kv.key();
            // Sizes are compared first, so memcmp never reads past the end of a shorter key.
            if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0)
                return kv.value().is_null() ? nullptr : &kv.value();
        }
        return nullptr;
    }
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null())
        return nullptr;
    return &it->value();
}

std::optional<QString> optText(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw MalformedJson(key, "a text");
    return toQString(v->get_string());
}

std::optional<std::string_view> optTextView(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw MalformedJson(key, "a text");
    const boost::json::string& s = v->get_string();
    return std::string_view(s.data(), s.size());
}

QString text(const object& o, std::string_view key, const QString& fallback)
{
    return optText(o, key).value_or(fallback);
}

// An empty text counts as present; an absent or null key throws, and the message then ends in "is
// not present".
QString requiredText(const object& o, std::string_view key)
{
    auto t = optText(o, key);
    if (!t)
        throw MalformedJson(key, "present");
    return *t;
}

// A Boost.JSON number is one of three kinds, so each is tried in turn. Integers beyond 2^53 may
// lose their low digits in the double.
std::optional<double> optNumber(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return double(v->get_int64());
    if (v->is_uint64())
        return double(v->get_uint64());
    if (v->is_double())
        return v->get_double();
    throw MalformedJson(key, "a number");
}

std::optional<qint64> optWhole(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // Capped before the cast, because an unsigned value above INT64_MAX would turn negative.
    if (v->is_uint64())
        return qint64(std::min<std::uint64_t>(v->get_uint64(), std::uint64_t(INT64_MAX)));
    if (v->is_double()) {
        const double d = std::trunc(v->get_double());
        // An infinity or NaN has no whole part; it counts as 0, not as malformed.
        if (!std::isfinite(d))
            return 0;
        // Casting a double outside qint64's range is undefined, and INT64_MAX has no exact double.
        // The limit of 9.2e18 lies just below 2^63 (about 9.223e18), so values between the two are
        // clamped as well.
        if (d >= 9.2e18)
            return INT64_MAX;
        if (d <= -9.2e18)
            return INT64_MIN;
        return qint64(d);
    }
    throw MalformedJson(key, "a number");
}

qint64 whole(const object& o, std::string_view key, qint64 fallback)
{
    return optWhole(o, key).value_or(fallback);
}

std::optional<qint64> wholeIfNumber(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    // The number check comes first, so optWhole() cannot reach its throw.
    return v && v->is_number() ? optWhole(o, key) : std::nullopt;
}

std::optional<bool> optBool(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_bool())
        throw MalformedJson(key, "true or false");
    return v->get_bool();
}

bool boolean(const object& o, std::string_view key, bool fallback)
{
    return optBool(o, key).value_or(fallback);
}

bool flag(const object& o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_bool() && it->value().get_bool();
}

// Not the opposite of flag(): both give false for an absent, null or non-boolean value, which lets
// a caller tell an explicit false from a missing one.
bool isFalse(const object& o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_bool() && !it->value().get_bool();
}

bool textEquals(const object& o, std::string_view key, std::string_view literal)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() && std::string_view(it->value().get_string()) == literal;
}

// An empty list gives a pointer to an empty array; nullptr means absent or null.
const array* optList(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return nullptr;
    if (!v->is_array())
        throw MalformedJson(key, "a list");
    return &v->get_array();
}

const object* optObject(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return nullptr;
    if (!v->is_object())
        throw MalformedJson(key, "an object");
    return &v->get_object();
}

const array* listOrNone(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

const object* objectOrNone(const object& o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_object())
        return nullptr;
    return &it->value().get_object();
}

// The key only names the list in the error message; nothing is looked up with it.
const object& elementObject(const value& item, std::string_view key)
{
    if (!item.is_object())
        throw MalformedJson(key, "a list of objects");
    return item.get_object();
}

// An absent or null key gives an empty list, so callers cannot tell it from a list that was sent
// empty.
QStringList textList(const object& o, std::string_view key)
{
    QStringList out;
    if (const array* list = optList(o, key)) {
        out.reserve(qsizetype(list->size()));
        for (const value& item : *list) {
            if (!item.is_string())
                throw MalformedJson(key, "a list of texts");
            out.append(toQString(item.get_string()));
        }
    }
    return out;
}

QString asText(const value& v)
{
    switch (v.kind()) {
    case boost::json::kind::string: return toQString(v.get_string());
    case boost::json::kind::int64: return QString::number(v.get_int64());
    case boost::json::kind::uint64: return QString::number(v.get_uint64());
    case boost::json::kind::double_: {
        const double d = v.get_double();
        // Below 1e15 a whole double is exact and fits qint64, so 3.0 reads "3". From there on the
        // 'g' form is used, and 1e15 reads "1e+15".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 reads "0.3".
        return QString::number(d, 'g', 17 - 2);
    }
    case boost::json::kind::bool_: return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::null: return {};
    default: return toQString(boost::json::serialize(v));
    }
}

std::optional<QString> optAsText(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    return asText(*v);
}

// Tries the form with milliseconds, then the one without, then the text with its surplus fraction
// digits removed; the first that parses is taken.
std::optional<QDateTime> parseDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        // Servers often send six fractional digits ("…:05.123456+00:00"); Qt reads at most three.
        static const QRegularExpression micro(QStringLiteral("(\\.\\d{3})\\d+"));
        QString cut = t;
        // Only digits after the third are removed, so the zone survives: "05.123456+00:00" becomes
        // "05.123+00:00". The rest is cut, not rounded.
        cut.replace(micro, QStringLiteral("\\1"));
        dt = QDateTime::fromString(cut, Qt::ISODateWithMs);
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

std::optional<QDateTime> optDate(const object& o, std::string_view key)
{
    const value* v = present(o, key);
    if (!v)
        return std::nullopt;
    // Going through asText() means a value of another type ends as an unreadable date and does not
    // throw MalformedJson.
    return parseDate(asText(*v));
}

void testText(const object& o, std::string_view key)
{
    (void)optText(o, key);
}

boost::json::parse_options parseOptions()
{
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    return options;
}

value parse(std::string_view text)
{
    boost::system::error_code ec;
    value v = boost::json::parse(text, ec, {}, parseOptions());
    // Tested before the general case, because too_deep also sets ec and would otherwise be
    // reported as text that is not JSON.
    if (ec == boost::json::error::too_deep)
        throw JsonTooDeep();
    if (ec)
        throw std::runtime_error("Reply is not JSON: " + ec.message());
    return v;
}

value parse(const QString& text)
{
    // The view borrows these bytes only during the call; the parsed value keeps copies of its own,
    // so the buffer may go on return.
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::string serialize(const value& v)
{
    return boost::json::serialize(v);
}

}  // namespace JsonRead
