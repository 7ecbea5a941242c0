/*
 * Turns parsed Markdown events into the blocks, lists, tables and character formats of a
 * QTextDocument. render parses a text and builds all of it; buildUnit builds one range of events
 * and hands the spacing state on through MarkdownFlow, so separate pieces keep the gaps of one
 * document. Both drive a Builder, which opens paragraphs and headings only when content or an
 * empty-block rule needs them. Ordered numbers are stored as list properties, and
 * paintOrderedMarkers draws them from there.
 */
#include "widgets/chat/markdown_document.h"

#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <md4c.h>

namespace {

// The left margin for one quote level; a quote inside a quote gets 36.
constexpr int kQuoteIndent = 18;
constexpr qreal kHeadingLineHeight = 1.3;
using MarkdownDocument::kCodeLineHeight;
using MarkdownDocument::kCodePixelSize;

// Scales the body size by heading level, with the level held to 1 to 6: a body of 14 gives 21 for
// level 1 and 13.3 for level 6, which setPixelSize rounds to 13.
qreal headingPixelSize(int level, qreal body)
{
    static constexpr qreal scale[] = {1.5, 1.3, 1.15, 1.0, 1.0, 0.95};
    return body * scale[qBound(1, level, 6) - 1];
}

// The space above a block: none at the start, more above headings, less below them, and none
// between the items of a tight list: their lines stand one line height apart, as a paragraph's.
int gapAbove(const MarkdownFlow& before, MarkdownFlow::Leaf leaf, const bool* innermostListTight)
{
    if (before.leaf == MarkdownFlow::None)
        return 0;
    if (leaf == MarkdownFlow::Heading)
        return 18;
    if (before.leaf == MarkdownFlow::Heading)
        return 8;
    // innermostListTight is null outside lists. The block before must be in a list too, so the
    // first item after a plain paragraph still gets 10. Headings were tested earlier and keep
    // their own gaps even in a tight list.
    if (innermostListTight && before.inList)
        return *innermostListTight ? 0 : 10;
    return 10;
}

// Qt wants a whole pixel size above zero, so the value is rounded and held to at least 1.
void setPixelSize(QTextCharFormat& format, qreal px)
{
    format.setProperty(QTextFormat::FontPixelSize, qMax(1, qRound(px)));
}

// Takes events in document order and writes through m_cursor, which points at m_main for the body
// and at m_cell inside a table cell. m_lists and m_spans are stacks that follow the nesting.
// m_pending remembers a paragraph or heading that was announced but has no block yet, and
// m_reuseBlock says the cursor already stands in an empty block that the next insertion must fill.
// The parse and the style are held by reference and must outlive the builder.
class Builder {
public:
    Builder(QTextDocument* doc, const MarkdownParse& parse, const MarkdownStyle& style, MarkdownFlow flow)
        : m_doc(doc), m_parse(parse), m_style(style), m_flow(flow), m_main(doc), m_cursor(&m_main)
    {
        QFont body = QApplication::font();
        body.setPixelSize(qMax(1, qRound(style.bodyPixelSize)));
        m_doc->setDefaultFont(body);
        // One edit block spans the builder's life, so the insertions reach the layout as a single
        // change when the destructor ends it.
        m_main.beginEditBlock();
    }

    ~Builder() { m_main.endEditBlock(); }

    // What the whole document has around the unit: an item's list, or the table a part of a
    // long table continues.
    void enterContextOf(const MarkdownUnit& unit)
    {
        // The list around the unit is opened by hand from its own event. itemIndex shifts the
        // numbering: a list that starts at 3, entered at item index 2, goes on from 5.
        if (unit.listEvent >= 0)
            enterList(m_parse.events()[size_t(unit.listEvent)], unit.itemIndex);
        if (unit.tableContinues) {
            // m_inBody is set here so that the unit's rows are counted as body rows. m_bodyRow is
            // still -1, so the first of them becomes row 0 and does not open yet another part.
            m_tableEvent = unit.tableEvent;
            m_inBody = true;
            startTable(true);
        }
    }

