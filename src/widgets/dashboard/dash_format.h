#pragma once
// Rupee amounts and the lenient readers of dashboard payloads. The back end sends an amount
// either as a text it already formatted (shown exactly as sent) or as a number of paise under
// "<key>_paise" (else "paise"); payload values may be numbers or numeric texts, so every section
// reads them through these functions. All are pure; non-finite amounts count as missing, and so
// do counts and percents out of their range (sections read those through count and percent).
//
// Usage:
//   title->setText(Dash::moneyText(payload, "spent"));      // "₹4,210" as sent, or from spent_paise
//   axis->setText(Dash::rupeesShort(250000));               // "₹2.5L"
//   const auto orders = Dash::count(payload.if_contains("orders"));   // 12 from 12, 12.9 or " 12 "
//   const auto share = Dash::percent(row.if_contains("share_pct"));   // none for 1e300
//   for (const boost::json::object& row : Dash::maps(payload.if_contains("rows"))) ...

#include <QString>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace Dash {

// ---- money

// The value divided by 100 when it is a JSON number (whole or not); none for a text or nothing.
std::optional<double> paiseToRupees(const boost::json::value* value);
// The amount's own text under `key` unless empty or "null"; else rupees of "<key>_paise", or of
// "paise" when "<key>_paise" is missing; else an empty text.
QString moneyText(const boost::json::object& payload, std::string_view key);
// "₹12,34,567", "-₹2,500": Indian grouping, no decimals, halves away from zero; the sign follows
// the unrounded amount (-0.4 gives "-₹0"). Empty for a non-finite amount.
QString rupees(double amount);
// A run of digits grouped the Indian way: "1234567" as "12,34,567" (the last three digits, then
// pairs, the one or two left over leading).
QString indianGrouping(const QString& digits);
// "₹1.5k", "₹2.5L", "₹1Cr"; below 1,000 the full text. Empty for a non-finite amount.
QString rupeesShort(double amount);
// A positive number without decimals when it is whole, else with exactly one decimal rounded
// half up on the stored double's exact value (1.25 gives "1.3", 1.96 gives "2.0").
QString trim(double x);

// ---- readers (a null pointer or a JSON null is a missing value)

// The value's text: texts unchanged, whole numbers as digits, other numbers in their shortest
// form ("1234.5"; "1234.0" for a number written with a point), true/false; empty when missing.
QString text(const boost::json::value* value);
// A whole number: numbers cut toward zero, texts of an optional sign and digits (blanks around).
std::optional<qint64> toInt(const boost::json::value* value);
// A finite double from a number or a decimal text (sign, fraction and exponent allowed).
std::optional<double> num(const boost::json::value* value);
// A count or a number of days as toInt reads it, within ±kCountLimit; a value beyond counts as
// missing, so no arithmetic on it (a difference, a negation, a cast to int) can overflow.
inline constexpr qint64 kCountLimit = 1'000'000'000;
std::optional<qint64> count(const boost::json::value* value);
// A share, rate or change in percent as num reads it, within ±kPercentLimit; a value beyond is no
// share anybody can mean and counts as missing.
inline constexpr double kPercentLimit = 1'000'000;
std::optional<double> percent(const boost::json::value* value);
// The number in a money text after dropping everything but digits, points and minus signs
// ("₹1,23,456" gives 123456).
std::optional<double> parseMoney(const QString& text);
// The JSON objects of a list, in order; anything else is an empty list.
std::vector<boost::json::object> maps(const boost::json::value* value);

// ---- counts and changes

// "1 order", "0 orders", "-1 days".
QString plural(qint64 n, const QString& word);
// A share or change as whole percent digits without the sign ("13" for 12.5, "-8" for -7.5,
// "0" for -0.4), exact for any finite value; empty for a non-finite one.
QString roundedPercent(double pct);
// "▲ 13%" for 12.5, "▼ 8%" for -7.5; the arrow follows the unrounded sign (-0.4 gives "▼ 0%").
QString deltaText(double pct);

}  // namespace Dash
