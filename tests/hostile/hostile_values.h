#pragma once
// The hostile table every page that shows outside text is fed: markup, a picture that reads an
// endless file, "&", control characters, a text of a megabyte, numbers far out of range, texts
// that read as numbers that are none, and values of the wrong type. Each must show as text or
// as missing, never as markup, a read, a wrong number or a crash.

#include "api/json_read.h"

#include <QString>
#include <QTest>
#include <boost/json.hpp>

#include <vector>

namespace Hostile {

// A text of about a megabyte that ends in markup.
inline QString megabyte()
{
    return QString(1 << 20, u'x') + QStringLiteral("<img src=/dev/zero>");
}

// The texts of the table, by row name; `long` adds the megabyte row.
inline std::vector<std::pair<const char*, QString>> texts(bool withLong = true)
{
    std::vector<std::pair<const char*, QString>> out{
        {"markup", QStringLiteral("<b>bold</b> <a href=\"https://evil.example/\">click</a>")},
        {"picture of /dev/zero", QStringLiteral("<img src=/dev/zero>")},
        {"picture of a local file", QStringLiteral("<img src=\"file:///dev/zero\" width=99999 height=99999> after")},
        {"ampersands", QStringLiteral("AT&T Labs & Co && more")},
        {"control characters", QStringLiteral("a\u0001\u0007\u001b[31m\u202Eb\r\n\tc") + QChar(0) + u'd'},
        {"number-like", QStringLiteral("NaN")},
        {"huge number text", QStringLiteral("1e300")},
    };
    if (withLong)
        out.push_back({"a megabyte", megabyte()});
    return out;
}

// The JSON values of the table: every text above, then numbers and types a field should not hold.
inline std::vector<std::pair<QString, boost::json::value>> values(bool withLong = true)
{
    std::vector<std::pair<QString, boost::json::value>> out;
    for (const auto& [name, text] : texts(withLong))
        out.push_back({QString::fromLatin1(name), JsonRead::toJsonString(text)});
    out.push_back({QStringLiteral("1e300"), 1e300});
    out.push_back({QStringLiteral("-1e300"), -1e300});
    out.push_back({QStringLiteral("past 2^63"), 9.3e18});
    out.push_back({QStringLiteral("below -2^63"), -9.3e18});
    out.push_back({QStringLiteral("largest uint64"), std::uint64_t(18446744073709551615ull)});
    out.push_back({QStringLiteral("Infinity text"), "Infinity"});
    out.push_back({QStringLiteral("an object"), boost::json::object{{"a", 1}}});
    out.push_back({QStringLiteral("a list"), boost::json::array{1, "x", nullptr}});
    out.push_back({QStringLiteral("true"), true});
    out.push_back({QStringLiteral("null"), nullptr});
    return out;
}

// Every one of `keys` set to `value`; the keys in `lists` hold two such objects and the value
// (a text of a megabyte: the value twice, so that a payload stays within a hundred megabytes).
inline boost::json::object everyKey(const std::vector<const char*>& keys, const std::vector<const char*>& lists,
                                    const boost::json::value& value)
{
    boost::json::object entry;
    for (const char* key : keys)
        entry[key] = value;
    boost::json::object out = entry;
    const bool huge = value.is_string() && value.get_string().size() > 65536;
    for (const char* key : lists)
        out[key] = huge ? boost::json::array{value, value} : boost::json::array{entry, entry, value};
    return out;
}

// What no number may show as: a cast out of range or a non-finite value written out.
inline bool showsABrokenNumber(const QString& text)
{
    return text.contains(QLatin1String("9223372036854775808")) || text.contains(QLatin1String("2147483648"));
}

}  // namespace Hostile