    // Handles the events from begin up to, but not including, end. enterBlock also gets the index,
    // because a table's details are looked up by the index of its event.
    void run(int begin, int end)
    {
        const auto& events = m_parse.events();
        for (int i = begin; i < end; ++i) {
            const MarkdownEvent& e = events[size_t(i)];
            switch (e.kind) {
            case MarkdownEvent::EnterBlock: enterBlock(e, i); break;
            case MarkdownEvent::LeaveBlock: leaveBlock(e); break;
            case MarkdownEvent::EnterSpan: enterSpan(e); break;
            case MarkdownEvent::LeaveSpan: leaveSpan(e); break;
            case MarkdownEvent::Text: text(e); break;
            }
        }
    }

    void finish()
    {
        // The range may stop inside a paragraph or a table, so whatever is still open is closed
        // here.
        closeTable();
        closeLeaf();
        // A document ending in a table keeps the empty block Qt puts after every frame: make
        // it take no room.
        if (m_reuseBlock && m_afterFrame) {
            QTextBlockFormat bf;
            bf.setLineHeight(0, QTextBlockFormat::FixedHeight);
            m_main.setBlockFormat(bf);
        }
    }

    MarkdownFlow flow() const { return m_flow; }

private:
    // itemPending is true from the start of an item until its first block is inserted. That block
    // carries the marker; later blocks of the item are only indented. list stays null until the
    // first item has a block to create it from.
    struct List {
        QTextListFormat format;
        QTextList* list = nullptr;
        bool tight = true;
        bool itemPending = false;
        bool task = false;
        char taskMark = 0;
    };
    enum class Pending { None, Paragraph, Heading };

    void enterList(const MarkdownEvent& e, int firstItem)
    {
        List list;
        list.tight = e.flag != 0;
        // The indent is the nesting depth, taken before the push: 1 for an outer list, 2 for a
        // list inside it.
        list.format.setIndent(int(m_lists.size()) + 1);
        if (e.type == MD_BLOCK_OL) {
            // The undefined style keeps Qt from drawing a number of its own. The start and the
            // delimiter go into properties that orderedMarker reads back.
            list.format.setStyle(QTextListFormat::ListStyleUndefined);
            list.format.setProperty(MarkdownDocument::ListStartProperty, int(e.number) + firstItem);
            list.format.setProperty(MarkdownDocument::ListDelimiterProperty, QString(QChar::fromLatin1(e.mark)));
        } else {
            list.format.setStyle(e.mark == '*'   ? QTextListFormat::ListCircle
                                 : e.mark == '+' ? QTextListFormat::ListSquare
                                                 : QTextListFormat::ListDisc);
        }
        m_lists.push_back(list);
    }

    void enterBlock(const MarkdownEvent& e, int index)
    {
        switch (e.type) {
        case MD_BLOCK_QUOTE:
            closeLeaf();
            ++m_quote;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            closeLeaf();
            // An item that opens with a list still gets its own line with its marker.
            if (!m_lists.empty() && m_lists.back().itemPending)
                insertLeaf(MarkdownFlow::Paragraph, {}, {});
            enterList(e, 0);
            break;
        case MD_BLOCK_LI:
            closeLeaf();
            if (!m_lists.empty()) {
                // Nothing is inserted yet: the item's first block takes the marker, or leaveBlock
                // makes an empty one for it.
                m_lists.back().itemPending = true;
                m_lists.back().task = e.flag != 0;
                m_lists.back().taskMark = e.mark;
            }
            break;
        case MD_BLOCK_P:
            closeLeaf();
            // The block itself waits for ensureLeaf, which runs at the first text or, for an empty
            // paragraph, when the block is left.
            m_pending = Pending::Paragraph;
            m_continues = e.flag != 0;
            break;
        case MD_BLOCK_H:
            closeLeaf();
            m_pending = Pending::Heading;
            m_headingLevel = int(e.number);
            break;
        case MD_BLOCK_CODE:
            closeLeaf();
            // Code text may arrive in several events, so it is gathered in m_code and inserted in
            // one go when the block is left.
            m_inCode = true;
            m_code.clear();
            m_codeLanguage = e.first >= 0 ? m_parse.string(e.first) : QString();
            m_codeFenced = e.mark != 0;
            break;
        case MD_BLOCK_HR: {
            closeLeaf();
            // A rule is an empty block with Qt's ruler property; insertLeaf leaves its line height
            // alone.
            QTextBlockFormat bf;
            bf.setTopMargin(margin(MarkdownFlow::Rule));
            bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, 1);
            insertLeaf(MarkdownFlow::Rule, bf, {});
            break;
        }
        case MD_BLOCK_TABLE:
            closeLeaf();
            m_tableEvent = index;
            m_bodyRow = -1;
            startTable(false);
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY: m_inBody = e.type == MD_BLOCK_TBODY; break;
        case MD_BLOCK_TR:
            // The counter is raised before the test, so the first body row is 0 and never splits.
            // If a part held 20 rows, rows 20 and 40 would each open a new one. Header rows do not
            // count, since m_inBody is false for them.
            if (m_inBody && ++m_bodyRow > 0 && m_bodyRow % MarkdownTable::kRowsPerPart == 0) {
                // A long table goes on in a part of its own, as a view cut into units shows it.
                closeTable();
                startTable(true);
            }
            // startTable leaves m_row at -1 and the table with one row, so a part's first row uses
            // that one and later rows are appended.
            ++m_row;
            m_col = -1;
            if (m_table && m_row >= m_table->rows())
                m_table->appendRows(m_row - m_table->rows() + 1);
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: startCell(e); break;
        default: break;
        }
    }

