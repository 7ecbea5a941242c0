#pragma once
// The texts of the work page's rows, made from the records as the back end sent them. Values are
// read leniently: a missing or null key gives an empty text, any other value its text form.

#include <QDateTime>
#include <QString>
#include <boost/json/object.hpp>

namespace WorkText {

// A time as the workspace pages show it, in local time and US English: "Dec 13 7:05 PM".
QString time(const QDateTime& when);
// The same for a record's key holding an ISO-8601 text; empty when missing or unreadable.
QString timeOf(const boost::json::object& record, std::string_view key);
// A key's text form; empty when missing or null.
QString textOf(const boost::json::object& record, std::string_view key);

// "running", then " · retry N" when attempts > 0, then " · note" when there is a note.
QString taskSubtitle(const boost::json::object& task);
// "weekly · active · next Dec 13 7:05 PM" ("… · next " when there is no next check).
QString goalSubtitle(const boost::json::object& goal);
// "when below 900 · every 1 h · active · last: 950": whole hours, the remainder dropped.
QString watchSubtitle(const boost::json::object& watch);

// The whole minutes from `now` until 9:00 local time of the next calendar day (also before
// 9:00 in the morning), counted as the clock really runs across a change of the clocks.
int minutesUntilTomorrowNine(const QDateTime& now);

}  // namespace WorkText
