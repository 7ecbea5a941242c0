#pragma once
// One md4c parse of a Markdown text, kept as a flat list of events and cut into units: each
// top-level block, and each item of a top-level list. A unit's key covers what its rendering
// takes from the parse — its own events and its list's numbering, tightness and marks — so a
// view may keep a unit's rendering for as long as its key (and the units before it) stay the
// same. While an answer streams, only its last unit changes; every unit before it is laid out
// once.
//
// The whole text is parsed every time (md4c reads tens of megabytes a second), so a unit is
// always cut where the whole document has its block boundary: a list's numbering, a table or a
// code fence are never broken by a cut.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct MarkdownEvent {
    enum Kind : quint8 { EnterBlock, LeaveBlock, EnterSpan, LeaveSpan, Text };
    Kind kind = Text;
    quint8 type = 0;     // MD_BLOCKTYPE, MD_SPANTYPE or MD_TEXTTYPE
    quint8 flag = 0;     // lists: tight; items: a task
    char mark = 0;       // bullet, number delimiter, code fence, task mark
    quint32 number = 0;  // ordered list start, heading level, table columns, cell alignment
    quint32 offset = 0;  // text: where it starts in the UTF-8 source
    quint32 size = 0;    // text: its length in bytes; tables: rows
    qint32 first = -1;   // strings(): a link's or picture's address, a code block's language,
                         // or the text itself when it is not in the source
    qint32 second = -1;  // strings(): a link's or picture's title
};

struct MarkdownUnit {
    enum Kind : quint8 { Prose, Code };
    Kind kind = Prose;
    int begin = 0;  // events [begin, end)
    int end = 0;
    int listEvent = -1;           // an item: the EnterBlock of its top-level list
    int itemIndex = 0;            // an item: its place in that list, from 0
    int tableEvent = -1;          // a part of a table: the EnterBlock of the table
    bool tableContinues = false;  // a part that goes on from the one before (no header)
    bool continues = false;       // a piece of a long paragraph that goes on from the one before
    quint64 key = 0;
};

// A top-level table longer than a part (kRowsPerPart body rows) is cut into parts of that many
// rows, one unit each, so a streaming table builds only its last rows again. The parts share
// column widths taken from the header and the first part, so that they line up.
struct MarkdownTable {
    static constexpr int kRowsPerPart = 6;
    int columns = 0;
    int bodyRows = 0;
    std::vector<int> widths;  // per column, percent of the table's width; empty for one part
};

class MarkdownParse {
public:
    // The GitHub dialect without raw HTML, as QTextDocument names it
    // (MarkdownDialectGitHub | MarkdownNoHTML).
    static unsigned flags();

    void parse(const QString& markdown);
    // Cuts top-level paragraphs longer than `bytes` of text into pieces of about that size, each
    // a unit of its own (0: never, the default). A piece ends after a space outside any span,
    // at a sentence's end where one is near; the next piece's paragraph continues it (its
    // EnterBlock's flag is set) with no space above. A cut depends only on the text before it,
    // so a streaming paragraph keeps its earlier pieces.
    void setParagraphCut(int bytes) { m_paragraphCut = bytes; }

    const std::vector<MarkdownEvent>& events() const { return m_events; }
    const std::vector<MarkdownUnit>& units() const { return m_units; }
    // The table that starts at this event (an EnterBlock of a table).
    const MarkdownTable& table(int tableEvent) const;
    const QString& string(int index) const { return m_strings[size_t(index)]; }

    // The text of a Text event, with entities decoded.
    QString text(const MarkdownEvent& event) const;
    // A code unit's code, without its final line break, and its language.
    QString code(const MarkdownUnit& unit) const;
    QString language(const MarkdownUnit& unit) const;

    // "&amp;", "&#233;", "&eacute;" … as the character they name; unknown names stay as written.
    static QString decodeEntity(QByteArrayView entity);

private:
    friend struct MarkdownParseCallbacks;
    int addString(QString s);
    quint64 keyOf(const MarkdownUnit& unit) const;

    QByteArray m_source;
    int m_paragraphCut = 0;
    std::vector<MarkdownEvent> m_events;
    std::vector<MarkdownUnit> m_units;
    std::vector<QString> m_strings;
    std::vector<std::pair<int, MarkdownTable>> m_tables;  // by the table's event
};