    void leaveBlock(const MarkdownEvent& e)
    {
        switch (e.type) {
        case MD_BLOCK_QUOTE:
            closeLeaf();
            // The clamp keeps the depth at zero when a range holds the end of a quote but not its
            // start; the empty checks on the list and span stacks do the same for them.
            m_quote = qMax(0, m_quote - 1);
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            closeLeaf();
            if (!m_lists.empty())
                m_lists.pop_back();
            break;
        case MD_BLOCK_LI:
            closeLeaf();
            // An empty item still shows its marker.
            if (!m_lists.empty() && m_lists.back().itemPending)
                insertLeaf(MarkdownFlow::Paragraph, {}, {});
            break;
        case MD_BLOCK_P:
        case MD_BLOCK_H:
            // An empty heading still takes its line.
            if (m_pending != Pending::None && !m_leafOpen)
                ensureLeaf();
            closeLeaf();
            break;
        case MD_BLOCK_CODE:
            m_inCode = false;
            insertCode();
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            closeLeaf();
            m_cursor = &m_main;
            m_inCell = false;
            break;
        case MD_BLOCK_TABLE: closeTable(); break;
        default: break;
        }
    }

    void enterSpan(const MarkdownEvent& e)
    {
        // Each entry starts as a copy of the one below it and so holds the formats of all open
        // spans: bold inside italic is both. Leaving a span is then a plain pop.
        QTextCharFormat f = m_spans.empty() ? QTextCharFormat() : m_spans.back();
        const LumaqTokens& t = tokens();
        switch (e.type) {
        case MD_SPAN_EM: f.setFontItalic(true); break;
        case MD_SPAN_STRONG: f.setFontWeight(QFont::Bold); break;
        case MD_SPAN_U: f.setFontUnderline(true); break;
        case MD_SPAN_DEL: f.setFontStrikeOut(true); break;
        case MD_SPAN_CODE:
            f.setFontFixedPitch(true);
            f.setFontFamilies(QStringList{monospaceFamily()});
            // Without codeSpans only the font family changes; size and colours stay those of the
            // surrounding text.
            if (m_style.codeSpans) {
                setPixelSize(f, m_style.bodyPixelSize - 2);
                f.setBackground(t.secondSurface);
                f.setForeground(t.text);
            }
            break;
        case MD_SPAN_A:
            f.setAnchor(true);
            f.setAnchorHref(e.first >= 0 ? m_parse.string(e.first) : QString());
            f.setForeground(t.accent);
            if (m_style.underlineLinks)
                f.setFontUnderline(true);
            break;
        case MD_SPAN_IMG:
            // Until the span ends, text goes to m_imageAlt instead of the document. The image is
            // inserted on leaving, when its alternative text is complete.
            m_image = true;
            m_imageAlt.clear();
            m_imageSource = e.first >= 0 ? m_parse.string(e.first) : QString();
            break;
        default: break;
        }
        // Pushed even for span types not handled above, because leaveSpan pops for every span.
        m_spans.push_back(f);
    }

