#include "widgets/chat/markdown_parse.h"

#include <QHash>
#include <QMutex>
#include <QTextDocumentFragment>
#include <md4c.h>

namespace {

quint64 mix(quint64 key, quint64 value)
{
    // 64-bit FNV-1a step over one value.
    key ^= value;
    return key * 0x100000001b3ULL;
}

quint64 mixBytes(quint64 key, const char* data, qsizetype size)
{
    return qHashBits(data, size_t(size), size_t(key)) ^ (key * 0x9e3779b97f4a7c15ULL);
}

}  // namespace

// The md4c callbacks. Units are cut at the blocks whose parent is the document, and at the
// items of lists whose parent is the document.
struct MarkdownParseCallbacks {
    MarkdownParse* parse;
    const char* begin;
    const char* end;
    int depth = 0;  // open blocks, the document included
    int listEvent = -1;
    int itemIndex = -1;
    int unitDepth = -1;   // the depth at which the open unit's block was entered; -1: none
    int tableEvent = -1;  // the top-level table being read
    int bodyRow = -1;     // its body row being read
    int column = -1;
    bool inBody = false;
    int cellChars = 0;
    int spans = 0;                // open spans
    bool inParagraph = false;     // in a top-level paragraph
    qint64 pieceBytes = 0;        // text bytes of the paragraph's current piece
    std::vector<int> columnText;  // the longest cell of each column in the header and the first part

    std::vector<MarkdownEvent>& events() { return parse->m_events; }

