/*
 * Turns back-end records into the words, icons and colour roles shown in the activity page's rows.
 * Audit rows start at decisionLook, whose label auditTail puts before the time. Permission rows
 * build their subtitle on scopeLabel. For planned work, a small maker per kind turns a record into
 * a PlannedEntry, and plannedEntries merges the four kinds into one list by date. No call changes
 * anything a later call reads, and relativeNext takes the current time as an argument, so the same
 * input gives the same distance.
 */
#include "screens/activity/activity_text.h"

#include "screens/work/work_text.h"

#include "api/json_read.h"

#include <QLocale>
#include <algorithm>

namespace ActivityText {

namespace {

using WorkText::textOf;

const QString kDot = QString::fromUtf8(" \u00B7 ");

// When an entry without a next time sorts: after everything the agent will plausibly schedule.
QDateTime farFuture()
{
    // This date is a sort key for plannedEntries and is not stored in an entry, so an undated
    // entry still has no next time to show.
    return QDateTime(QDate(2100, 1, 1), QTime(0, 0));
}

QString clockTime(const QDateTime& when)
{
    // The locale is fixed to US English, so the AM/PM form does not follow the system's language.
    // The moment is converted to local time first: 15:05 local reads "3:05 PM".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(when.toLocalTime(), QStringLiteral("h:mm AP"));
}

std::optional<QDateTime> nextOf(const boost::json::object& record, std::string_view key)
{
    // A date that was read but is not valid counts as missing, so the sort and the row texts get
    // either a real moment or none.
    auto when = JsonRead::optDate(record, key);
    if (when && when->isValid())
        return when;
    return std::nullopt;
}

PlannedEntry goalEntry(const boost::json::object& goal)
{
    // The last number is the entry's work tab, set by hand in each of the four makers: tasks 0,
    // goals 1, watches 2, reminders 3. Reordering the work page's tabs means changing them here.
    return {Icon::Flag, JsonRead::optAsText(goal, "title").value_or(QStringLiteral("Goal")),
            QStringLiteral("goal") + kDot + textOf(goal, "cadence") + QStringLiteral(" check-in"),
            nextOf(goal, "next_check_at"), 1};
}

PlannedEntry reminderEntry(const boost::json::object& reminder)
{
    QString subtitle = QStringLiteral("reminder");
    // Chasing takes precedence over repeating: a reminder with status "chasing" and a repeat shows
    // "chasing you" and leaves the repeat out. With neither, the subtitle stays "reminder".
    if (textOf(reminder, "status") == QLatin1String("chasing"))
        subtitle += kDot + QStringLiteral("chasing you");
    else if (const auto repeat = JsonRead::optAsText(reminder, "repeat"))
        subtitle += kDot + *repeat;
    return {Icon::Alarm, JsonRead::optAsText(reminder, "text").value_or(QStringLiteral("Reminder")), subtitle,
            nextOf(reminder, "at"), 3};
}

PlannedEntry watchEntry(const boost::json::object& watch)
{
    return {Icon::Eye, JsonRead::optAsText(watch, "target").value_or(QStringLiteral("Watch")),
            QStringLiteral("watch") + kDot + QStringLiteral("when ") + textOf(watch, "condition") + kDot +
                QStringLiteral("every ") + textOf(watch, "cadence_minutes") + QStringLiteral(" min"),
            nextOf(watch, "next_check_at"), 2};
}

PlannedEntry taskEntry(const boost::json::object& task)
{
    return {Icon::Check, JsonRead::optAsText(task, "title").value_or(QStringLiteral("Task")),
            QStringLiteral("task") + kDot + textOf(task, "status"), nextOf(task, "next_run_at"), 0};
}

}  // namespace

DecisionLook decisionLook(const QString& decision)
{
    // Decisions are matched exactly, case included. These two words read well as they are, so the
    // record's own value becomes the label.
    if (decision == QLatin1String("approved") || decision == QLatin1String("edited"))
        return {Icon::ShieldCheck, &LumaqTokens::accent, decision, false};
    if (decision == QLatin1String("granted"))
        return {Icon::Key, &LumaqTokens::accent, QStringLiteral("allowed by a standing permission"), false};
    if (decision == QLatin1String("rejected"))
        return {Icon::NoEntry, &LumaqTokens::danger, QStringLiteral("rejected"), false};
    if (decision == QLatin1String("flagged"))
        return {Icon::Shield, &LumaqTokens::warning, QStringLiteral("Zurevude removed instructions from what it read"),
                true};
    if (decision == QLatin1String("unknown"))
        return {Icon::Help, &LumaqTokens::warning,
                QString::fromUtf8("outcome unknown \u2014 not retried; check the app"), true};
    // "auto" ends up here with the values not matched above. The empty label is what tells
    // auditTail to leave out the separator.
    return {Icon::Wrench, &LumaqTokens::subtleText, QString(), false};
}

QString auditTail(const boost::json::object& record)
{
    const QString decision = JsonRead::optAsText(record, "decision").value_or(QStringLiteral("auto"));
    QString tail = decisionLook(decision).label;
    // The dot belongs to the label: a record without a decision reads as "auto", has no label, and
    // so shows the time alone.
    if (!tail.isEmpty())
        tail += kDot;
    return tail + WorkText::timeOf(record, "ts");
}

QString scopeLabel(const boost::json::object& grant)
{
    const QString scope = textOf(grant, "scope");
    if (scope == QLatin1String("chat"))
        return QStringLiteral("this chat");
    if (scope == QLatin1String("task"))
        return QStringLiteral("this task");
    if (scope == QLatin1String("24h")) {
        // The expiry is looked at for this scope alone; an "expires_at" on a chat or task grant
        // does not change its label.
        const QString until = WorkText::timeOf(grant, "expires_at");
        return until.isEmpty() ? QStringLiteral("24 hours") : QStringLiteral("until ") + until;
    }
    return QStringLiteral("always");
}

QString grantTitle(const boost::json::object& grant)
{
    const QString description = textOf(grant, "description");
    return description.isEmpty() ? textOf(grant, "tool") : description;
}

QString grantSubtitle(const boost::json::object& grant)
{
    // The count is taken as text and not calculated with, so it appears as sent; a missing one
    // reads "used 0×".
    const auto uses = JsonRead::optAsText(grant, "uses");
    QString line = scopeLabel(grant) + kDot + QStringLiteral("used ") + uses.value_or(QStringLiteral("0")) +
                   QString::fromUtf8("\u00D7");
    const auto tool = JsonRead::optAsText(grant, "tool");
    if (tool && JsonRead::optAsText(grant, "description") != tool)
        line += kDot + *tool;
    return line;
}

QString grantsHeader(int count)
{
    return QString::number(count) + QStringLiteral(" standing permission") +
           (count == 1 ? QString() : QStringLiteral("s")) + kDot +
           QStringLiteral("the agent does these without asking");
}

std::vector<PlannedEntry> plannedEntries(const std::vector<std::pair<QString, std::vector<boost::json::object>>>& work)
{
    // Finds the first list of that name, or null when the state has none. The pointer refers into
    // `work`, so nothing is copied and it must not outlive the argument.
    const auto listOf = [&work](const char* kind) -> const std::vector<boost::json::object>* {
        for (const auto& [name, items] : work)
            if (name == QLatin1String(kind))
                return &items;
        return nullptr;
    };
    std::vector<PlannedEntry> entries;
    const auto gather = [&](const char* kind, PlannedEntry (*make)(const boost::json::object&)) {
        if (const auto* items = listOf(kind))
            for (const auto& item : *items)
                entries.push_back(make(item));
    };
    // The order of these four calls is the tie-break: the stable sort below keeps it for equal
    // times, so a goal and a task both due at 9:00 come out goal first. Moving a line changes what
    // users see.
    gather("goals", goalEntry);
    gather("reminders", reminderEntry);
    gather("watches", watchEntry);
    gather("tasks", taskEntry);
    const QDateTime last = farFuture();
    std::stable_sort(entries.begin(), entries.end(), [&last](const PlannedEntry& a, const PlannedEntry& b) {
        return a.next.value_or(last) < b.next.value_or(last);
    });
    return entries;
}

QString relativeNext(const QDateTime& next, const QDateTime& now)
{
    const qint64 d = now.msecsTo(next);
    // Division drops the remainder on both sides of zero, so 59,999 ms ahead and 59,999 ms ago
    // both give 0 minutes and read "now".
    const qint64 minutes = d / 60'000;  // toward zero
    if (minutes > -1 && minutes < 1)
        return QStringLiteral("now");
    // Times less than a minute past were taken by "now", so this is at least one full minute late.
    if (d < 0)
        return QStringLiteral("due") + kDot + WorkText::time(next);
    const qint64 hours = d / 3'600'000;
    if (hours == 0)
        return QStringLiteral("in ") + QString::number(minutes) + QStringLiteral(" min");
    if (hours >= 24)
        return WorkText::time(next);
    // Whole hours are rounded down and the clock time makes up for it: 90 minutes ahead is
    // 5,400,000 ms, giving "in 1 h" followed by the exact time. From 24 hours on, the branch above
    // shows the time alone.
    return QStringLiteral("in ") + QString::number(hours) + QStringLiteral(" h") + kDot + clockTime(next);
}

}  // namespace ActivityText
