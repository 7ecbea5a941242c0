#pragma once
// The texts of the learning page, made from the back end's replies as they came. Values are
// read leniently: a missing key counts as empty (or 0), entries that are not objects are skipped.

#include <QString>
#include <QStringList>
#include <boost/json/object.hpp>
#include <vector>

namespace LearningText {

// The objects of the list under `key` (none when missing or not a list).
std::vector<boost::json::object> objects(const boost::json::object& record, std::string_view key);

// What a finished pass says: "Nothing new to learn from yet." when it skipped, else
// "1 proposal from 4 conversations.", "3 proposals from …" (the count decides the word).
QString passReport(const boost::json::object& report);
// "Last pass <time> · <result>", or empty when "last_run_at" is missing or not a time.
QString lastPass(const boost::json::object& state);
// A proposal's heading: its "title", else its "name".
QString heading(const boost::json::object& proposal);
// "from N conversation(s)", N the length of "evidence" (0 when missing).
QString evidenceLine(const boost::json::object& proposal);
// Every "insights" entry of every object, in order, each as "• entry".
QStringList insightLines(const boost::json::object& record);

}  // namespace LearningText
