/*
 * Turns single JSON records into the one-line texts under the work page's rows. The subtitle
 * functions read their keys through textOf and timeOf, so a missing value shortens the line
 * instead of failing the row. Nothing is stored between calls.
 */
#include "screens/work/work_text.h"

#include "api/json_read.h"

#include <QLocale>
#include <cmath>

namespace WorkText {

namespace {
const QString kDot = QString::fromUtf8(" \u00B7 ");
}

QString time(const QDateTime& when)
{
    // Fixed to US English, whatever the desktop's locale: every workspace page reads alike.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(when.toLocalTime(), QStringLiteral("MMM d h:mm AP"));
}

QString timeOf(const boost::json::object& record, std::string_view key)
{
    const auto when = JsonRead::optDate(record, key);
    // A date that was read but is not valid also gives the empty text, so time() formats only real
    // dates.
    return when && when->isValid() ? time(*when) : QString();
}

QString textOf(const boost::json::object& record, std::string_view key)
{
    return JsonRead::optAsText(record, key).value_or(QString());
}

QString taskSubtitle(const boost::json::object& task)
{
    QString line = textOf(task, "status");
    const auto* attempts = task.if_contains("attempts");
    // The kind is tested first because to_number throws on a value that is not a number. An
    // attempts value sent as the text "2" therefore adds no retry part.
    if (attempts && attempts->is_number() && attempts->to_number<double>() > 0)
        line += kDot + QStringLiteral("retry ") + JsonRead::asText(*attempts);
    if (const auto note = JsonRead::optAsText(task, "note"))
        line += kDot + *note;
    return line;
}

QString goalSubtitle(const boost::json::object& goal)
{
    // The separators are written even around empty values: without a cadence the line starts with
    // the dot.
    return textOf(goal, "cadence") + kDot + textOf(goal, "status") + kDot + QStringLiteral("next ") +
           timeOf(goal, "next_check_at");
}

QString watchSubtitle(const boost::json::object& watch)
{
    qint64 hours = 0;
    if (const auto* minutes = watch.if_contains("cadence_minutes"); minutes && minutes->is_number()) {
        // Out of range counts as missing: converting it would be undefined.
        const double value = minutes->to_number<double>();
        // The fraction goes first, then the rest of the hour: 90.5 becomes 90 and gives 1 h, 45
        // gives 0 h, the same as a missing value.
        if (std::isfinite(value) && std::abs(value) < 1e12)
            hours = qint64(value) / 60;
    }
    QString line = QStringLiteral("when ") + textOf(watch, "condition") + kDot + QStringLiteral("every ") +
                   QString::number(hours) + QStringLiteral(" h") + kDot + textOf(watch, "status");
    if (const auto last = JsonRead::optAsText(watch, "last_value"))
        line += kDot + QStringLiteral("last: ") + *last;
    return line;
}

int minutesUntilTomorrowNine(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    // The day is added to the local date, as a UTC date may already be another day. From 8:00 the
    // result is 25 hours, 1500 minutes; from 23:30 it is 570, if the clocks do not change.
    const QDateTime target(local.date().addDays(1), QTime(9, 0), Qt::LocalTime);
    // secsTo counts real seconds, so a night with a change of the clocks gives what really passes.
    return int(local.secsTo(target) / 60);
}

}  // namespace WorkText
