#pragma once
// Lenient, key-by-key reading of the back end's JSON.
//
// Rules shared by every record and run event:
//  - a key read as a JSON type may be absent or null: it then takes its default;
//  - a value of any other type is malformed: reading stops with MalformedJson naming the key;
//  - a flag is true only for the JSON literal true and never fails;
//  - "as text" accepts any value and gives its text form;
//  - dates are ISO-8601 texts that never fail: an unreadable one takes the caller's fallback.
// Records, run events and replies read the server's data only through these functions.

#include <boost/json.hpp>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// JSON nested deeper than JsonRead::kMaxDepth.
class JsonTooDeep : public std::runtime_error {
public:
    JsonTooDeep();
};

class MalformedJson : public std::runtime_error {
public:
    MalformedJson(std::string_view key, std::string_view expected);
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

namespace JsonRead {

using boost::json::array;
using boost::json::object;
using boost::json::value;

QString toQString(std::string_view utf8);
QString toQString(const boost::json::string& s);
std::string toUtf8(const QString& text);
// Appends UTF-8 text to out in place (no temporary QString); gives the UTF-16 units added.
qsizetype appendUtf8(QString& out, std::string_view utf8);
boost::json::string toJsonString(const QString& text);

// The value at key, or nullptr when the key is absent or null.
const value* present(const object& o, std::string_view key);

std::optional<QString> optText(const object& o, std::string_view key);
// The UTF-8 bytes of a text key without converting them; null when absent or null.
std::optional<std::string_view> optTextView(const object& o, std::string_view key);
QString text(const object& o, std::string_view key, const QString& fallback = {});
QString requiredText(const object& o, std::string_view key);

std::optional<double> optNumber(const object& o, std::string_view key);
// The whole part of a number (truncated toward zero).
std::optional<qint64> optWhole(const object& o, std::string_view key);
qint64 whole(const object& o, std::string_view key, qint64 fallback);
// The whole part of a number at key, as optWhole gives it; none for any other value, and never
// fails: for a count a view shows straight from data that no record checked.
std::optional<qint64> wholeIfNumber(const object& o, std::string_view key);

std::optional<bool> optBool(const object& o, std::string_view key);
bool boolean(const object& o, std::string_view key, bool fallback);
bool flag(const object& o, std::string_view key);
// True exactly when key holds the JSON literal false; never fails.
bool isFalse(const object& o, std::string_view key);
// True exactly when key holds a text equal to literal; never fails.
bool textEquals(const object& o, std::string_view key, std::string_view literal);

const array* optList(const object& o, std::string_view key);
// The list at key when it is one; any other value counts as absent and never fails.
const array* listOrNone(const object& o, std::string_view key);
const object* optObject(const object& o, std::string_view key);
// The object at key when it is one; any other value counts as absent and never fails.
const object* objectOrNone(const object& o, std::string_view key);
// An element of the list at key that must be an object (a list of records).
const object& elementObject(const value& item, std::string_view key);
// A list of texts; any element that is not a text makes the key malformed.
QStringList textList(const object& o, std::string_view key);

// Any value's text form: a text as it is, a whole number in decimal, a fractional one in its
// shortest form, true/false, and lists or objects as compact JSON.
QString asText(const value& v);
std::optional<QString> optAsText(const object& o, std::string_view key);

// Reads key as a date: any value's text form parsed as ISO-8601. A zone designator gives that
// instant; none gives local time. Absent or unreadable gives std::nullopt.
std::optional<QDateTime> optDate(const object& o, std::string_view key);
std::optional<QDateTime> parseDate(const QString& text);

// Checks that key holds the given type (or is absent/null) without keeping it.
void testText(const object& o, std::string_view key);

// How deep JSON may nest: far beyond any real reply or event (the parser's own default of 32 is
// not), yet bounded, so that hostile input cannot exhaust memory or the stack of code that walks it.
inline constexpr std::size_t kMaxDepth = 1000;
// The options of every parse of back-end JSON.
boost::json::parse_options parseOptions();

// Parses a JSON text; throws JsonTooDeep past kMaxDepth and std::runtime_error with the
// parser's message when it is not JSON.
value parse(std::string_view text);
value parse(const QString& text);
std::string serialize(const value& v);

}  // namespace JsonRead
