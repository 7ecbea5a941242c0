// Stat tiles and the report card: a heading, a subtitle, the tiles and Markdown sections, only
// the first shown until the user opens the whole report; the report copies as Markdown.

#include "widgets/cards/card_frame.h"
#include "widgets/cards/show/card_document.h"
#include "widgets/cards/show/report_card.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/chat/markdown_document.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <array>

namespace ShowCards {

namespace {

// Markdown (GitHub dialect, raw HTML off) painted at the width it is given; links are shown but
// open nothing and the text is not selectable. The document is built without a layout and laid
// out once per width, so a long section costs time in proportion to its length. The layouts ask
// for the height at the hint's width, at the real one and at passing widths while the row is
// placed, in turn: the last few heights are kept, so no question lays the document out twice.
class MarkdownBlock : public QWidget {
public:
    // The height depends on the width, so the size policy has to announce it for layouts to call
    // heightForWidth(). On a theme change rebuild() drops the known heights, hence
    // updateGeometry() before the repaint.
    MarkdownBlock(const QString& markdown, QWidget* parent) : QWidget(parent), m_markdown(markdown)
    {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        rebuild();
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, [this] {
                rebuild();
                updateGeometry();
                update();
            });
    }
    QString plainText() const { return m_doc->toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Widths below 1 are treated as 1, so a request can never match the -1 that marks an
        // unused slot.
        width = std::max(width, 1);
        for (const Measured& m : m_heights)
            if (m.width == width)
                return m.height;
        layOut(width);
        // The array is a ring of six: a seventh distinct width overwrites the oldest entry.
        // Measuring leaves the document laid out at the width asked for, which need not be the
        // widget's own.
        m_heights[m_nextMeasured] = {width, m_laidOutHeight};
        m_nextMeasured = (m_nextMeasured + 1) % m_heights.size();
        return m_laidOutHeight;
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    // With no minimum of its own, the block can be made narrower than its longest line instead of
    // forcing the card wider.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        // The last height question may have left the document at another width, such as the 400 of
        // sizeHint(), so it is brought back to the real one before drawing. If the width already
        // matches, this costs nothing.
        layOut(std::max(width(), 1));
        QAbstractTextDocumentLayout::PaintContext ctx;
        // Limits drawing to the exposed part, which matters for a long section that is scrolled.
        ctx.clip = event->rect();
        ctx.palette.setColor(QPalette::Text, tokens().text);
        m_doc->documentLayout()->draw(&p, ctx);
        MarkdownDocument::paintOrderedMarkers(&p, m_doc.get(), event->rect(), tokens().text);
    }

private:
    // Replaces the document and forgets each measurement taken from the old one. It must run
    // before the first layOut(), which uses m_doc unchecked; the constructor sees to that.
    void rebuild()
    {
        m_doc = std::make_unique<InertDocument>();
        // The default margin of a QTextDocument would indent the body against the section heading
        // above it.
        m_doc->setDocumentMargin(0);
        m_doc->setUndoRedoEnabled(false);
        MarkdownStyle style;
        style.bodyPixelSize = 14.5;
        style.lineHeight = 1.55;
        style.codeSpans = false;
        style.underlineLinks = false;
        MarkdownDocument::render(m_doc.get(), m_markdown, style);
        // No real width equals -1, so the next layOut() is sure to run. m_nextMeasured can stay
        // where it is, because the slots are all empty again.
        m_laidOutWidth = -1;
        m_heights = {};
    }

    // Const so that the size queries can call it; the cached values are mutable for that reason.
    // m_laidOutHeight always belongs to m_laidOutWidth, so the two have to change together.
    void layOut(int width) const
    {
        if (width == m_laidOutWidth)
            return;
        m_doc->setTextWidth(width);
        m_laidOutWidth = width;
        // Rounded up so that a fractional last line is not cut: 43.2 becomes 44.
        m_laidOutHeight = qCeil(m_doc->size().height());
    }

    struct Measured {
        int width = -1;
        int height = 0;
    };

