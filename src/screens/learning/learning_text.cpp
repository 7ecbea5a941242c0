/*
 * Turns JSON objects from the back end into display strings, with no state kept between calls. The
 * functions share two ways of reading a list: objects() copies out the entries that are objects,
 * while lengthOf() only counts. Sentences that give a number use the count, and the insight lines
 * walk the copied objects.
 */
#include "screens/learning/learning_text.h"

#include "screens/work/work_text.h"

#include "api/json_read.h"

namespace LearningText {

std::vector<boost::json::object> objects(const boost::json::object& record, std::string_view key)
{
    std::vector<boost::json::object> out;
    const auto* list = record.if_contains(key);
    if (!list || !list->is_array())
        return out;
    for (const auto& item : list->get_array())
        if (item.is_object())
            out.push_back(item.get_object());
    return out;
}

namespace {
// Counts entries of any type, so a list of two objects and a null gives 3 here, while objects()
// returns 2.
std::size_t lengthOf(const boost::json::object& record, std::string_view key)
{
    const auto* list = record.if_contains(key);
    return list && list->is_array() ? list->get_array().size() : 0;
}
}  // namespace

QString passReport(const boost::json::object& report)
{
    // Only a real boolean true counts as skipped; a string "true" or a missing key goes on to the
    // counted sentence.
    const auto* skipped = report.if_contains("skipped");
    if (skipped && skipped->is_bool() && skipped->get_bool())
        return QStringLiteral("Nothing new to learn from yet.");
    const std::size_t count = lengthOf(report, "proposals");
    return QString::number(count) + QStringLiteral(" proposal") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" from ") + JsonRead::optAsText(report, "runs").value_or(QStringLiteral("0")) +
           QStringLiteral(" conversations.");
}

QString lastPass(const boost::json::object& state)
{
    const QString when = WorkText::timeOf(state, "last_run_at");
    if (when.isEmpty())
        return {};
    return QStringLiteral("Last pass ") + when + QString::fromUtf8(" \u00B7 ") + WorkText::textOf(state, "last_result");
}

QString heading(const boost::json::object& proposal)
{
    if (const auto title = JsonRead::optAsText(proposal, "title"))
        return *title;
    return WorkText::textOf(proposal, "name");
}

QString evidenceLine(const boost::json::object& proposal)
{
    return QStringLiteral("from ") + QString::number(lengthOf(proposal, "evidence")) +
           QStringLiteral(" conversation(s)");
}

QStringList insightLines(const boost::json::object& record)
{
    QStringList lines;
    // The key occurs on two levels: the record's list holds objects, and each has a list of its
    // own under the same name. Two objects with 2 and 1 entries give three lines.
    for (const auto& insight : objects(record, "insights")) {
        const auto* list = insight.if_contains("insights");
        if (!list || !list->is_array())
            continue;
        for (const auto& entry : list->get_array())
            lines << QString::fromUtf8("\u2022 ") + JsonRead::asText(entry);
    }
    return lines;
}

}  // namespace LearningText
