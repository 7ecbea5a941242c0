/*
 * Reads one slash command from JSON; "command" is read first because it stands in for an absent
 * "prompt".
 */
#include "models/slash_command.h"

#include "api/json_read.h"

SlashCommand SlashCommand::fromJson(const boost::json::object& o)
{
    SlashCommand c;
    c.command = JsonRead::text(o, "command");
    c.label = JsonRead::text(o, "label");
    c.hint = JsonRead::text(o, "hint");
    JsonRead::testText(o, "skill");
    c.insertText = JsonRead::optText(o, "prompt").value_or(c.command);
    return c;
}