    void leaveSpan(const MarkdownEvent& e)
    {
        if (!m_spans.empty())
            m_spans.pop_back();
        if (e.type == MD_SPAN_IMG && m_image) {
            m_image = false;
            // The spans around the image are still on the stack, so an image inside a link keeps
            // the link's anchor.
            ensureLeaf();
            QTextImageFormat image;
            image.merge(charFormat());
            image.setName(m_imageSource);
            image.setProperty(QTextFormat::ImageAltText, m_imageAlt);
            m_cursor->insertImage(image);
        }
    }

    void text(const MarkdownEvent& e)
    {
        // Code returns before the replacement of line breaks below, as insertCode needs them to
        // tell its lines apart.
        if (m_inCode) {
            m_code += m_parse.text(e);
            return;
        }
        QString s;
        switch (e.type) {
        case MD_TEXT_SOFTBR: s = QStringLiteral(" "); break;
        // A line separator breaks the line within the same block, so the paragraph keeps one
        // margin and one list marker.
        case MD_TEXT_BR: s = QString(QChar::LineSeparator); break;
        default:
            s = m_parse.text(e);
            // A line break inside inline code is a space; QTextCursor would start a block.
            s.replace(u'\n', u' ').replace(u'\r', u' ');
            break;
        }
        if (m_image) {
            if (e.type != MD_TEXT_BR && e.type != MD_TEXT_SOFTBR)
                m_imageAlt += s;
            return;
        }
        if (s.isEmpty())
            return;
        ensureLeaf();
        m_cursor->insertText(s, charFormat());
    }

    QTextCharFormat charFormat() const
    {
        // Span properties are merged last and win over the block's. Inline code in a heading takes
        // the code size when codeSpans is set, yet stays bold, since the span sets no weight.
        QTextCharFormat f = m_blockChar;
        if (!m_spans.empty())
            f.merge(m_spans.back());
        return f;
    }

    int margin(MarkdownFlow::Leaf leaf) const
    {
        // m_flow already says Table while cells are being filled, which outside lists would put a
        // gap of 10 above a cell's text.
        if (m_inCell)
            return 0;
        return gapAbove(m_flow, leaf, m_lists.empty() ? nullptr : &m_lists.back().tight);
    }

    // Makes sure that a block is open for inline content. It does nothing while one is, so all the
    // runs of a paragraph land in the same block.
    void ensureLeaf()
    {
        if (m_leafOpen)
            return;
        QTextBlockFormat bf;
        QTextCharFormat cf;
        // Paragraph is also right when nothing is pending: md4c sends no paragraph events inside
        // tight list items, so their text arrives here directly.
        MarkdownFlow::Leaf leaf = MarkdownFlow::Paragraph;
        if (m_pending == Pending::Heading) {
            leaf = MarkdownFlow::Heading;
            bf.setHeadingLevel(m_headingLevel);
            const qreal size = headingPixelSize(m_headingLevel, m_style.bodyPixelSize);
            LineHeight{size, kHeadingLineHeight}.applyTo(bf);
            cf.setFontWeight(QFont::Bold);
            setPixelSize(cf, size);
        } else {
            bodyLines().applyTo(bf);
        }
        if (m_inCell) {
            bf.setAlignment(m_cellAlignment);
            if (m_cellHeader)
                cf.setFontWeight(QFont::Bold);
        }
        // A piece of a long paragraph cut into units goes on with no space above it.
        bf.setTopMargin(m_continues ? 0 : margin(leaf));
        // Cleared at once, so that a later block which sets no flag of its own gets its normal
        // gap.
        m_continues = false;
        insertLeaf(leaf, bf, cf);
        m_leafOpen = leaf == MarkdownFlow::Paragraph || leaf == MarkdownFlow::Heading;
    }

