#pragma once
// The date and short texts of dashboard sections. Dates are always US English ("Dec 13 7:05 PM",
// "13 Dec", "Sun 13 Dec"), whatever the system's language, and are shown in the fields the time
// carries (a text without a zone reads as local time, one with "Z" or an offset keeps it; nothing
// is converted). These relative times are the dashboards' own: the settings pages use other bands.
//
// Usage:
//   banner->setText(QStringLiteral("synced ") + Dash::agoText(synced.toLocalTime()));
//   const auto due = Dash::dueLabel(days);   chip->setTone(due.role);   chip->setText(due.text);

#include "widgets/common/labels.h"

#include <QDateTime>
#include <QString>
#include <boost/json/value.hpp>

namespace Dash {

// "just now" (also for a time ahead of now), "5 min ago", "3 h ago", "6 d ago", then the time's
// own "Dec 13 7:05 PM". Now is Clock::now().
QString agoText(const QDateTime& time);
// An ISO 8601 date or date-time as "13 Dec"; any other text unchanged.
QString shortDate(const QString& text);
// The value's text as "Sun 13 Dec" when it is a date; else that text (empty for no value).
QString dayDate(const boost::json::value* value);

struct DueLabel {
    QString text;
    ColorRole role;
};
// "4 days overdue" (danger), "Due today" and "Due in 1 day" … "Due in 3 days" (warning), later
// "Due in 4 days" (muted text).
DueLabel dueLabel(qint64 days);

// "abc…@example.com": at most three UTF-16 units of the local part, then an ellipsis; a text
// without "@" longer than three units is cut to three and the ellipsis. A cut never splits a
// surrogate pair (the cut takes one unit fewer instead).
QString maskEmail(const QString& text);

}  // namespace Dash