    int attribute(const MD_ATTRIBUTE& a)
    {
        if (!a.text || a.size == 0)
            return -1;
        QString out;
        for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
            const MD_OFFSET from = a.substr_offsets[i];
            const MD_OFFSET to = a.substr_offsets[i + 1];
            const char* piece = a.text + from;
            const qsizetype n = qsizetype(to - from);
            switch (a.substr_types[i]) {
            case MD_TEXT_ENTITY: out += MarkdownParse::decodeEntity(QByteArrayView(piece, n)); break;
            case MD_TEXT_NULLCHAR: out += QChar(0xFFFD); break;
            default: out += QString::fromUtf8(piece, n); break;
            }
        }
        return parse->addString(std::move(out));
    }

    void startUnit(MarkdownUnit::Kind kind)
    {
        MarkdownUnit unit;
        unit.kind = kind;
        unit.begin = int(events().size());
        parse->m_units.push_back(unit);
        unitDepth = depth;
    }

    void finishUnit()
    {
        parse->m_units.back().end = int(events().size());
        unitDepth = -1;
    }

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        ++depth;
        MarkdownEvent e;
        e.kind = MarkdownEvent::EnterBlock;
        e.type = quint8(type);
        switch (type) {
        case MD_BLOCK_UL: {
            const auto* d = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
            e.flag = quint8(d->is_tight ? 1 : 0);
            e.mark = d->mark;
            break;
        }
        case MD_BLOCK_OL: {
            const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            e.flag = quint8(d->is_tight ? 1 : 0);
            e.mark = d->mark_delimiter;
            e.number = d->start;
            break;
        }
        case MD_BLOCK_LI: {
            const auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            e.flag = quint8(d->is_task ? 1 : 0);
            e.mark = d->is_task ? d->task_mark : 0;
            break;
        }
        case MD_BLOCK_H: e.number = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level; break;
        case MD_BLOCK_CODE: {
            const auto* d = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
            e.mark = d->fence_char;
            e.first = attribute(d->lang);
            break;
        }
        case MD_BLOCK_TABLE:
            // (Not its row count: that grows while the table streams, and the first part's key
            // must not change with it.)
            e.number = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: e.number = quint32(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align); break;
        default: break;
        }
        if (depth == 2 && type != MD_BLOCK_UL && type != MD_BLOCK_OL)
            startUnit(type == MD_BLOCK_CODE ? MarkdownUnit::Code : MarkdownUnit::Prose);
        if (depth == 2) {
            inParagraph = type == MD_BLOCK_P;
            pieceBytes = 0;
        }
        if (depth == 2 && type == MD_BLOCK_TABLE) {
            tableEvent = int(events().size());
            bodyRow = -1;
            columnText.assign(size_t(e.number), 0);
            parse->m_tables.push_back({tableEvent, MarkdownTable{int(e.number), 0, {}}});
            parse->m_units.back().tableEvent = tableEvent;
        }
        if (tableEvent >= 0 && depth == 3)
            inBody = type == MD_BLOCK_TBODY;
        if (tableEvent >= 0 && type == MD_BLOCK_TR && depth == 4) {
            column = -1;
            // A body row that starts a new part closes the unit of the part before.
            if (inBody) {
                ++bodyRow;
                if (bodyRow > 0 && bodyRow % MarkdownTable::kRowsPerPart == 0) {
                    finishUnit();
                    startUnit(MarkdownUnit::Prose);
                    parse->m_units.back().tableEvent = tableEvent;
                    parse->m_units.back().tableContinues = true;
                    unitDepth = 2;
                }
            }
        }
        if (tableEvent >= 0 && (type == MD_BLOCK_TH || type == MD_BLOCK_TD)) {
            ++column;
            cellChars = 0;
        }
        if (depth == 2 && (type == MD_BLOCK_UL || type == MD_BLOCK_OL)) {
            listEvent = int(events().size());
            itemIndex = -1;
        }
        if (depth == 3 && type == MD_BLOCK_LI && listEvent >= 0 && unitDepth < 0) {
            ++itemIndex;
            startUnit(MarkdownUnit::Prose);
            parse->m_units.back().listEvent = listEvent;
            parse->m_units.back().itemIndex = itemIndex;
        }
        events().push_back(e);
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        MarkdownEvent e;
        e.kind = MarkdownEvent::LeaveBlock;
        e.type = quint8(type);
        events().push_back(e);
        if (unitDepth == depth)
            finishUnit();
        if (depth == 2)
            inParagraph = false;
        if (depth == 2 && (type == MD_BLOCK_UL || type == MD_BLOCK_OL))
            listEvent = -1;
        if (tableEvent >= 0 && (type == MD_BLOCK_TH || type == MD_BLOCK_TD) && column >= 0 &&
            size_t(column) < columnText.size() && bodyRow < MarkdownTable::kRowsPerPart)
            columnText[size_t(column)] = qMax(columnText[size_t(column)], cellChars);
        if (depth == 2 && type == MD_BLOCK_TABLE) {
            MarkdownTable& table = parse->m_tables.back().second;
            table.bodyRows = bodyRow + 1;
            if (table.bodyRows > MarkdownTable::kRowsPerPart) {
                // Column widths from the text of the header and the first part, each column
                // between 3 and 40 characters' worth.
                int sum = 0;
                for (int& n : columnText)
                    sum += (n = qBound(3, n, 40));
                for (int n : columnText)
                    table.widths.push_back(qMax(1, n * 100 / qMax(1, sum)));
            }
            tableEvent = -1;
        }
        --depth;
        return 0;
    }

    int span(MD_SPANTYPE type, void* detail, bool enter)
    {
        spans += enter ? 1 : -1;
        MarkdownEvent e;
        e.kind = enter ? MarkdownEvent::EnterSpan : MarkdownEvent::LeaveSpan;
        e.type = quint8(type);
        if (enter && type == MD_SPAN_A) {
            const auto* d = static_cast<MD_SPAN_A_DETAIL*>(detail);
            e.first = attribute(d->href);
            e.second = attribute(d->title);
        } else if (enter && type == MD_SPAN_IMG) {
            const auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
            e.first = attribute(d->src);
            e.second = attribute(d->title);
        }
        events().push_back(e);
        return 0;
    }

    // Where a piece of a long paragraph ends in `text`, `from` bytes of which fill the piece:
    // after the first sentence's end within reach, else after the first space; 0 for nowhere.
    static MD_SIZE cutIn(const MD_CHAR* text, MD_SIZE size, MD_SIZE from, bool atEnd)
    {
        constexpr MD_SIZE kSentenceReach = 2048;
        MD_SIZE space = 0;
        for (MD_SIZE i = from; i + 1 < size && i < from + kSentenceReach; ++i) {
            if (text[i] != ' ')
                continue;
            if (!space)
                space = i + 1;
            if (i > 0 && (text[i - 1] == '.' || text[i - 1] == '!' || text[i - 1] == '?'))
                return i + 1;
        }
        // No sentence's end near: the first space, once the text reaches far enough to know (a
        // streaming paragraph must not move a cut it made; text before a span or a line break
        // is complete).
        if (atEnd && size <= from + kSentenceReach)
            return 0;
        if (space)
            return space;
        for (MD_SIZE i = from + kSentenceReach; i + 1 < size; ++i)
            if (text[i] == ' ')
                return i + 1;
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        // A long top-level paragraph is cut into pieces inside its plain text.
        const qint64 cut = parse->m_paragraphCut;
        while (cut > 0 && inParagraph && spans == 0 && type == MD_TEXT_NORMAL && text >= begin && text + size <= end &&
               pieceBytes + qint64(size) > cut) {
            const MD_SIZE at = cutIn(text, size, MD_SIZE(qMax<qint64>(0, cut - pieceBytes)), text + size >= end);
            if (at == 0)
                break;
            addText(type, text, at);
            MarkdownEvent leave;
            leave.kind = MarkdownEvent::LeaveBlock;
            leave.type = quint8(MD_BLOCK_P);
            events().push_back(leave);
            finishUnit();
            startUnit(MarkdownUnit::Prose);
            parse->m_units.back().continues = true;
            MarkdownEvent enter;
            enter.kind = MarkdownEvent::EnterBlock;
            enter.type = quint8(MD_BLOCK_P);
            enter.flag = 1;
            events().push_back(enter);
            pieceBytes = 0;
            text += at;
            size -= at;
        }
        if (inParagraph)
            pieceBytes += qint64(size);
        return addText(type, text, size);
    }

    int addText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        if (tableEvent >= 0)
            cellChars += int(size);
        MarkdownEvent e;
        e.kind = MarkdownEvent::Text;
        e.type = quint8(type);
        e.size = size;
        if (text >= begin && text + size <= end)
            e.offset = quint32(text - begin);
        else
            e.first = parse->addString(QString::fromUtf8(text, qsizetype(size)));
        // Runs of plain text from one line come one by one; consecutive ones are merged so that
        // a paragraph is a handful of events, not one per word.
        if (!events().empty()) {
            MarkdownEvent& last = events().back();
            if (last.kind == MarkdownEvent::Text && last.type == e.type && last.first < 0 && e.first < 0 &&
                (type == MD_TEXT_NORMAL || type == MD_TEXT_CODE) && last.offset + last.size == e.offset) {
                last.size += e.size;
                return 0;
            }
        }
        events().push_back(e);
        return 0;
    }
};