    // Starts a block of the given kind at the cursor, in the open quote and list.
    void insertLeaf(MarkdownFlow::Leaf leaf, QTextBlockFormat bf, const QTextCharFormat& cf)
    {
        // A format with no line height set reports SingleHeight. The bare formats used for empty
        // items get the body's lines this way, while a height chosen by the caller is kept.
        if (bf.lineHeightType() == QTextBlockFormat::SingleHeight && leaf != MarkdownFlow::Rule)
            bodyLines().applyTo(bf);
        // The gap is measured against m_flow, which still describes the block before; it must not
        // be updated until the end of this method.
        if (!bf.hasProperty(QTextFormat::BlockTopMargin))
            bf.setTopMargin(margin(leaf));
        if (m_quote > 0) {
            bf.setProperty(QTextFormat::BlockQuoteLevel, m_quote);
            bf.setLeftMargin(kQuoteIndent * m_quote);
        }
        // Set only for the first block of an item, the one that gets the marker and joins the
        // list.
        List* item = (!m_lists.empty() && m_lists.back().itemPending) ? &m_lists.back() : nullptr;
        if (item && item->task)
            bf.setMarker(item->taskMark == ' ' ? QTextBlockFormat::MarkerType::Unchecked
                                               : QTextBlockFormat::MarkerType::Checked);
        if (!item && !m_lists.empty() && !m_inCell)
            bf.setIndent(int(m_lists.size()));  // a later block of an item lines up with its text
        // A new document, a new cell and the place after a table each hold an empty block already;
        // filling it avoids a stray blank line. m_started is needed besides isEmpty(), because a
        // document whose only block is a rule or an empty item still counts as empty.
        if (m_reuseBlock || (m_cursor == &m_main && m_doc->isEmpty() && !m_started)) {
            m_cursor->setBlockFormat(bf);
            m_cursor->setBlockCharFormat(cf);
            m_reuseBlock = false;
            // The block after the table is in use now, so finish must not shrink it to nothing.
            m_afterFrame = false;
        } else {
            m_cursor->insertBlock(bf, cf);
        }
        m_started = true;
        if (item && !m_inCell) {
            // createList puts the current block into the new list. Later items join that same
            // list, which lets itemNumber count them.
            if (!item->list)
                item->list = m_cursor->createList(item->format);
            else
                item->list->add(m_cursor->block());
            item->itemPending = false;
        }
        m_blockChar = cf;
        if (!m_inCell) {  // a table counts as one block for the spacing around it
            m_flow.leaf = leaf;
            m_flow.inList = !m_lists.empty();
        }
    }

    LineHeight bodyLines() const { return {m_style.bodyPixelSize, m_style.lineHeight}; }

    // Only resets state and writes nothing, so it may be called repeatedly. The next inline
    // content opens a new block.
    void closeLeaf()
    {
        m_leafOpen = false;
        m_pending = Pending::None;
        m_blockChar = QTextCharFormat();
    }

    void insertCode()
    {
        const LumaqTokens& t = tokens();
        QString code = m_code;
        // Only the one line break that ends the last line is dropped, so blank lines at the end of
        // the code remain.
        if (code.endsWith(u'\n'))
            code.chop(1);
        code.replace(u'\r', QString());
        // Line separators keep the code in a single block, so that the background, language and
        // margin cover it as a whole: two lines of code are one block with one separator.
        code.replace(u'\n', QChar::LineSeparator);
        QTextBlockFormat bf;
        bf.setNonBreakableLines(true);
        bf.setBackground(t.secondSurface);
        kCodeLineHeight.applyTo(bf);
        bf.setProperty(QTextFormat::BlockCodeLanguage, m_codeLanguage);
        if (m_codeFenced)
            bf.setProperty(QTextFormat::BlockCodeFence, QStringLiteral("`"));
        bf.setTopMargin(margin(MarkdownFlow::Code));
        QTextCharFormat cf;
        cf.setFontFamilies(QStringList{monospaceFamily()});
        cf.setFontFixedPitch(true);
        setPixelSize(cf, kCodePixelSize);
        cf.setForeground(t.text);
        insertLeaf(MarkdownFlow::Code, bf, cf);
        if (!code.isEmpty())
            m_cursor->insertText(code, cf);
        m_blockChar = QTextCharFormat();
    }

