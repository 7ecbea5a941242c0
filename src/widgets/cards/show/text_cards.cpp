// Cards of text: facts as label/value rows, a comparison table, a checklist, a Markdown summary,
// an e-mail draft with its To and Subject, and an event with its time, place and people.

#include "widgets/cards/show/text_cards.h"

#include "widgets/cards/card_frame.h"
#include "widgets/cards/show/card_document.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace ShowCards {

namespace {

constexpr int kCellPad = 12;    // space left and right of the table's outer columns
// Goes between columns only, so a table of n columns has n - 1 of these.
constexpr int kColumnGap = 24;  // space between two columns
constexpr int kHeaderHeight = 38;
// Every row has this one height, so cells are single lines and a row's top follows from its index
// alone.
constexpr int kRowHeight = 34;
constexpr int kCellPixelSize = 13;

// Measuring and painting the table both take their fonts from here; if they differed, the stored
// column widths would no longer fit the drawn text.
QFont pixelFont(const QFont& base, int size, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

// A facts row: a list [label, value] or an object with "label" (else "key") and "value".
std::optional<std::pair<QString, QString>> factOf(const value& row)
{
    if (row.is_array()) {
        const array& a = row.get_array();
        // An empty list is no fact at all. A list with only a label gets an empty value, which
        // keyValueRow then leaves out, and elements after the second are ignored.
        if (a.empty())
            return std::nullopt;
        return std::pair{text(a[0]), a.size() > 1 ? text(a[1]) : QString()};
    }
    if (row.is_object()) {
        const object& o = row.get_object();
        auto label = optText(o, "label");
        // "key" steps in only when "label" is absent or null; an empty "label" is kept as it is.
        if (!label)
            label = optText(o, "key");
        return std::pair{label.value_or(QString()), textOr(o, "value")};
    }
    return std::nullopt;
}

}  // namespace

// ---- label/value rows ---------------------------------------------------------------------------

QWidget* keyValueRow(const QString& label, const std::optional<QString>& value, bool wide, QWidget* parent)
{
    // Null means there is nothing to show and no widget was made, so callers must test the result
    // before adding it to a layout.
    if (!value || value->isEmpty())
        return nullptr;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("kv"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(8);
    auto* l = new ToneLabel(label, &LumaqTokens::subtleText, 13, QFont::Normal, row);
    l->setObjectName(QStringLiteral("kvLabel"));
    l->setWordWrap(true);
    // A fixed label width makes the values of separate rows line up in one column, although each
    // row has its own layout; longer labels wrap.
    l->setFixedWidth(wide ? 150 : 90);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* v = new ToneLabel(*value, &LumaqTokens::text, 14, wide ? QFont::Medium : QFont::Normal, row);
    v->setObjectName(QStringLiteral("kvValue"));
    v->setWordWrap(true);
    v->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(l, 0, Qt::AlignTop);
    h->addWidget(v, 1, Qt::AlignTop);
    return row;
}

namespace {

// Rows with no value leave no gap, so the card makers can pass optional fields straight in without
// testing them.
void addRow(CardFrame* frame, const QString& label, const std::optional<QString>& value, bool wide)
{
    if (QWidget* row = keyValueRow(label, value, wide, frame))
        frame->body()->addWidget(row);
}

}  // namespace

// ---- facts --------------------------------------------------------------------------------------

QWidget* makeFactsCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::FactCheck, parent);
    // Each row brings its own 3 px above and below, so the body adds no spacing of its own.
    frame->body()->setSpacing(0);
    // An entry that is neither a list nor an object is skipped, and so is one whose value is
    // empty.
    if (const array* rows = list(card.payload, "rows"))
        for (const value& row : *rows)
            if (auto fact = factOf(row))
                addRow(frame, fact->first, fact->second, true);
    if (auto footer = optText(card.payload, "footer")) {
        frame->body()->addSpacing(8);
        auto* f = new ToneLabel(*footer, &LumaqTokens::subtleText, 12, QFont::Normal, frame);
        f->setObjectName(QStringLiteral("footer"));
        f->setWordWrap(true);
        frame->body()->addWidget(f);
    }
    return frame;
}

