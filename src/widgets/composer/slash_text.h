#pragma once
// The text rules of the composer's slash menu: which query ends at the caret, which commands
// match it (prefix matches first), and what picking a command does to the text.

#include "models/slash_command.h"

#include <QString>
#include <optional>
#include <vector>

// The "/" query that ends at the caret: "/" at the start of the text or after one whitespace
// character, then ASCII letters, digits, "_" and "-" up to the caret. None otherwise.
std::optional<QString> slashQueryAt(const QString& text, int caret);

// Commands whose command starts with the query, then those whose command or label contains it,
// each group in the given order; every command for an empty query.
std::vector<SlashCommand> filterCommands(const std::vector<SlashCommand>& commands, const QString& query);

struct SlashInsertion {
    int caret;
    QString text;
};
// Replaces the query that ends at the caret with `insert` and one space; unchanged without a
// query.
SlashInsertion insertCommand(const QString& text, int caret, const QString& insert);