    // Starts a table (or the next part of a long one) at the end of the document.
    void startTable(bool continues)
    {
        const LumaqTokens& t = tokens();
        // All parts of a long table look up the same event, so they share its column count and
        // widths.
        const MarkdownTable& info = m_parse.table(m_tableEvent);
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setBorderBrush(t.border);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellPadding(6);
        tf.setCellSpacing(0);
        // Parts that continue a table get no margin and so touch the one before. The gap has to be
        // worked out before m_flow is set to Table below.
        tf.setTopMargin(continues ? 0 : margin(MarkdownFlow::Table));
        tf.setBottomMargin(0);
        if (m_quote > 0)
            tf.setLeftMargin(kQuoteIndent * m_quote);
        if (!info.widths.empty()) {
            // The parts of a long table line up: fixed shares of the whole width.
            QList<QTextLength> widths;
            for (int w : info.widths)
                widths << QTextLength(QTextLength::PercentageLength, w);
            tf.setColumnWidthConstraints(widths);
            tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        }
        // The empty block before the frame (the document's first, or the one Qt keeps after a
        // table) takes no room.
        if ((!m_started && m_doc->isEmpty()) || m_reuseBlock) {
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            m_main.setBlockFormat(none);
            m_reuseBlock = false;
        }
        // Starts with the one row and at least one column that a Qt table needs; further rows are
        // added as their events come.
        m_table = m_main.insertTable(1, qMax(1, info.columns), tf);
        m_tableContinues = continues;
        m_started = true;
        m_row = -1;
        m_col = -1;
        m_flow.leaf = MarkdownFlow::Table;
        m_flow.inList = !m_lists.empty();
    }

    void closeTable()
    {
        // Without an open table this only closes the open block, so finish can call it in either
        // case.
        closeLeaf();
        if (!m_table)
            return;
        // md4c gives every row all of the columns; a table cut off in the middle of a row may
        // have an empty one at the end, which goes.
        if (m_row >= 0 && m_row + 1 < m_table->rows())
            m_table->removeRows(m_row + 1, m_table->rows() - m_row - 1);
        m_table = nullptr;
        m_cursor = &m_main;
        m_inCell = false;
        // insertTable left the main cursor in the first cell. The end of the document is the empty
        // block after the table, where the next content belongs.
        m_main.movePosition(QTextCursor::End);
        m_reuseBlock = true;
        m_afterFrame = true;
    }

    void startCell(const MarkdownEvent& e)
    {
        closeLeaf();
        if (!m_table)
            return;
        ++m_col;
        if (m_row >= m_table->rows())
            m_table->appendRows(m_row - m_table->rows() + 1);
        if (m_col >= m_table->columns())
            m_table->appendColumns(m_col - m_table->columns() + 1);
        const QTextTableCell cell = m_table->cellAt(qMax(0, m_row), m_col);
        if (!cell.isValid())
            return;
        if (m_tableContinues && m_row == 0) {
            // The part before draws the line above this row.
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setTopBorder(0);
            cf.setTopBorderStyle(QTextFrameFormat::BorderStyle_None);
            // cell is const, so the format is set through a copy, which refers to the same cell of
            // the table.
            QTextTableCell(cell).setFormat(cf);
        }
        m_cell = cell.firstCursorPosition();
        m_cursor = &m_cell;
        m_inCell = true;
        // The cell's own empty block is to be filled, not followed by a second one.
        m_reuseBlock = true;
        m_cellHeader = e.type == MD_BLOCK_TH;
        switch (e.number) {
        case MD_ALIGN_CENTER: m_cellAlignment = Qt::AlignHCenter; break;
        case MD_ALIGN_RIGHT: m_cellAlignment = Qt::AlignRight; break;
        default: m_cellAlignment = Qt::AlignLeft; break;
        }
        // An empty cell still gets its (bold, aligned) block.
        ensureLeaf();
    }

