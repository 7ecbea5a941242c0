#pragma once
// The texts of the workspace computer page, made from the records as the back end sent them.
// Values are read leniently: a missing or null key gives the default, a number may arrive as a
// whole or a real number.

#include <QString>
#include <QStringList>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace ComputerText {

// A key's whole number; `fallback` when it is missing or not a number.
qint64 intOf(const boost::json::object& record, std::string_view key, qint64 fallback = 0);
// True only for JSON true.
bool isTrue(const boost::json::object& record, std::string_view key);
// The entries of a list that are objects; a value that is not a list gives none.
std::vector<boost::json::object> objects(const boost::json::value* list);

// ---- terminal

// The one line over the receipts: switched off, or what kind of computer it is.
QString summary(const boost::json::object& computer);
// "exit 0", "timed out" or "exit N", then " · N ms", then " · " and the start time when it reads.
QString statusLine(const boost::json::object& receipt);
// True when the status line is a failure's (any exit code but 0, time-outs included).
bool failed(const boost::json::object& receipt);
// An output as shown under a receipt: trailing whitespace removed; empty when it is blank.
QString shownOutput(const boost::json::object& receipt, std::string_view key);

// ---- files

// The path bar's buttons after "workspace": (label, folder it lists), one per part of `folder`.
std::vector<std::pair<QString, QString>> crumbs(const QString& folder);
// Where a new file named `name` (already trimmed) goes from `folder`: a name holding "/" is a
// path of its own; otherwise the name alone at the top, else the folder, "/" and the name.
QString newFilePath(const QString& folder, const QString& name);
// "N bytes" under a file's name.
QString sizeLine(const boost::json::object& item);

// ---- saved tools

// "python · used 3×", then " · last <time>" when it ran (and the time reads), then " (exit N)"
// when N is not 0.
QString toolUsage(const boost::json::object& tool);
// The tool's arguments: its "args" object, empty when missing or not an object.
boost::json::object toolArgs(const boost::json::object& tool);
// The text the run dialog starts with: "{}", or one line per argument in the object's order.
QString argsSkeleton(const boost::json::object& args);
// "key: text" per argument, in the object's order.
QStringList argLines(const boost::json::object& args);
// The typed arguments as JSON (any value); none with the reader's description of the fault.
std::optional<boost::json::value> parseArgs(const QString& text, QString* error = nullptr);
// "name · exit C · D ms".
QString outputTitle(const QString& name, const boost::json::object& result);
// The standard output, then "\n[stderr]\n" and the error output when there is any.
QString outputText(const boost::json::object& result);

}  // namespace ComputerText
