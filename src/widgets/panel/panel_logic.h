#pragma once
// The pure rules of the left panel: which categories and topics a filter keeps, the name and
// initial shown for the user, the date headings of the chats and the schedule's time labels.

#include "models/records.h"

#include <QDateTime>
#include <QString>
#include <boost/json.hpp>
#include <optional>
#include <vector>

namespace PanelLogic {

// `text` is the filter already trimmed and lower-cased.
bool matchesTopic(const TopicChip& topic, const QString& text);
bool matchesCategory(const CategoryInfo& category, const QString& text);
// The categories the filter text (as typed) keeps, in their order; all of them for a blank filter.
std::vector<const CategoryInfo*> filtered(const std::vector<CategoryInfo>& categories, const QString& query);
// Whether a tile shows a topic: all of them unless the filter is set and the title does not
// contain it, in which case only the topics that match.
bool showTopic(const CategoryInfo& category, const TopicChip& topic, const QString& query);

// The user's shown name: a non-empty "display_name", else the e-mail, else the user id, else "User".
QString shownName(const std::optional<boost::json::object>& me, const std::optional<QString>& email,
                  const std::optional<QString>& userId);
// The first character of the name, upper-cased.
QString initialOf(const QString& name);

// The time label of a scheduled item: "today 9:00 AM", "tomorrow 9:00 AM" or "Tue 3 Mar 9:00 AM",
// after the prefix; empty (prefix included) when the value is absent or not a date-time.
QString whenLabel(const boost::json::value* value, const QString& prefix, const QDateTime& now);

}  // namespace PanelLogic