    QTextDocument* m_doc;
    const MarkdownParse& m_parse;
    const MarkdownStyle& m_style;
    MarkdownFlow m_flow;
    QTextCursor m_main;
    QTextCursor m_cell;
    QTextCursor* m_cursor;
    std::vector<List> m_lists;
    std::vector<QTextCharFormat> m_spans;
    // The open block's character format, on top of which charFormat lays the spans.
    QTextCharFormat m_blockChar;
    Pending m_pending = Pending::None;
    int m_headingLevel = 1;
    int m_quote = 0;
    bool m_leafOpen = false;
    bool m_continues = false;
    bool m_started = false;
    bool m_reuseBlock = false;
    // Set when a table closes and cleared by the next inserted block; it tells finish that the
    // empty block is the one after a table.
    bool m_afterFrame = false;
    bool m_inCode = false;
    bool m_codeFenced = false;
    QString m_code;
    QString m_codeLanguage;
    bool m_image = false;
    QString m_imageAlt;
    QString m_imageSource;
    QTextTable* m_table = nullptr;
    int m_tableEvent = -1;
    // Counts body rows across the parts of a table, while m_row starts again in each part.
    int m_bodyRow = -1;
    bool m_inBody = false;
    bool m_tableContinues = false;
    int m_row = -1;
    int m_col = -1;
    bool m_inCell = false;
    bool m_cellHeader = false;
    Qt::Alignment m_cellAlignment = Qt::AlignLeft;
};

}  // namespace

namespace MarkdownDocument {

// The gap above a code block outside any list: 0 at the start, 8 after a heading, otherwise 10.
int codeGap(const MarkdownFlow& before)
{
    return gapAbove(before, MarkdownFlow::Code, nullptr);
}

void buildUnit(QTextDocument* doc, const MarkdownParse& parse, const MarkdownUnit& unit, const MarkdownStyle& style,
               MarkdownFlow& flow)
{
    // flow is read and then overwritten, so units must be built in document order. The context has
    // to be entered before run, whose events take the surrounding list or table as already open.
    Builder b(doc, parse, style, flow);
    b.enterContextOf(unit);
    b.run(unit.begin, unit.end);
    b.finish();
    flow = b.flow();
}

void buildAll(QTextDocument* doc, const MarkdownParse& parse, const MarkdownStyle& style)
{
    Builder b(doc, parse, style, {});
    b.run(0, int(parse.events().size()));
    b.finish();
}

void render(QTextDocument* doc, const QString& markdown, const MarkdownStyle& style)
{
    MarkdownParse parse;
    parse.parse(markdown);
    buildAll(doc, parse, style);
}

// Adds the item's position to the start number: start 3 and delimiter "." give "5." for the third
// item. The result is empty for blocks outside lists and for bullet lists, which have no start
// property.
QString orderedMarker(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    if (!list)
        return {};
    const QTextListFormat format = list->format();
    if (!format.hasProperty(ListStartProperty))
        return {};
    const int index = list->itemNumber(block);
    if (index < 0)
        return {};
    return QString::number(format.intProperty(ListStartProperty) + index) +
           format.stringProperty(ListDelimiterProperty);
}

// Draws the numbers of the ordered items that meet the clip. Positions come from the block
// layouts, so the painter must be in document coordinates.
void paintOrderedMarkers(QPainter* painter, const QTextDocument* doc, const QRectF& clip, const QColor& color)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!b.textList())
            continue;
        const QRectF rect = linesRect(b);
        if (rect.bottom() < clip.top() || rect.top() > clip.bottom())
            continue;
        const QString marker = orderedMarker(b);
        const QTextLayout* lay = b.layout();
        // A block without laid out lines has no baseline to set the number on.
        if (marker.isEmpty() || !lay || lay->lineCount() == 0)
            continue;
        const QTextLine line = lay->lineAt(0);
        // The block's format may set only part of a font, such as a heading's size and weight;
        // resolve fills in the rest from the document's default.
        const QFont font = b.charFormat().font().resolve(doc->defaultFont());
        const QFontMetricsF fm(font);
        // The number ends one space before the text, so "9." and "10." share their right edge.
        // With text at 40, a space of 4 and a marker 12 wide, drawing starts at 24.
        const qreal right = lay->position().x() + line.x() - fm.horizontalAdvance(u' ');
        const qreal baseline = lay->position().y() + line.y() + line.ascent();
        painter->save();
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QPointF(right - fm.horizontalAdvance(marker), baseline), marker);
        painter->restore();
    }
}

}  // namespace MarkdownDocument