// ---- comparison ---------------------------------------------------------------------------------

ComparisonTable::ComparisonTable(QStringList columns, std::vector<QStringList> rows, std::optional<int> highlight,
                                 QWidget* parent)
    : QWidget(parent), m_columns(std::move(columns)), m_rows(std::move(rows)), m_highlight(highlight)
{
    setObjectName(QStringLiteral("comparisonTable"));
    // A highlight outside the rows is dropped rather than clamped: with three rows 0 to 2 are
    // kept, while 3 or -1 marks nothing.
    if (m_highlight && (*m_highlight < 0 || *m_highlight >= int(m_rows.size())))
        m_highlight.reset();
    const QFontMetrics head(pixelFont(font(), kCellPixelSize, QFont::DemiBold));
    const QFontMetrics body(pixelFont(font(), kCellPixelSize, QFont::Normal));
    m_widths.resize(size_t(m_columns.size()));
    for (int c = 0; c < m_columns.size(); ++c) {
        // A column is as wide as its widest text, heading included. The heading is measured in the
        // heavier font it is painted in; a row that is too short gives an empty text through
        // value(), which adds no width.
        int w = head.horizontalAdvance(m_columns[c]);
        for (const QStringList& row : m_rows)
            w = std::max(w, body.horizontalAdvance(row.value(c)));
        m_widths[size_t(c)] = w;
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

// Any row or column outside the table gives the empty text, so callers need no range check.
QString ComparisonTable::cell(int row, int column) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].value(column) : QString();
}

// Two columns of 100 and 60 px with three rows give 12 + 100 + 24 + 60 + 12 = 208 wide and 38 + 3
// * 34 = 140 high.
QSize ComparisonTable::sizeHint() const
{
    int w = 2 * kCellPad;
    for (size_t c = 0; c < m_widths.size(); ++c)
        w += m_widths[c] + (c ? kColumnGap : 0);
    return {w, kHeaderHeight + int(m_rows.size()) * kRowHeight};
}

void ComparisonTable::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    const QFont head = pixelFont(font(), kCellPixelSize, QFont::DemiBold);
    const QFont body = pixelFont(font(), kCellPixelSize, QFont::Normal);
    auto drawLine = [&](const QStringList& cells, int top, int height, const QFont& f, const QColor& ink) {
        p.setFont(f);
        p.setPen(ink);
        int x = kCellPad;
        for (size_t c = 0; c < m_widths.size(); ++c) {
            // The extra pixel keeps a text that exactly fills its measured width from being
            // clipped at the edge.
            p.drawText(QRect(x, top, m_widths[c] + 1, height), Qt::AlignLeft | Qt::AlignVCenter, cells.value(int(c)));
            x += m_widths[c] + kColumnGap;
        }
        // The rule takes the last pixel row of the line and runs across the whole widget, which
        // can be wider than the columns when SideScroller stretches it.
        p.fillRect(QRect(0, top + height - 1, width(), 1), t.border);
    };
    drawLine(m_columns, 0, kHeaderHeight, head, t.text);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const int top = kHeaderHeight + int(r) * kRowHeight;
        // The tint goes down before drawLine, so the text and the rule lie on top of it. Row 2,
        // for example, starts at 38 + 2 * 34 = 106.
        if (m_highlight && *m_highlight == int(r)) {
            QColor tint = t.accent;
            tint.setAlphaF(0.10);
            p.fillRect(QRect(0, top, width(), kRowHeight), tint);
        }
        drawLine(m_rows[r], top, kRowHeight, body, t.text);
    }
}

