#pragma once
// The texts and looks of the activity page's rows, made from the records as the back end sent
// them: the audit rows' decisions, the standing permissions' scopes and the planned entries made
// from the application state's work items. Values are read leniently (WorkText::textOf).

#include "widgets/common/icons.h"

#include <QDateTime>
#include <QString>
#include <boost/json/object.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace ActivityText {

// How an audit row shows the record's "decision" ("auto" when missing).
struct DecisionLook {
    Icon icon;
    ColorRole role;  // the icon's colour
    QString label;   // empty for "auto" and every value this client does not know
    bool warn;       // the label and time in the warning colour
};
DecisionLook decisionLook(const QString& decision);
// The text at the end of an audit row: the label and " · " when there is one, then the time when
// "ts" reads as one.
QString auditTail(const boost::json::object& record);

// The scope of a standing permission: "this chat", "this task", "until <time>" (or "24 hours"
// without a readable end) and "always" for any other scope and a missing one.
QString scopeLabel(const boost::json::object& grant);
// The grant's title: its description when not empty, else its tool.
QString grantTitle(const boost::json::object& grant);
// "<scope> · used N×", then " · <tool>" when the tool differs from the description.
QString grantSubtitle(const boost::json::object& grant);
// "N standing permission(s) · the agent does these without asking".
QString grantsHeader(int count);

// One entry of the Planned tab.
struct PlannedEntry {
    Icon icon;
    QString title;
    QString subtitle;
    std::optional<QDateTime> next;
    int workTab;  // the work page's tab that shows this kind
};
// The entries of the work lists (pairs of kind and records, as the application state keeps
// them), goals first, then reminders, watches and tasks, sorted by next time; an entry without
// one comes after every dated entry. Entries with the same time keep that order.
std::vector<PlannedEntry> plannedEntries(const std::vector<std::pair<QString, std::vector<boost::json::object>>>& work);
// "now", "due · <time>", "in N min", "in N h · <clock time>" or the time alone, from `now`.
QString relativeNext(const QDateTime& next, const QDateTime& now);

}  // namespace ActivityText
