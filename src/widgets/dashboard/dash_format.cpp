/*
 * Reads loosely typed JSON values and writes amounts, counts and percents as display text. Callers
 * hand in the pointer from if_contains; missing() treats an absent key and a JSON null alike, and
 * the readers answer with an empty optional or an empty text instead of an error. text() is the
 * common ground: toInt and num fall back to it for values that are not numbers, and moneyText
 * prefers it over the paise path, which runs through paiseToRupees and rupees.
 */
#include "widgets/dashboard/dash_format.h"

#include <QRegularExpression>
#include <boost/json/serialize.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Dash {

namespace {

const QString kRupee = QStringLiteral("\u20B9");

bool missing(const boost::json::value* v)
{
    return !v || v->is_null();
}

// The digits of a whole, non-negative double, exactly (no exponent, no rounding).
QString wholeDigits(double whole)
{
    // A finite double has at most 309 digits before the point, so 400 characters hold it. Callers
    // check for a finite value first.
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), whole, std::chars_format::fixed, 0);
    return QString::fromLatin1(buf.data(), r.ptr - buf.data());
}

// Shortest text that reads back as the same double; a whole value keeps one trailing zero, as
// the number was written with a point ("1234.0").
QString doubleText(double d)
{
    if (!std::isfinite(d))
        return std::isnan(d) ? QStringLiteral("NaN")
                             : (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    std::array<char, 400> buf{};
    const double a = std::fabs(d);
    // From 1e-6 up to 1e21 the number is written out; outside that range it takes an exponent, so
    // 1e21 gives "1e+21" and gets no ".0".
    const bool plain = a == 0 || (a >= 1e-6 && a < 1e21);
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString s = QString::fromLatin1(buf.data(), r.ptr - buf.data());
    if (plain && !s.contains(u'.'))
        s += QStringLiteral(".0");
    return s;
}

std::optional<double> parseDecimal(const QString& raw)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = raw.trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

}  // namespace

QString indianGrouping(const QString& digits)
{
    if (digits.size() <= 3)
        return digits;
    QString head = digits.left(digits.size() - 3);
    const QString tail = digits.right(3);
    QString out;
    out.reserve(digits.size() + digits.size() / 2);
    // The head is what stands before the last three digits. "1234567" leaves "1234", an even
    // length, so it starts with "12" and then ",34"; "123456" leaves "123", an odd length, so it
    // starts with "1" and then ",23".
    const qsizetype lead = head.size() % 2 == 0 ? 2 : 1;
    out += head.left(lead);
    for (qsizetype i = lead; i < head.size(); i += 2) {
        out += u',';
        out += head.mid(i, 2);
    }
    out += u',';
    out += tail;
    return out;
}

std::optional<double> paiseToRupees(const boost::json::value* value)
{
    if (missing(value))
        return std::nullopt;
    if (value->is_int64())
        return double(value->get_int64()) / 100;
    if (value->is_uint64())
        return double(value->get_uint64()) / 100;
    if (value->is_double() && std::isfinite(value->get_double()))
        return value->get_double() / 100;
    return std::nullopt;
}

QString moneyText(const boost::json::object& payload, std::string_view key)
{
    // A number under the key itself counts as own text too and is shown as text() writes it,
    // without a rupee sign or grouping.
    const QString own = text(payload.if_contains(key));
    if (!own.isEmpty() && own != QLatin1String("null"))
        return own;
    const std::string paiseKey = std::string(key) + "_paise";
    const boost::json::value* paise = payload.if_contains(paiseKey);
    // The shared "paise" key stands in only when the amount's own key is absent: a present but
    // unreadable value (a text of digits) shows nothing rather than another amount.
    if (missing(paise))
        paise = payload.if_contains("paise");
    const auto amount = paiseToRupees(paise);
    return amount ? rupees(*amount) : QString();
}

QString rupees(double amount)
{
    if (!std::isfinite(amount))
        return {};
    // std::round takes halves away from zero and is exact; printf-style rounding would take
    // ties to even (2.5 would give 2).
    const double whole = std::round(std::fabs(amount));
    QString out;
    if (amount < 0)
        out += u'-';
    out += kRupee;
    out += indianGrouping(wholeDigits(whole));
    return out;
}

