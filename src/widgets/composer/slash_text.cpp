/*
 * Finds the slash query that ends at the caret, narrows the command list to it and splices the
 * picked command into the text. insertCommand runs slashQueryAt again on the text and caret it is
 * given, so no query position is kept between typing and picking. All three are free of shared
 * state.
 */
#include "widgets/composer/slash_text.h"

#include <QRegularExpression>

std::optional<QString> slashQueryAt(const QString& text, int caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    // "\z", not "$": "$" also matches before a final line break, and "hi /rem\n" has no query.
    static const QRegularExpression query(QStringLiteral("(?:^|\\s)(/[A-Za-z0-9_-]*)\\z"));
    const auto match = query.match(QStringView(text).left(caret));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::vector<SlashCommand> filterCommands(const std::vector<SlashCommand>& commands, const QString& query)
{
    QString q = query.startsWith(u'/') ? query.mid(1) : query;
    q = q.trimmed().toLower();
    if (q.isEmpty())
        return commands;
    std::vector<SlashCommand> out;
    std::vector<bool> taken(commands.size(), false);
    const QString prefix = QLatin1Char('/') + q;
    // Two passes put prefix matches first; taken keeps a command found here out of the second
    // pass.
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].command.toLower().startsWith(prefix)) {
            out.push_back(commands[i]);
            taken[i] = true;
        }
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        if (!taken[i] && (commands[i].command.toLower().contains(q) || commands[i].label.toLower().contains(q)))
            out.push_back(commands[i]);
    }
    return out;
}

SlashInsertion insertCommand(const QString& text, int caret, const QString& insert)
{
    const auto query = slashQueryAt(text, caret);
    if (!query)
        return {caret, text};
    const QString spaced = insert.endsWith(u' ') ? insert : insert + QLatin1Char(' ');
    // The query length includes its slash: "hi /rem" with caret 7 gives start 3, and inserting
    // "/remind" leaves the caret at 11.
    const int start = caret - int(query->size());
    return {start + int(spaced.size()), text.left(start) + spaced + text.mid(caret)};
}
