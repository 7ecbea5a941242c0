/*
 * Turns the reply of /api/me/usage into a card for the turn limit and a row of monthly statistics.
 * The loader created in the constructor calls back with the reply, and build() reads the numbers,
 * passes them through the static functions and lays out the widgets. Those functions use only
 * their arguments, and the current time is handed in, so their results can be checked without a
 * page. Missing or oddly typed fields fall back to zero, to empty text or to "no limit" and do not
 * stop the page from being built.
 */
#include "settings/usage_section.h"

#include "api/clock.h"
#include "settings/section_loaders.h"
#include "widgets/common/fill_bar.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/labels.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/text_helpers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Boost.JSON keeps signed, unsigned and floating-point numbers as separate kinds, so all three are
// tried. A null object, a missing key, a non-number and a non-finite double give no value, which
// lets callers tell "absent" from 0.
std::optional<double> numberOf(const boost::json::object* o, const char* key)
{
    if (!o)
        return std::nullopt;
    const auto it = o->find(key);
    if (it == o->end())
        return std::nullopt;
    const auto& v = it->value();
    if (v.is_int64())
        return double(v.get_int64());
    if (v.is_uint64())
        return double(v.get_uint64());
    if (v.is_double() && std::isfinite(v.get_double()))
        return v.get_double();
    return std::nullopt;
}

qint64 wholeOf(const boost::json::object* o, const char* key)
{
    const auto n = numberOf(o, key);
    // Casting a double outside the range of qint64 is undefined, so sizes from 9e18 up, just under
    // the type's maximum of about 9.22e18, read as 0. Fractions are cut towards zero: 2.9 becomes
    // 2.
    return n && std::abs(*n) < 9e18 ? qint64(std::trunc(*n)) : 0;
}

// The pointer leads into o and is valid only as long as o is alive and unchanged.
const boost::json::object* objectOf(const boost::json::object& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

}  // namespace

// ---- pure parts ---------------------------------------------------------------------------------

double UsageSection::fractionLeft(std::optional<qint64> limit, qint64 used)
{
    if (!limit)
        return 1;
    // A limit of 0 allows no turn at all: nothing is left (and nothing is divided by it).
    if (*limit <= 0)
        return 0;
    // With a limit of 50, 20 used leaves 30 / 50 = 0.6. 60 used would give -0.2 and is raised to
    // 0, so going over the limit reads as nothing left.
    return std::clamp(double(*limit - used) / double(*limit), 0.0, 1.0);
}

QString UsageSection::percentLeftText(double fraction)
{
    // Adding 0.5 before the floor rounds to the nearest whole: 0.296 becomes 29.6, then 30.1, then
    // "30% left".
    return QString::number(qint64(std::floor(fraction * 100 + 0.5))) + QStringLiteral("% left");
}