QString trim(double x)
{
    if (!std::isfinite(x))
        return {};
    if (x == std::round(x))
        return wholeDigits(std::fabs(x)).prepend(x < 0 ? QStringLiteral("-") : QString());
    // Enough digits to write the double exactly for any value the short forms pass in (at least
    // 1), so the tie test below looks at the true value rather than at a rounded text.
    std::array<char, 512> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::fixed, 80);
    std::string digits(buf.data(), r.ptr);
    const auto point = digits.find('.');
    // Holds the digits without the point, down to the tenths: 1.25 gives "12", and the next digit,
    // 5, raises it to "13", shown as "1.3".
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, 1);
    if (digits[point + 2] >= '5') {
        // Half up: add one tenth, carrying through the digits.
        int i = int(kept.size()) - 1;
        // Nines turn to zero and pass the one to the left: "99" from 9.96 becomes "00" with i at
        // -1, so a leading 1 makes "100", shown as "10.0".
        while (i >= 0 && kept[std::size_t(i)] == '9')
            kept[std::size_t(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[std::size_t(i)];
    }
    kept.insert(kept.size() - 1, 1, '.');
    return QString::fromLatin1(kept.data(), qsizetype(kept.size())).prepend(x < 0 ? QStringLiteral("-") : QString());
}

QString rupeesShort(double amount)
{
    if (!std::isfinite(amount))
        return {};
    // The band is chosen from the unrounded amount, before trim rounds: 99,999 stays in the
    // thousands and shows as "₹100.0k", while 100,000 shows as "₹1L".
    const double a = std::fabs(amount);
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    if (a >= 10'000'000)
        return sign + kRupee + trim(a / 10'000'000) + QStringLiteral("Cr");
    if (a >= 100'000)
        return sign + kRupee + trim(a / 100'000) + QStringLiteral("L");
    if (a >= 1'000)
        return sign + kRupee + trim(a / 1'000) + QStringLiteral("k");
    return rupees(amount);
}

QString text(const boost::json::value* value)
{
    if (missing(value))
        return {};
    switch (value->kind()) {
    case boost::json::kind::string: {
        const auto& s = value->get_string();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case boost::json::kind::int64: return QString::number(value->get_int64());
    case boost::json::kind::uint64: return QString::number(value->get_uint64());
    case boost::json::kind::double_: return doubleText(value->get_double());
    case boost::json::kind::bool_: return value->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    // Lists and objects come out as JSON text, which the number patterns refuse, so toInt and num
    // give no value for them.
    default: return QString::fromStdString(boost::json::serialize(*value));
    }
}

std::optional<qint64> toInt(const boost::json::value* value)
{
    if (!missing(value)) {
        if (value->is_int64())
            return value->get_int64();
        if (value->is_uint64()) {
            const auto u = value->get_uint64();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(u);
        }
        if (value->is_double()) {
            // 12.9 gives 12 and -12.9 gives -12. The range is checked before the cast, as
            // converting a double outside qint64 is undefined in C++.
            const double t = std::trunc(value->get_double());
            // 2^63 itself does not fit; every double below it does.
            if (!std::isfinite(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0)
                return std::nullopt;
            return qint64(t);
        }
    }
    // Reached by texts and the other kinds. A fraction is refused here, so the text "12.0" gives
    // no value while the number 12.0 gives 12.
    static const QRegularExpression form(QStringLiteral("^[+-]?\\d+$"));
    QString t = text(value).trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> num(const boost::json::value* value)
{
    if (!missing(value)) {
        if (value->is_int64())
            return double(value->get_int64());
        if (value->is_uint64())
            return double(value->get_uint64());
        if (value->is_double())
            return std::isfinite(value->get_double()) ? std::optional<double>(value->get_double()) : std::nullopt;
    }
    return parseDecimal(text(value));
}

std::optional<qint64> count(const boost::json::value* value)
{
    // A value out of range is dropped, not cut to the limit: 1,000,000,001 gives no value,
    // 1,000,000,000 stays.
    const auto n = toInt(value);
    return n && *n >= -kCountLimit && *n <= kCountLimit ? n : std::nullopt;
}

std::optional<double> percent(const boost::json::value* value)
{
    const auto pct = num(value);
    return pct && std::fabs(*pct) <= kPercentLimit ? pct : std::nullopt;
}

std::optional<double> parseMoney(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    // A minus is kept wherever it stands, so "-₹2,500" gives -2500, while a range such as "10-20"
    // fails the pattern in parseDecimal and gives no value.
    for (QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            kept += c;
    if (kept.isEmpty())
        return std::nullopt;
    return parseDecimal(kept);
}

std::vector<boost::json::object> maps(const boost::json::value* value)
{
    std::vector<boost::json::object> out;
    if (missing(value) || !value->is_array())
        return out;
    // The objects are copied, so the rows do not depend on the payload's lifetime. Skipped
    // elements leave no gap: a row's index here may differ from its index in the list.
    for (const auto& element : value->get_array())
        if (element.is_object())
            out.push_back(element.get_object());
    return out;
}

QString plural(qint64 n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

QString roundedPercent(double pct)
{
    if (!std::isfinite(pct))
        return {};
    const double whole = std::round(pct);
    return whole < 0 ? wholeDigits(-whole).prepend(u'-') : wholeDigits(whole);
}

QString deltaText(double pct)
{
    if (!std::isfinite(pct))
        return {};
    // Zero counts as a rise here: 0 gives "▲ 0%".
    const QString arrow = pct < 0 ? QStringLiteral("\u25BC") : QStringLiteral("\u25B2");
    return arrow + u' ' + wholeDigits(std::round(std::fabs(pct))) + u'%';
}

}  // namespace Dash
