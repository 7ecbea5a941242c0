/*
 * Reads the action object of a run and turns actions into the short sentences a conversation
 * shows. fromJson keeps the name and a copy of the arguments; describeClientAction picks a
 * sentence by the name and fills it from the arguments. workTabIndex stands apart and maps a tab's
 * name or number to its position. Nothing here keeps state between calls.
 */
#include "models/client_action.h"

#include "api/json_read.h"

#include <QUrl>

using boost::json::object;

ClientAction ClientAction::fromJson(const object& o)
{
    ClientAction a;
    a.action = JsonRead::text(o, "action");
    if (const object* args = JsonRead::optObject(o, "args"))
        a.args = *args;
    // Called only for its check: the value is dropped, but an "id" that is not a text still
    // throws.
    JsonRead::testText(o, "id");
    return a;
}

namespace {

QString argText(const object& args, std::string_view key)
{
    return JsonRead::optAsText(args, key).value_or(QString());
}

QString navigationLabel(const QString& to)
{
    struct Label {
        const char16_t* target;
        const char* label;
    };
    static constexpr Label labels[] = {
        {u"chat", "Chat"},          {u"dashboard", "Dashboard"}, {u"dashboards", "Dashboards"},
        {u"work", "Tasks & goals"}, {u"activity", "Activity"},   {u"integrations", "Integrations"},
        {u"settings", "Settings"},
    };
    for (const auto& l : labels) {
        if (to == QStringView(l.target))
            return QString::fromLatin1(l.label);
    }
    return to;
}

}  // namespace

QString titleForm(const QString& text)
{
    QStringList words;
    qsizetype start = 0;
    // Runs one step past the end so that the last piece is closed as if a separator followed; the
    // size test keeps text[i] in range. For "a--b" the empty piece between the dashes is skipped
    // and the result is "A B".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'_' && text[i] != u'-')
            continue;
        if (i > start) {
            QString piece = text.mid(start, i - start);
            // Upper-case the first character, which may be a surrogate pair.
            const char32_t first = piece.at(0).isHighSurrogate() && piece.size() > 1
                                       ? QChar::surrogateToUcs4(piece[0], piece[1])
                                       : char32_t(piece[0].unicode());
            const qsizetype width = first > 0xFFFF ? 2 : 1;
            // Upper-casing can lengthen the text ("ß" becomes "SS"), so the replacement need not
            // have the width of what it replaces.
            piece.replace(0, width, QString::fromUcs4(&first, 1).toUpper());
            words << piece;
        }
        start = i + 1;
    }
    return words.join(u' ');
}

QString describeClientAction(const QString& name, const object& args)
{
    if (name == u"open_url") {
        // Only the host is shown, not the path or query; an address that does not parse or has no
        // host gets the fixed text.
        const QUrl url(argText(args, "url"));
        const QString host = url.isValid() ? url.host() : QString();
        return host.isEmpty() ? QStringLiteral("Opened a link") : QStringLiteral("Opened ") + host;
    }
    if (name == u"navigate") {
        QString note = QStringLiteral("Opened ") + navigationLabel(argText(args, "to"));
        const QString id = argText(args, "id");
        if (!id.isEmpty())
            note += QStringLiteral(" → ") + titleForm(id);
        return note;
    }
    if (name == u"set_appearance")
        return QStringLiteral("Switched to ") + argText(args, "value") + QStringLiteral(" appearance");
    if (name == u"copy_text")
        return QStringLiteral("Copied to clipboard");
    if (name == u"download_text")
        // Until the file is written (and in a stored chat, where nobody knows) it was only offered.
        return QStringLiteral("Offered to save ") + argText(args, "filename");
    if (name == u"highlight_category")
        return QStringLiteral("Highlighted ") + titleForm(argText(args, "id")) + QStringLiteral(" in the panel");
    if (name == u"read_aloud")
        return QStringLiteral("Read aloud");
    if (name == u"scroll_to")
        return QStringLiteral("Scrolled to the ") + argText(args, "target");
    if (name == u"show_toast")
        return QStringLiteral("Showed: ") + argText(args, "text");
    // A name matched by no case above is reported as not done: "play_song" gives "Couldn't do play
    // song".
    QString spaced = name;
    spaced.replace(u'_', u' ');
    return QStringLiteral("Couldn't do ") + spaced;
}

std::optional<int> workTabIndex(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const QString t = name->trimmed().toLower();
    // A whole number, however long, is clamped; the sign alone decides for one that overflows.
    qsizetype digitsFrom = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    // A lone sign or an empty text has no digits, so it goes on to the names and ends as none.
    bool whole = t.size() > digitsFrom;
    // Since only ASCII digits pass, a failure of toLongLong below can only mean overflow.
    for (qsizetype i = digitsFrom; whole && i < t.size(); ++i)
        whole = t[i] >= u'0' && t[i] <= u'9';
    if (whole) {
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok)
            return t.startsWith(u'-') ? 0 : 4;
        // Clamped while still 64 bits wide: 4294967296 gives 4, where narrowing to int first would
        // give 0.
        return int(std::clamp<qint64>(n, 0, 4));
    }
    // The position is the returned index, so the order is fixed; the loop's 5 and the clamp's 4
    // must change with the length.
    static const char16_t* const tabs[] = {u"tasks", u"goals", u"watches", u"reminders", u"notifications"};
    for (int i = 0; i < 5; ++i) {
        if (t == QStringView(tabs[i]))
            return i;
    }
    return std::nullopt;
}