SideScroller::SideScroller(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The height always follows the content, so sideways is the only direction left to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area leaves the content's size alone; adjustSize gives it a first size here and
    // resizeEvent keeps it up to date.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    content->adjustSize();
    // From here the scroll area owns the content and deletes it with itself.
    setWidget(content);
    // The card's surface shows through (setWidget makes the content paint its own background).
    content->setAutoFillBackground(false);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Room for the scroll bar is added only when it will be needed: a 500x140 table given 400 px asks
// for 140 plus the bar's height, given 600 px just 140.
int SideScroller::heightForWidth(int width) const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    const int bar = content.width() > width ? horizontalScrollBar()->sizeHint().height() : 0;
    return content.height() + bar;
}

QSize SideScroller::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    // Asked at the content's own width, so the preferred height has no bar in it.
    return {content.width(), heightForWidth(content.width())};
}

void SideScroller::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The content is never narrower than its hint but grows with the viewport: a 500 px table
    // stays at 500 in a 300 px viewport and scrolls, and becomes 800 in an 800 px one, so its row
    // rules reach the edge.
    if (QWidget* content = widget())
        content->resize(std::max(content->sizeHint().width(), viewport()->width()), content->sizeHint().height());
}

QSize SideScroller::minimumSizeHint() const
{
    // A minimum width of 0 lets the card shrink below the table's width; otherwise a wide table
    // would push the card wider instead of scrolling.
    return {0, widget() ? widget()->sizeHint().height() : 0};
}

QWidget* makeComparisonCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Table, parent);
    QStringList columns;
    if (const array* names = list(card.payload, "columns"))
        for (const value& name : *names)
            columns << text(name);
    std::vector<QStringList> rows;
    if (const array* entries = list(card.payload, "rows")) {
        for (const value& entry : *entries) {
            QStringList cells;
            if (entry.is_array()) {
                const array& a = entry.get_array();
                // Every list row is brought to exactly one cell per column: missing cells become
                // empty and surplus ones are dropped.
                for (int c = 0; c < columns.size(); ++c)
                    cells << (size_t(c) < a.size() ? text(a[size_t(c)]) : QString());
            } else if (entry.is_object()) {
                // An object row is looked up by the heading's text, so its keys must match the
                // headings exactly, and the order of its keys does not matter.
                for (const QString& column : columns)
                    cells << textOr(entry.get_object(), column.toStdString());
            } else {
                // A skipped entry takes no row, so highlight counts the rows kept and not the
                // entries of the payload.
                continue;
            }
            rows.push_back(std::move(cells));
        }
    }
    std::optional<int> highlight;
    // The bound comes first because converting a double outside int's range is undefined. The
    // fraction is cut toward zero, so 2.9 marks row 2; whether that row exists is checked by the
    // table's constructor.
    if (auto h = number(card.payload, "highlight"); h && std::abs(*h) < 1e9)
        highlight = int(std::trunc(*h));
    // Made without a parent because SideScroller takes it over on the next line.
    auto* table = new ComparisonTable(std::move(columns), std::move(rows), highlight);
    auto* scroller = new SideScroller(table, frame);
    scroller->setObjectName(QStringLiteral("comparisonScroll"));
    // A table wider than the card is a Tab stop that the arrow and Page keys scroll sideways.
    scroller->setAccessibleName(QStringLiteral("Comparison table"));
    rememberScroll(scroller, env.memory, QStringLiteral("scroll"));
    frame->body()->addWidget(scroller);
    return frame;
}

// ---- checklist ----------------------------------------------------------------------------------