    QString m_markdown;
    std::unique_ptr<InertDocument> m_doc;
    mutable int m_laidOutWidth = -1;
    mutable int m_laidOutHeight = 0;
    mutable std::array<Measured, 6> m_heights;
    mutable std::size_t m_nextMeasured = 0;
};

// One stat: a rounded second-surface tile with the label, the value and its change, and a hint.
class StatTile : public QWidget {
public:
    // The stat is read only here and no pointer to it is kept, so the caller's list may go away
    // once the tiles exist.
    StatTile(const object& stat, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("stat"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(14, 10, 14, 10);
        v->setSpacing(2);
        v->setSizeConstraint(QLayout::SetMinimumSize);
        auto* label = new ToneLabel(textOr(stat, "label"), &LumaqTokens::subtleText, 12, QFont::Normal, this);
        label->setObjectName(QStringLiteral("label"));
        v->addWidget(label);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* value = new ToneLabel(textOr(stat, "value"), &LumaqTokens::text, 20, QFont::Bold, this);
        value->setObjectName(QStringLiteral("value"));
        // Baseline alignment puts the large value and the smaller change on one line of writing,
        // though their sizes differ.
        row->addWidget(value, 0, Qt::AlignBaseline);
        if (auto delta = optText(stat, "delta")) {
            // Only the hyphen-minus marks a fall.
            const bool fall = delta->startsWith(u'-');
            // "-3%" gets the danger tone; "+3%", "0%" and a change written with a typographic
            // minus get the success tone.
            auto* d =
                new ToneLabel(*delta, fall ? &LumaqTokens::danger : &LumaqTokens::success, 12, QFont::DemiBold, this);
            d->setObjectName(QStringLiteral("delta"));
            row->addWidget(d, 0, Qt::AlignBaseline);
        }
        row->addStretch(1);
        v->addLayout(row);
        if (auto hint = optText(stat, "hint")) {
            auto* h = new ToneLabel(*hint, &LumaqTokens::subtleText, 11.5, QFont::Normal, this);
            h->setObjectName(QStringLiteral("hint"));
            v->addWidget(h);
        }
        // A tile made taller by its neighbours in the row keeps its lines at the top.
        v->addStretch(1);
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }
    // Short figures still get a tile 120 wide: a layout hint of 84 by 58 becomes 120 by 58. The
    // minimum hint is the same, so the tile asks not to be squeezed below it.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(120, 0)); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().secondSurface);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Returns the bare flow when leftOutNote() gives no note, else a box holding the flow with the
// note below it. Either way the result is one widget, which the caller has to add to a layout.
QWidget* statTiles(const std::vector<const object*>& stats, QWidget* parent)
{
    auto* flow = new FlowBox(10, 10, parent);
    flow->setObjectName(QStringLiteral("stats"));
    // The tiles of a row share their top and height, a hint line or not.
    flow->flow()->setFillLine(true);
    // Were the limit 10, a list of 12 would give 10 tiles, and the note would be told both
    // numbers.
    const qsizetype shown = std::min(qsizetype(stats.size()), tileLimit());
    for (qsizetype i = 0; i < shown; ++i)
        flow->add(new StatTile(*stats[std::size_t(i)], flow));
    QWidget* note = leftOutNote(qsizetype(stats.size()), shown, QStringLiteral("figures"), parent);
    if (!note)
        return flow;
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    // Both widgets were created under parent; they move into the box so that they are placed and
    // destroyed with it.
    flow->setParent(box);
    note->setParent(box);
    v->addWidget(flow);
    v->addWidget(note);
    return box;
}

}  // namespace

namespace {

// The copy holds every text whole, however long: only what the card draws is cut.
std::optional<QString> wholeText(const object& o, std::string_view key)
{
    // Strings are converted here directly, past optText(), to keep their full length. Absent keys
    // and values that are not strings are left to optText() below.
    const value* v = JsonRead::present(o, key);
    if (v && v->is_string())
        return JsonRead::toQString(v->get_string());
    return optText(o, key);
}

QString wholeTextOr(const object& o, std::string_view key, const QString& fallback = {})
{
    return wholeText(o, key).value_or(fallback);
}

}  // namespace

// Built from the payload rather than the widgets, so neither the tile limit nor the collapsed
// state shortens it. A stat labelled "Sales" with value 12 and change +3 becomes "- **Sales**: 12
// (+3)".
QString reportMarkdown(const object& payload)
{
    QStringList lines;
    lines << QStringLiteral("# ") + wholeTextOr(payload, "title", QStringLiteral("Report"));
    if (auto subtitle = wholeText(payload, "subtitle"))
        lines << *subtitle;
    for (const object* stat : objects(payload, "stats")) {
        QString line =
            QStringLiteral("- **") + wholeTextOr(*stat, "label") + QStringLiteral("**: ") + wholeTextOr(*stat, "value");
        if (auto delta = wholeText(*stat, "delta"))
            line += QStringLiteral(" (") + *delta + u')';
        lines << line;
    }
    // The leading line break, added to the one from join(), leaves a blank line before each
    // heading, and the two after it set the body off as a block of its own.
    for (const object* section : objects(payload, "sections"))
        lines << QStringLiteral("\n## ") + wholeTextOr(*section, "heading") + QStringLiteral("\n\n") +
                     wholeTextOr(*section, "body");
    return lines.join(u'\n');
}

// payload and memory are moved into the members first, so the body must read m_payload and
// m_memory; the parameters no longer hold their values.
ReportView::ReportView(SharedObject payload, QWidget* parent, CardMemory memory)
    : QWidget(parent), m_payload(std::move(payload)), m_memory(std::move(memory))
{
    // A report the user opened stays open when the card is built again.
    m_expanded = m_memory && m_memory->value(QStringLiteral("expanded")).toBool();
    setObjectName(QStringLiteral("report"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new IconView(Icon::Summary, 16, &LumaqTokens::accent, this));
    auto* title = new ToneLabel(textOr(m_payload.get(), "title", QStringLiteral("Report")), &LumaqTokens::text, 15,
                                QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    heading->addWidget(title, 1);
    auto* copy = new TextButton(Icon::Copy, 16, QString(), this);
    copy->setObjectName(QStringLiteral("copy"));
    setPlainToolTip(copy, QStringLiteral("Copy as Markdown"));
    // The button shows only an icon, so the tooltip's text is reused as the name for screen
    // readers. It has to be set before it is read back here.
    copy->setAccessibleName(copy->toolTip());
    connect(copy, &QPushButton::clicked, this, &ReportView::copyMarkdown);
    heading->addWidget(copy);
    v->addLayout(heading);
    v->addSpacing(4);
    if (auto subtitle = optText(m_payload.get(), "subtitle")) {
        auto* s = new ToneLabel(*subtitle, &LumaqTokens::subtleText, 12.5, QFont::Normal, this);
        s->setObjectName(QStringLiteral("subtitle"));
        s->setWordWrap(true);
        v->addWidget(s);
        v->addSpacing(8);
    }
    const auto stats = objects(m_payload.get(), "stats");
    // With no stats the gap is left out together with the tiles.
    if (!stats.empty()) {
        v->addWidget(statTiles(stats, this));
        v->addSpacing(10);
    }
    // Sections are appended here later, as the report is opened. The note gets a layout of its own
    // below, so it stays last and m_sections holds nothing but section boxes, whose position
    // equals their section index.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(0);
    v->addLayout(m_sections);
    m_sectionsEnd = new QVBoxLayout;
    m_sectionsEnd->setContentsMargins(0, 6, 0, 0);
    v->addLayout(m_sectionsEnd);
    m_sectionCount = int(objects(m_payload.get(), "sections").size());
    // With a single section there is nothing more to open, so m_toggle stays null and later code
    // has to test it.
    if (m_sectionCount >= 2) {
        m_toggle = new TextButton(Icon::ChevronDown, 18, QString(), this);
        m_toggle->setObjectName(QStringLiteral("toggle"));
        m_toggle->setFlushStart();
        connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
        v->addSpacing(4);
        v->addWidget(m_toggle, 0, Qt::AlignLeft);
    }
    // Has to come last: it fills the layouts and sets the text of the toggle created above. If the
    // memory said the report was open, the sections up to the limit are built right here.
    showSections();
}

QString ReportView::markdown() const
{
    return reportMarkdown(m_payload.get());
}

void ReportView::copyMarkdown()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setText(markdown());
    plainMessage(this, QStringLiteral("Report copied"), 1000);
}

// The state is written to the memory, when there is one, so that a ReportView built later with the
// same memory starts out the same way. Calling it with the current state is harmless, as
// showSections() builds nothing twice.
void ReportView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (m_memory)
        m_memory->insert(QStringLiteral("expanded"), expanded);
    showSections();
}

void ReportView::showSections()
{
    const auto sections = objects(m_payload.get(), "sections");
    // Each section is a Markdown document of its own: the whole report opens a few dozen at
    // most, and the copy still holds every one.
    const int expandedCount = int(std::min<qsizetype>(qsizetype(sections.size()), tileLimit()));
    // Take five sections and a limit above that. Collapsed, shown is 1 and one box is built; the
    // first opening builds boxes 1 to 4; closing again only hides them. m_built then stays 5, so
    // the loop has no work on the next opening.
    const int shown = m_expanded ? expandedCount : std::min<int>(1, int(sections.size()));
    // Sections are built the first time they are shown, then only hidden and shown again.
    for (int i = m_built; i < shown; ++i) {
        const object& section = *sections[std::size_t(i)];
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("section"));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 6, 0, 0);
        v->setSpacing(2);
        auto* heading = new ToneLabel(textOr(section, "heading"), &LumaqTokens::text, 15, QFont::DemiBold, box);
        heading->setObjectName(QStringLiteral("heading"));
        heading->setWordWrap(true);
        v->addWidget(heading);
        auto* body = new MarkdownBlock(textOr(section, "body"), box);
        body->setObjectName(QStringLiteral("body"));
        v->addWidget(body);
        m_sections->addWidget(box);
        ++m_built;
    }
    // Relies on the layout position being the section index, so just the first shown boxes stay
    // visible.
    for (int i = 0; i < m_sections->count(); ++i)
        if (QWidget* w = m_sections->itemAt(i)->widget())
            w->setVisible(i < shown);
    // The note is asked for on the first opening, since a closed report does not show it. Once
    // made, it is kept and only shown or hidden.
    if (!m_leftOut && m_expanded)
        if ((m_leftOut = leftOutNote(qsizetype(sections.size()), expandedCount, QStringLiteral("sections"), this)))
            m_sectionsEnd->addWidget(m_leftOut);
    if (m_leftOut)
        m_leftOut->setVisible(m_expanded);
    if (m_toggle) {
        m_toggle->setGlyph(m_expanded ? Icon::ChevronUp : Icon::ChevronDown);
        m_toggle->setIconRole(&LumaqTokens::accent);
        // The number is the total in the payload, which can exceed what opening shows when the
        // limit applies; the note then accounts for the difference.
        m_toggle->setText(m_expanded ? QStringLiteral("Show less")
                                     : QStringLiteral("Read the full report (%1 sections)").arg(m_sectionCount));
        // The two texts differ in length, so the layout has to ask for the button's size again.
        m_toggle->updateGeometry();
    }
}

QString ReportView::toggleText() const
{
    return m_toggle ? m_toggle->text() : QString();
}

int ReportView::shownSections() const
{
    int n = 0;
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false while
    // the card or its window is not on screen yet, and the count would be 0.
    for (int i = 0; i < m_sections->count(); ++i)
        if (QWidget* w = m_sections->itemAt(i)->widget(); w && !w->isHidden())
            ++n;
    return n;
}

QWidget* makeStatsCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Insights, parent);
    // The list from objects() is a temporary that lasts until this statement ends, which is long
    // enough because the tiles read their stats while being built.
    frame->body()->addWidget(statTiles(objects(card.payload, "stats"), frame));
    return frame;
}

QWidget* makeReportCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, std::nullopt, parent, false);
    // env.memory carries the open or closed state from one build of the card to the next; the
    // frame becomes the view's parent and so owns it.
    frame->body()->addWidget(new ReportView(card.payload, frame, env.memory));
    return frame;
}

}  // namespace ShowCards
