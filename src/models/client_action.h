#pragma once
// A client action a run asks for, and the pure texts the conversation shows for it.

#include <boost/json.hpp>
#include <QString>
#include <optional>

struct ClientAction {
    QString action;            // empty when none
    boost::json::object args;  // empty when none

    // "action" (text), "args" (object); an "id", when present, must be a text and is not kept.
    // Throws MalformedJson.
    static ClientAction fromJson(const boost::json::object& o);
};

// The note recorded on a reply for an action (arguments read as text, as they came).
QString describeClientAction(const QString& name, const boost::json::object& args);

// "personal-finance" → "Personal Finance": cut at every "_" and "-", upper-case the first
// character of each non-empty piece, join with single blanks.
QString titleForm(const QString& text);

// The work page's tab that a name or number means: "tasks" 0, "goals" 1, "watches" 2,
// "reminders" 3, "notifications" 4, or a whole number clamped to 0..4; none otherwise.
std::optional<int> workTabIndex(const std::optional<QString>& name);
