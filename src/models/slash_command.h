#pragma once
// One slash command of the composer's menu, as GET /api/commands delivers it.

#include <boost/json.hpp>
#include <QString>

struct SlashCommand {
    QString command;     // as typed, beginning with "/"
    QString label;       // short description
    QString hint;        // optional second line
    QString insertText;  // what replaces the typed query: "prompt", else "command"

    // Each of "command", "label", "hint", "prompt" and "skill" must be a text or absent; anything
    // else throws MalformedJson.
    static SlashCommand fromJson(const boost::json::object& o);
};