unsigned MarkdownParse::flags()
{
    return MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS | MD_FLAG_PERMISSIVEWWWAUTOLINKS |
           MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_UNDERLINE | MD_FLAG_NOHTML;
}

int MarkdownParse::addString(QString s)
{
    m_strings.push_back(std::move(s));
    return int(m_strings.size()) - 1;
}

const MarkdownTable& MarkdownParse::table(int tableEvent) const
{
    static const MarkdownTable none;
    for (const auto& [event, table] : m_tables)
        if (event == tableEvent)
            return table;
    return none;
}

quint64 MarkdownParse::keyOf(const MarkdownUnit& unit) const
{
    quint64 key = mix(0xcbf29ce484222325ULL, unit.kind);
    if (unit.listEvent >= 0) {
        const MarkdownEvent& list = m_events[size_t(unit.listEvent)];
        key = mix(key, list.type);
        key = mix(key, list.flag);
        key = mix(key, quint64(quint8(list.mark)));
        key = mix(key, list.number);
        key = mix(key, quint64(unit.itemIndex));
    }
    key = mix(key, quint64(unit.continues));
    if (unit.tableEvent >= 0) {
        const MarkdownTable& t = table(unit.tableEvent);
        key = mix(key, quint64(t.columns) | quint64(unit.tableContinues) << 32);
        for (int w : t.widths)
            key = mix(key, quint64(w));
    }
    for (int i = unit.begin; i < unit.end; ++i) {
        const MarkdownEvent& e = m_events[size_t(i)];
        key = mix(key, quint64(e.kind) | quint64(e.type) << 8 | quint64(e.flag) << 16 | quint64(quint8(e.mark)) << 24 |
                           quint64(e.number) << 32);
        if (e.kind == MarkdownEvent::Text && e.first < 0)
            key = mixBytes(key, m_source.constData() + e.offset, qsizetype(e.size));
        key = mix(key, quint64(e.size));
        for (int s : {e.first, e.second})
            if (s >= 0) {
                const QString& str = m_strings[size_t(s)];
                key = mixBytes(key, reinterpret_cast<const char*>(str.constData()), str.size() * 2);
            }
    }
    return key;
}