QString UsageSection::tokensText(std::optional<double> count)
{
    // An absent count and a non-finite one are both treated as 0, so the comparisons below always
    // work on a real number.
    const double n = count && std::isfinite(*count) ? *count : 0;
    // The larger unit is tested first; otherwise 2,300,000 would already be caught by the
    // thousands and read "2300.0k".
    if (n >= 1'000'000)
        return QString::number(n / 1'000'000, 'f', 1) + QStringLiteral("M");
    if (n >= 1'000)
        return QString::number(n / 1'000, 'f', 1) + QStringLiteral("k");
    return QString::number(qint64(std::trunc(n)));
}

QString UsageSection::spanText(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("now");
    // 180,000 seconds hold 2 days with 7,200 seconds over, which is 2 hours: "2d 2h". Minutes are
    // dropped, so 3,599 seconds read "0d 0h".
    const qint64 days = seconds / 86'400;
    const qint64 hours = (seconds % 86'400) / 3'600;
    return QStringLiteral("%1d %2h").arg(days).arg(hours);
}

QString UsageSection::resetText(const boost::json::value* resetsAt, const QDateTime& now)
{
    if (!resetsAt || !resetsAt->is_string())
        return {};
    const auto& s = resetsAt->get_string();
    const QDateTime when = parseServerTime(QString::fromUtf8(s.data(), qsizetype(s.size())));
    if (!when.isValid())
        return {};
    // secsTo is negative once the reset time has passed, which spanText turns into "now".
    return spanText(now.secsTo(when));
}

// The box is returned without a parent, so the caller has to put it into a layout or container
// that takes it over. Its accessible name joins both texts, for example "Turns: 12", so the figure
// is read out with its meaning.
QWidget* UsageSection::stat(const QString& label, const QString& value)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* shown = new ToneLabel(value, &LumaqTokens::text, 20, QFont::Bold);
    shown->setObjectName(QStringLiteral("statValue"));
    auto* caption = new ToneLabel(label, &LumaqTokens::subtleText, 12.5);
    caption->setObjectName(QStringLiteral("statLabel"));
    column->addWidget(shown);
    column->addWidget(caption);
    box->setAccessibleName(label + QStringLiteral(": ") + value);
    return box;
}

// ---- the page -----------------------------------------------------------------------------------

UsageSection::UsageSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Usage"), {}, parent)
{
    addSpacing(14);
    // The callback makes a new widget on each call: a placeholder while there is no reply, the
    // full page once there is one.
    m_loader =
        new SectionLoader(state, QStringLiteral("/api/me/usage"),
                          [this](const std::optional<boost::json::object>& usage, std::function<void()>) -> QWidget* {
                              if (!usage)
                                  return new EmptyBox(QStringLiteral("Loading\u2026"));
                              return build(*usage);
                          });
    add(m_loader);
}

// Reads everything first and lays it out afterwards. Whether limit is set switches the title,
// amount and line of the first card between daily and monthly figures.
QWidget* UsageSection::build(const boost::json::object& usage)
{
    // A reply without its "daily" or "month" object reads as one with nothing in it.
    const boost::json::object* daily = objectOf(usage, "daily");
    const boost::json::object* month = objectOf(usage, "month");
    // Read with numberOf and not wholeOf, because a missing limit has to stay unset. As 0 it would
    // mean that no turn is allowed, and the bar would be empty instead of full.
    std::optional<qint64> limit;
    if (daily)
        if (const auto n = numberOf(daily, "limit"))
            limit = qint64(std::trunc(*n));
    const qint64 used = wholeOf(daily, "used");
    const double left = fractionLeft(limit, used);
    // if_contains gives null for a missing key, and resetText accepts null.
    const boost::json::value* resetsAt = month ? month->if_contains("resets_at") : nullptr;
    const QString reset = resetText(resetsAt, Clock::now());
    const qint64 turns = wholeOf(month, "turns");

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* limitBox = new QWidget;
    auto* limitColumn = new QVBoxLayout(limitBox);
    limitColumn->setContentsMargins(0, 0, 0, 0);
    limitColumn->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* title = new ToneLabel(limit ? QStringLiteral("Daily turn limit") : QStringLiteral("Turns this month"),
                                &LumaqTokens::text, 16, QFont::DemiBold);
    auto* amount = new ToneLabel(limit ? percentLeftText(left) : QString::number(turns) + QStringLiteral(" turns"),
                                 &LumaqTokens::text, 16, QFont::DemiBold);
    amount->setObjectName(QStringLiteral("usageAmount"));
    head->addWidget(title);
    head->addStretch(1);
    head->addWidget(amount);
    limitColumn->addLayout(head);
    // With 20 turns used of 50 this reads "Rolling 24 hours · 20 of 50 used". The monthly reset
    // belongs only to the case without a limit.
    auto* line = new ToneLabel(limit ? QStringLiteral("Rolling 24 hours \u00b7 %1 of %2 used").arg(used).arg(*limit)
                                     : QStringLiteral("Resets in ") + reset,
                               &LumaqTokens::mutedText, 13.5);
    line->setObjectName(QStringLiteral("usageLine"));
    limitColumn->addWidget(line);
    auto* bar = new FillBar(6, 4);
    bar->setObjectName(QStringLiteral("usageBar"));
    // The bar shows what is left, not what is used: it shrinks as turns are spent and is full when
    // there is no limit.
    bar->setFraction(left);
    bar->setAccessibleName(QStringLiteral("Turns left today"));
    limitColumn->addWidget(bar);
    column->addWidget(settingsCard(limitBox));

    column->addWidget(new SettingsSubHeader(
        QStringLiteral("This month"), QStringLiteral("Turns, tokens and running background work since the 1st.")));
    auto* stats = new FlowBox(28, 14);
    stats->add(stat(QStringLiteral("Turns"), QString::number(turns)));
    stats->add(stat(QStringLiteral("Input tokens"), tokensText(numberOf(month, "input_tokens"))));
    stats->add(stat(QStringLiteral("Output tokens"), tokensText(numberOf(month, "output_tokens"))));
    // This count sits at the top level of the reply, beside "daily" and "month", so it is read
    // from usage itself.
    stats->add(stat(QStringLiteral("Background tasks"), QString::number(wholeOf(&usage, "background_tasks"))));
    stats->add(stat(QStringLiteral("Resets in"), reset));
    column->addWidget(settingsCard(stats));
    return body;
}