QWidget* makeChecklistCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Checklist, parent);
    frame->body()->setSpacing(0);
    const array* items = list(card.payload, "items");
    // Without a list the card is still returned, with just its title if it has one.
    if (!items)
        return frame;
    for (const value& item : *items) {
        bool done = false;
        QString line;
        std::optional<QString> note;
        if (item.is_object()) {
            const object& o = item.get_object();
            const value* d = JsonRead::present(o, "done");
            // Only a JSON true ticks the item; 1 or the text "true" leaves it open.
            done = d && d->is_bool() && d->get_bool();
            auto t = optText(o, "text");
            if (!t)
                t = optText(o, "title");
            line = t.value_or(QString());
            note = optText(o, "note");
        } else {
            // An entry that is not an object is itself the line: it starts unticked and has no
            // note.
            line = text(item);
        }
        auto* row = new QWidget(frame);
        // The object name carries the state, so a row can be found as ticked or open without
        // looking at its icon.
        row->setObjectName(done ? QStringLiteral("checked") : QStringLiteral("unchecked"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 3, 0, 3);
        h->setSpacing(8);
        h->addWidget(done ? new IconView(Icon::CheckCircleFilled, 18, &LumaqTokens::success, row)
                          : new IconView(Icon::Circle, 18, &LumaqTokens::subtleText, row),
                     0, Qt::AlignTop);
        // Made without a parent; addLayout below hands it to the row's layout, while its labels
        // already belong to the row.
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        auto* label = new ToneLabel(line, &LumaqTokens::text, 14, QFont::Normal, row);
        label->setObjectName(QStringLiteral("itemText"));
        label->setWordWrap(true);
        column->addWidget(label);
        if (note) {
            auto* n = new ToneLabel(*note, &LumaqTokens::subtleText, 12.5, QFont::Normal, row);
            n->setObjectName(QStringLiteral("itemNote"));
            n->setWordWrap(true);
            column->addWidget(n);
        }
        h->addLayout(column, 1);
        frame->body()->addWidget(row);
    }
    return frame;
}

// ---- summary ------------------------------------------------------------------------------------

QWidget* makeSummaryCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Summary, parent);
    // The body is read as Markdown here, unlike the e-mail draft's plain one; a missing body gives
    // an empty document, not a missing widget.
    auto* body = new CardDocument(textOr(card.payload, "body"), CardDocument::Source::Markdown, 14.5, 1.55,
                                  &LumaqTokens::text, frame);
    body->setObjectName(QStringLiteral("summaryBody"));
    frame->body()->addWidget(body);
    return frame;
}

// ---- e-mail draft -------------------------------------------------------------------------------

QWidget* makeEmailDraftCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Mail, parent);
    // Spacing is off so that the gaps around the divider can be set one by one; the rows bring
    // their own margins.
    frame->body()->setSpacing(0);
    addRow(frame, QStringLiteral("To"), optText(card.payload, "to"), false);
    addRow(frame, QStringLiteral("Subject"), optText(card.payload, "subject"), false);
    frame->body()->addSpacing(8);
    // The divider stays even when both To and Subject are missing and their rows were left out.
    frame->body()->addWidget(new ::Divider(Qt::Horizontal, frame));
    frame->body()->addSpacing(7);
    auto* body =
        new CardDocument(textOr(card.payload, "body"), CardDocument::Source::Plain, 14, 1.5, &LumaqTokens::text, frame);
    body->setObjectName(QStringLiteral("emailBody"));
    frame->body()->addWidget(body);
    return frame;
}

// ---- event --------------------------------------------------------------------------------------

QWidget* makeEventCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::CalendarEvent, parent);
    frame->body()->setSpacing(0);
    auto when = optText(card.payload, "when");
    // "start" stands in only when "when" is absent or null; an empty "when" is kept, and addRow
    // then leaves the row out.
    if (!when)
        when = optText(card.payload, "start");
    addRow(frame, QStringLiteral("When"), when, false);
    addRow(frame, QStringLiteral("Where"), optText(card.payload, "location"), false);
    std::optional<QString> with;
    // Attendees may be a list or a single value: ["Ann", "Bo"] becomes "Ann, Bo", and a lone text
    // is shown as it is. An empty list joins to an empty text, so the With row disappears just as
    // it does when the key is absent.
    if (const value* people = JsonRead::present(card.payload, "attendees")) {
        if (people->is_array()) {
            QStringList names;
            for (const value& person : people->get_array())
                names << text(person);
            with = names.join(QStringLiteral(", "));
        } else {
            with = text(*people);
        }
    }
    addRow(frame, QStringLiteral("With"), with, false);
    return frame;
}

}  // namespace ShowCards