void MarkdownParse::parse(const QString& markdown)
{
    m_source = markdown.toUtf8();
    m_events.clear();
    m_units.clear();
    m_strings.clear();
    m_tables.clear();
    MarkdownParseCallbacks cb{this, m_source.constData(), m_source.constData() + m_source.size()};
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = flags();
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
        return static_cast<MarkdownParseCallbacks*>(self)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
        return static_cast<MarkdownParseCallbacks*>(self)->leaveBlock(type);
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
        return static_cast<MarkdownParseCallbacks*>(self)->span(type, detail, true);
    };
    parser.leave_span = [](MD_SPANTYPE type, void* detail, void* self) {
        return static_cast<MarkdownParseCallbacks*>(self)->span(type, detail, false);
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
        return static_cast<MarkdownParseCallbacks*>(self)->text(type, text, size);
    };
    if (md_parse(m_source.constData(), MD_SIZE(m_source.size()), &parser, &cb) != 0) {
        // md4c gave up (out of memory): show the text as it is rather than nothing.
        m_events.clear();
        m_units.clear();
        m_strings.clear();
        m_tables.clear();
        MarkdownUnit unit;
        unit.begin = 0;
        m_events.push_back({MarkdownEvent::EnterBlock, quint8(MD_BLOCK_P)});
        MarkdownEvent text;
        text.size = quint32(m_source.size());
        m_events.push_back(text);
        m_events.push_back({MarkdownEvent::LeaveBlock, quint8(MD_BLOCK_P)});
        unit.end = 3;
        unit.key = 1;
        m_units.push_back(unit);
    }
    // A unit still open when the text ends belongs to a block md4c did not close (it always
    // does; this keeps the list whole should it not).
    if (!m_units.empty() && m_units.back().end == 0)
        m_units.back().end = int(m_events.size());
    // Keys once everything is known: a table's first part depends on whether more follow.
    for (MarkdownUnit& unit : m_units)
        unit.key = keyOf(unit);
}

QString MarkdownParse::text(const MarkdownEvent& event) const
{
    if (event.first >= 0)
        return m_strings[size_t(event.first)];
    const char* at = m_source.constData() + event.offset;
    switch (event.type) {
    case MD_TEXT_ENTITY: return decodeEntity(QByteArrayView(at, qsizetype(event.size)));
    case MD_TEXT_NULLCHAR: return QString(QChar(0xFFFD));
    default: return QString::fromUtf8(at, qsizetype(event.size));
    }
}

QString MarkdownParse::code(const MarkdownUnit& unit) const
{
    QString out;
    for (int i = unit.begin; i < unit.end; ++i) {
        const MarkdownEvent& e = m_events[size_t(i)];
        if (e.kind == MarkdownEvent::Text)
            out += text(e);
    }
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

QString MarkdownParse::language(const MarkdownUnit& unit) const
{
    if (unit.kind != MarkdownUnit::Code || unit.begin >= unit.end)
        return {};
    const MarkdownEvent& e = m_events[size_t(unit.begin)];
    return e.first >= 0 ? m_strings[size_t(e.first)] : QString();
}

QString MarkdownParse::decodeEntity(QByteArrayView entity)
{
    if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';')
        return QString::fromUtf8(entity);
    if (entity[1] == '#') {
        bool ok = false;
        const QByteArrayView digits = entity.sliced(2, entity.size() - 3);
        const bool hex = !digits.isEmpty() && (digits[0] == 'x' || digits[0] == 'X');
        const uint code = hex ? digits.sliced(1).toByteArray().toUInt(&ok, 16) : digits.toByteArray().toUInt(&ok, 10);
        // Zero and what is no character become the replacement character, as CommonMark says.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    // Named entities: Qt's HTML reader knows the whole table; each name is looked up once.
    static QMutex mutex;
    static QHash<QByteArray, QString> names;
    const QMutexLocker lock(&mutex);
    const QByteArray name = entity.toByteArray();
    auto it = names.constFind(name);
    if (it == names.constEnd()) {
        QString decoded = QTextDocumentFragment::fromHtml(QString::fromLatin1(name)).toPlainText();
        if (decoded.isEmpty() || decoded.size() > 2)
            decoded = QString::fromLatin1(name);
        it = names.insert(name, decoded);
    }
    return *it;
}
