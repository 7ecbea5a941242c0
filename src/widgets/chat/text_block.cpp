#include "widgets/chat/text_block.h"

#include "api/timings.h"
#include "api/web_address.h"
#include "widgets/chat/chat_style.h"
#include "widgets/chat/markdown_document.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <utility>

namespace {
const char* const kRegionProperty = "selectionRegion";

QWidget* regionOf(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p->property(kRegionProperty).toBool())
            return p;
    return nullptr;
}

// The number or bullet a list item is drawn with, as it reads: "3." for an ordered item, a
// bullet of the list's style, a box for a task; empty for every other block.
QString markerOf(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    if (!list)
        return {};
    switch (block.blockFormat().marker()) {
    case QTextBlockFormat::MarkerType::Checked: return QStringLiteral("\u2611");
    case QTextBlockFormat::MarkerType::Unchecked: return QStringLiteral("\u2610");
    case QTextBlockFormat::MarkerType::NoMarker: break;
    }
    if (QString number = MarkdownDocument::orderedMarker(block); !number.isEmpty())
        return number;
    switch (list->format().style()) {
    case QTextListFormat::ListDisc: return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle: return QStringLiteral("\u25e6");
    case QTextListFormat::ListSquare: return QStringLiteral("\u25aa");
    default: return list->itemText(block);
    }
}

// What assistive technology gets of a text block: the text it paints, where each character is on
// screen and the selection, so that a screen reader reads the answer and a magnifier follows it.
// A heading of the answer is a heading that says its level, an item of a list a list item,
// anything else static text. Offsets are those of the spoken text (numbers and bullets in front
// of list items); the block works in document positions.
class TextBlockAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextBlockAccessible(TextBlock* block) : QAccessibleWidget(block, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::Role role() const override
    {
        const QTextBlock first = block()->document()->firstBlock();
        if (first.blockFormat().headingLevel() > 0)
            return QAccessible::Heading;
        if (first.textList())
            return QAccessible::ListItem;
        return QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        s.multiLine = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // The bridge to the accessibility bus gives no object attributes (where a heading's level
        // would go): the description says it.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            if (const int level = block()->document()->firstBlock().blockFormat().headingLevel(); level > 0)
                return QStringLiteral("Heading level %1").arg(level);
        return QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (const auto range = block()->selectionRange(); range && selectionIndex == 0) {
            *startOffset = block()->spokenOffset(range->first);
            *endOffset = block()->spokenOffset(range->second);
        }
    }
    int selectionCount() const override { return block()->selectionRange() ? 1 : 0; }
    // A selection made by assistive technology is the conversation's one selection, as a drag is.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0 && block()->selectionRange())
            SelectionHub::instance().clear();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        const int last = characterCount();
        if (selectionIndex == 0)
            SelectionHub::instance().selectIn(block(), block()->documentPosition(std::clamp(startOffset, 0, last)),
                                              block()->documentPosition(std::clamp(endOffset, 0, last)));
    }
    // The text has no caret: the end of the selection stands for it.
    int cursorPosition() const override
    {
        const auto range = block()->selectionRange();
        return range ? block()->spokenOffset(range->second) : 0;
    }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = block()->spokenText();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(block()->spokenText().size()); }

    QRect characterRect(int offset) const override
    {
        TextBlock* b = block();
        b->positionAt(QPoint());  // lays the document out at the block's width
        const int position = b->documentPosition(offset);
        const QTextBlock paragraph = b->document()->findBlock(position);
        const QTextLayout* layout = paragraph.isValid() ? paragraph.layout() : nullptr;
        if (!layout)
            return {};
        const int inParagraph = position - paragraph.position();
        const QTextLine line = layout->lineForTextPosition(inParagraph);
        if (!line.isValid())
            return {};
        const qreal from = line.cursorToX(inParagraph);
        const qreal to = line.cursorToX(inParagraph + 1);
        const QRectF local(layout->position().x() + qMin(from, to), layout->position().y() + line.y(),
                           qMax<qreal>(1, qAbs(to - from)), line.height());
        return QRect(b->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        TextBlock* b = block();
        const QPoint local = b->mapFromGlobal(point);
        if (!b->rect().contains(local))
            return -1;
        b->positionAt(QPoint());
        const int position = b->document()->documentLayout()->hitTest(local, Qt::ExactHit);
        return position < 0 ? -1 : b->spokenOffset(position);
    }

    // The conversation brings its rows into view itself; a block cannot scroll on its own.
    void scrollToSubstring(int, int) override {}

    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    TextBlock* block() const { return static_cast<TextBlock*>(widget()); }
};

// A web link of a text block as a control of its own: a Tab stop laid over the link's words, so
// the focus ring goes round them, that Enter opens as a click on the words does. The pointer
// passes through it to the text, which selects, opens and explains the link as before.
class LinkStop : public QWidget {
public:
    explicit LinkStop(TextBlock* block) : QWidget(block)
    {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusMarkRadius(this, 3);
    }

    QString href;

    void open() const { static_cast<const TextBlock*>(parentWidget())->openLink(href); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            // Held down, the key opens once, as a click does.
            if (!event->isAutoRepeat())
                open();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// A link stop reads as a link named by its words, whose one action opens it.
class LinkStopAccessible : public QAccessibleWidget {
public:
    explicit LinkStopAccessible(LinkStop* stop) : QAccessibleWidget(stop, QAccessible::Link) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<LinkStop*>(widget())->open();
    }
};

QAccessibleInterface* textBlockInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TextBlock"))
        if (auto* block = qobject_cast<TextBlock*>(object))
            return new TextBlockAccessible(block);
    if (className == QLatin1String("QWidget"))
        if (auto* stop = dynamic_cast<LinkStop*>(object))
            return new LinkStopAccessible(stop);
    return nullptr;
}

// Where the characters from..from + length of a laid-out paragraph are drawn, in the document's
// coordinates: the box round their parts on every line they run over.
QRect textBox(const QTextLayout* layout, int from, int length)
{
    QRectF box;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int start = std::max(from, line.textStart());
        const int end = std::min(from + length, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        const qreal x1 = line.cursorToX(start);
        const qreal x2 = line.cursorToX(end);
        box |= QRectF(layout->position().x() + std::min(x1, x2), layout->position().y() + line.y(),
                      std::max<qreal>(1, std::abs(x2 - x1)), line.height());
    }
    return box.toAlignedRect();
}
}  // namespace

void TextBlock::placeLinks()
{
    struct Link {
        QString text;
        QString href;
        int end;
        QRect box;
    };
    std::vector<Link> links;
    bool laidOut = false;
    // Links open only through a handler: without one they are no controls.
    for (QTextBlock paragraph = m_onLink ? m_doc->begin() : QTextBlock(); paragraph.isValid();
         paragraph = paragraph.next()) {
        for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
            const QTextFragment part = it.fragment();
            const QTextCharFormat format = part.isValid() ? part.charFormat() : QTextCharFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty() || !WebAddress::parse(format.anchorHref()))
                continue;
            if (!laidOut) {
                // Only a text with links is laid out here, once it has its width; the others wait
                // for their paint.
                if (m_wrap && width() <= 0)
                    return;
                if (m_wrap)
                    heightForWidth(width());
                laidOut = true;
            }
            const QRect box =
                paragraph.layout() ? textBox(paragraph.layout(), part.position() - paragraph.position(), part.length())
                                   : QRect();
            // A link whose words change look part-way (a bold word in it) comes in several parts.
            if (!links.empty() && links.back().href == format.anchorHref() && links.back().end == part.position()) {
                links.back().text += part.text();
                links.back().end = part.position() + part.length();
                links.back().box |= box;
            } else {
                links.push_back({part.text(), format.anchorHref(), part.position() + part.length(), box});
            }
        }
    }
    m_linkStops.erase(std::remove_if(m_linkStops.begin(), m_linkStops.end(), [](const auto& s) { return !s; }),
                      m_linkStops.end());
    while (m_linkStops.size() > links.size()) {
        QWidget* gone = m_linkStops.back();
        m_linkStops.pop_back();
        gone->hide();
        gone->deleteLater();
    }
    for (size_t i = 0; i < links.size(); ++i) {
        if (i == m_linkStops.size())
            m_linkStops.emplace_back(new LinkStop(this));
        auto* stop = static_cast<LinkStop*>(m_linkStops[i].data());
        const Link& link = links[i];
        stop->href = link.href;
        QString name = link.text;
        name.replace(QChar::LineSeparator, u' ').replace(QChar::Nbsp, u' ');
        name = name.simplified();
        // Set only when it changes: every setting is told to a screen reader as a new name.
        if (stop->accessibleName() != name)
            stop->setAccessibleName(name);
        if (const auto url = WebAddress::parse(link.href)) {
            const QString about = QStringLiteral("Opens ") + WebAddress::shownHost(*url);
            if (stop->accessibleDescription() != about)
                stop->setAccessibleDescription(about);
        }
        if (stop->geometry() != link.box)
            stop->setGeometry(link.box);
        if (stop->isHidden())
            stop->show();
    }
}

struct TextBlock::Spoken {
    QString text;
    // Where each number or bullet stands: the document position of its item and its length with
    // the space after it, in document order.
    std::vector<std::pair<int, int>> marks;
};

// Tells assistive technology what changed in the text blocks, at most once per
// Timings::spokenTextMs: a streaming answer changes its last block with every token, and a screen
// reader hears every event that reaches the bus.
class TextBlock::Teller {
public:
    static void changed(TextBlock* block)
    {
        Teller& teller = instance();
        if (!teller.m_pending.contains(block))
            teller.m_pending.append(block);
        if (!teller.m_timer) {
            teller.m_timer = new QTimer(qApp);
            teller.m_timer->setSingleShot(true);
            QObject::connect(teller.m_timer, &QTimer::timeout, teller.m_timer, &Teller::tell);
        }
        if (!teller.m_timer->isActive())
            teller.m_timer->start(Timings::current().spokenTextMs);
    }

    static void tell()
    {
        Teller& teller = instance();
        if (teller.m_timer)
            teller.m_timer->stop();
        for (const QPointer<TextBlock>& b : std::exchange(teller.m_pending, {}))
            if (b)
                b->tellChange();
    }

private:
    static Teller& instance()
    {
        static Teller teller;
        return teller;
    }

    QPointer<QTimer> m_timer;
    QList<QPointer<TextBlock>> m_pending;
};

TextBlock::TextBlock(QWidget* parent) : QWidget(parent), m_doc(new QTextDocument(this))
{
    static const bool accessible = (QAccessible::installFactory(textBlockInterface), true);
    Q_UNUSED(accessible);
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
    // A click gives it the keyboard, for Copy and Select all over what the pointer selected; Tab
    // passes it by: it has nothing to act on, and a screen reader reads it from the tree.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    SelectionHub::instance().blockMade(this);
    watchLayout();
}

TextBlock::~TextBlock()
{
    SelectionHub::instance().blockGone(this);
}

void TextBlock::setPlainText(const QString& text, const QFont& font)
{
    if (m_doc->defaultFont() == font && m_doc->toPlainText() == text)
        return;
    m_doc->setDefaultFont(font);
    m_doc->setPlainText(text);
    m_anchor = m_position = -1;
    if (m_lineHeight.isSet())
        applyLineHeight();
    contentChanged();
}

void TextBlock::setLineHeight(LineHeight height)
{
    if (height.pixels() == m_lineHeight.pixels())
        return;
    m_lineHeight = height;
    applyLineHeight();
    contentChanged();
}

void TextBlock::applyLineHeight()
{
    m_lineHeight.applyTo(m_doc);
}

QString TextBlock::plainText() const
{
    return m_doc->toPlainText();
}

const TextBlock::Spoken& TextBlock::spoken() const
{
    if (m_spoken)
        return *m_spoken;
    m_spoken = std::make_unique<Spoken>();
    // The plain text has one character per document position; the markers go in front of their
    // items.
    const QString plain = plainText();
    QString& text = m_spoken->text;
    int from = 0;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        const QString marker = markerOf(b);
        if (marker.isEmpty())
            continue;
        text += QStringView(plain).mid(from, b.position() - from);
        text += marker + u' ';
        from = b.position();
        m_spoken->marks.emplace_back(from, int(marker.size()) + 1);
    }
    text += QStringView(plain).mid(from);
    return *m_spoken;
}

QString TextBlock::spokenText() const
{
    return spoken().text;
}

int TextBlock::spokenOffset(int position) const
{
    int offset = position;
    for (const auto& [at, length] : spoken().marks) {
        if (at > position)
            break;
        offset += length;
    }
    return offset;
}

int TextBlock::documentPosition(int spokenOffset) const
{
    int before = 0;  // marker characters before the offset
    for (const auto& [at, length] : spoken().marks) {
        const int markerStart = at + before;
        if (spokenOffset < markerStart)
            break;
        if (spokenOffset < markerStart + length)
            return at;
        before += length;
    }
    return spokenOffset - before;
}

std::optional<std::pair<int, int>> TextBlock::selectionRange() const
{
    if (m_anchor < 0 || m_position < 0 || m_anchor == m_position)
        return std::nullopt;
    return std::pair(qMin(m_anchor, m_position), qMax(m_anchor, m_position));
}

void TextBlock::tellWaitingChanges()
{
    Teller::tell();
}

void TextBlock::announceText()
{
    if (!QAccessible::isActive() || !isVisible()) {
        m_told.reset();  // it reads anew as it is when it shows
        return;
    }
    Teller::changed(this);
}

void TextBlock::tellChange()
{
    if (!QAccessible::isActive() || !isVisible()) {
        m_told.reset();
        return;
    }
    const QString now = spokenText();
    // The text a block has when it is first told of, a turn of the teller after it appeared, is
    // no change: assistive technology reads it from the tree (a chat opened, a row scrolled into
    // view, the blocks a fast stream fills between two turns).
    const std::optional<QString> told = std::exchange(m_told, now);
    if (!told || *told == now)
        return;
    const QString& before = *told;
    // What changed lies between the start and the end both texts share: a streaming answer grows
    // at its end, a Markdown mark that closes takes a character back.
    const qsizetype most = qMin(before.size(), now.size());
    qsizetype head = 0;
    while (head < most && before.at(head) == now.at(head))
        ++head;
    if (head > 0 && now.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < most - head && before.at(before.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    if (tail > 0 && now.at(now.size() - tail).isLowSurrogate())
        --tail;
    const QString removed = before.mid(head, before.size() - head - tail);
    const QString inserted = now.mid(head, now.size() - head - tail);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(head), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(head), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, int(head), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TextBlock::showEvent(QShowEvent* event)
{
    m_told.reset();
    if (QAccessible::isActive())
        Teller::changed(this);
    QWidget::showEvent(event);
}

void TextBlock::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

QColor TextBlock::textColor() const
{
    return m_textColor.isValid() ? m_textColor : tokens().text;
}

void TextBlock::watchLayout()
{
    // The layout says which part it laid out again; text added at the end repaints only that.
    connect(m_doc->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            [this](const QRectF& rect) { update(rect.toAlignedRect().adjusted(-1, -1, 1, 1)); });
}

void TextBlock::setDocument(QTextDocument* doc)
{
    if (doc == m_doc)
        return;
    delete m_doc;
    m_doc = doc;
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
    if (!m_wrap)
        m_doc->setTextWidth(-1);
    m_anchor = m_position = -1;
    watchLayout();
    contentChanged();
}

bool TextBlock::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString link = m_doc->documentLayout()->anchorAt(help->pos());
        if (const auto url = link.isEmpty() ? std::nullopt : WebAddress::parse(link))
            showPlainToolTip(help->globalPos(), addressToolTipText(*url), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TextBlock::setWrapping(bool wrap)
{
    m_wrap = wrap;
    // Setting a width lays the whole document out again, even the same width: an unwrapped
    // document gets it once, so that text appended later lays out only its own lines.
    if (!wrap)
        m_doc->setTextWidth(-1);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    contentChanged();
}

void TextBlock::contentChanged()
{
    contentAppended();
    update();
}

void TextBlock::contentAppended()
{
    m_measuredWidth = -1;
    m_spoken.reset();
    if (m_anchor > m_doc->characterCount() - 1 || m_position > m_doc->characterCount() - 1)
        m_anchor = m_position = -1;
    updateGeometry();
    SelectionHub::instance().blockChanged(this);
    announceText();
    if (!m_linkStops.empty() || width() > 0)
        placeLinks();
}

int TextBlock::heightForWidth(int width) const
{
    if (!m_wrap)
        return qCeil(m_doc->size().height());
    if (width != m_measuredWidth) {
        // Setting a width lays the whole document out again, even the same width: a document
        // that has this width already (built for it, or grown since) keeps the layout it has.
        const qreal w = qMax(1, width);
        if (m_doc->textWidth() != w)
            m_doc->setTextWidth(w);
        m_measuredWidth = width;
        m_measuredHeight = qCeil(m_doc->size().height());
    }
    return m_measuredHeight;
}

QSize TextBlock::sizeHint() const
{
    if (!m_wrap)
        return m_doc->size().toSize() + QSize(1, 1);
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize TextBlock::minimumSizeHint() const
{
    return m_wrap ? QSize(40, 0) : sizeHint();
}

void TextBlock::resizeEvent(QResizeEvent*)
{
    if (m_wrap)
        heightForWidth(width());
    placeLinks();
}

void TextBlock::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (m_wrap)
        heightForWidth(width());
    if (m_quoteRule.isValid()) {
        for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
            const int level = b.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
            if (level <= 0)
                continue;
            const QRectF r = linesRect(b);
            p.fillRect(QRectF(b.blockFormat().leftMargin() - 14, r.top(), 3, r.height()), m_quoteRule);
        }
    }
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = event->rect();
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, textColor());
    if (m_anchor >= 0 && m_position >= 0 && m_anchor != m_position) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = QTextCursor(m_doc);
        sel.cursor.setPosition(m_anchor);
        sel.cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        QColor bg = tokens().accent;
        bg.setAlphaF(0.28);
        sel.format.setBackground(bg);
        ctx.selections.append(sel);
    }
    m_doc->documentLayout()->draw(&p, ctx);
    MarkdownDocument::paintOrderedMarkers(&p, m_doc, event->rect(), tokens().text);
}

int TextBlock::positionAt(const QPoint& pos) const
{
    if (m_wrap)
        heightForWidth(width());
    return qMax(0, m_doc->documentLayout()->hitTest(pos, Qt::FuzzyHit));
}

void TextBlock::setSelectionRange(int from, int to)
{
    if (from > to)
        std::swap(from, to);
    if (from < 0 || to < 0) {
        clearSelection();
        return;
    }
    from = qMin(from, endPosition());
    to = qMin(to, endPosition());
    if (from == m_anchor && to == m_position)
        return;
    m_anchor = from;
    m_position = to;
    update();
}

QString TextBlock::selectedText() const
{
    if (m_anchor < 0 || m_position < 0 || m_anchor == m_position)
        return {};
    QTextCursor c(m_doc);
    c.setPosition(m_anchor);
    c.setPosition(m_position, QTextCursor::KeepAnchor);
    QString text = c.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void TextBlock::clearSelection()
{
    if (m_anchor == -1 && m_position == -1)
        return;
    m_anchor = m_position = -1;
    update();
}

void TextBlock::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedLink = m_doc->documentLayout()->anchorAt(event->position());
    m_dragging = true;
    SelectionHub::instance().begin(this, positionAt(event->position().toPoint()));
}

void TextBlock::mouseMoveEvent(QMouseEvent* event)
{
    const QString link = m_doc->documentLayout()->anchorAt(event->position());
    setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // The press grabbed the pointer: the whole drag, into other blocks too, arrives here.
    SelectionHub::instance().dragTo(event->globalPosition().toPoint());
}

void TextBlock::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    const QString link = m_doc->documentLayout()->anchorAt(event->position());
    if (!link.isEmpty() && link == m_pressedLink && SelectionHub::instance().text().isEmpty() && m_onLink)
        m_onLink(link);
    m_pressedLink.clear();
}

void TextBlock::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    QTextCursor c(m_doc);
    c.setPosition(positionAt(event->position().toPoint()));
    c.select(QTextCursor::WordUnderCursor);
    SelectionHub::instance().selectIn(this, c.anchor(), c.position());
}

void TextBlock::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        SelectionHub::instance().copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectionHub::instance().selectAll(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextBlock::contextMenuEvent(QContextMenuEvent* event)
{
    // The usual copy menu, over the whole selection (wherever it was started).
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Text menu"));
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!SelectionHub::instance().text().isEmpty());
    connect(copy, &QAction::triggered, this, [] { SelectionHub::instance().copy(); });
    QAction* all = menu->addAction(QStringLiteral("Select all"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, [this] { SelectionHub::instance().selectAll(this); });
    menu->popup(event->globalPos());
    event->accept();
}

TextBlock* selectableText(const QString& text, qreal pixelSize, const QColor& color, QWidget* parent,
                          QFont::Weight weight, qreal lineHeight)
{
    auto* block = new TextBlock(parent);
    block->setTextColor(color);
    block->setLineHeight({pixelSize, lineHeight});
    block->setPlainText(shownText(text), pixelSized(pixelSize, weight));
    return block;
}

// ---- the one selection

SelectionHub& SelectionHub::instance()
{
    static SelectionHub hub;
    return hub;
}

void SelectionHub::markRegion(QWidget* region)
{
    region->setProperty(kRegionProperty, true);
    region->installEventFilter(&instance());
}

bool SelectionHub::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !m_selected.isEmpty())
        clear();
    return QObject::eventFilter(watched, event);
}

void SelectionHub::blockMade(TextBlock* block)
{
    m_blocks.append(block);
}

void SelectionHub::blockGone(TextBlock* block)
{
    m_blocks.removeOne(block);
    const qsizetype before = m_selected.size();
    m_selected.removeIf([block](const QPointer<TextBlock>& b) { return !b || b == block; });
    if (m_anchor == block)
        m_anchor = nullptr;
    if (m_selected.size() != before)
        announce();
}

void SelectionHub::blockChanged(TextBlock* block)
{
    for (const auto& b : m_selected)
        if (b == block) {
            announce();
            return;
        }
}

QList<TextBlock*> SelectionHub::blocksAround(TextBlock* block) const
{
    QWidget* region = regionOf(block);
    if (!region)
        return {block};
    struct Placed {
        TextBlock* block;
        QPoint at;
    };
    std::vector<Placed> placed;
    for (TextBlock* b : m_blocks)
        if (b == block || (b->isVisibleTo(region) && b->width() > 0 && regionOf(b) == region))
            placed.push_back({b, b->mapTo(region, QPoint(0, 0))});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QList<TextBlock*> out;
    out.reserve(qsizetype(placed.size()));
    for (const Placed& p : placed)
        out.append(p.block);
    return out;
}

void SelectionHub::begin(TextBlock* block, int position)
{
    m_all = false;
    for (const auto& b : std::as_const(m_selected))
        if (b && b != block)
            b->clearSelection();
    m_selected = {block};
    m_anchor = block;
    m_anchorPosition = position;
    block->setSelectionRange(position, position);
    announce();
}

void SelectionHub::dragTo(const QPoint& global)
{
    m_all = false;
    if (!m_anchor)
        return;
    const QList<TextBlock*> blocks = blocksAround(m_anchor);
    const qsizetype anchorIndex = blocks.indexOf(m_anchor.data());
    if (anchorIndex < 0)
        return;
    // The block under the pointer; beside or between blocks, the last one that starts above it
    // (to its end when the pointer is below it); above every block, the first one's start.
    qsizetype focus = -1;
    int focusPosition = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        TextBlock* b = blocks[i];
        const QPoint local = b->mapFromGlobal(global);
        if (local.y() < 0)
            break;
        focus = i;
        if (local.y() >= b->height()) {
            focusPosition = b->endPosition();
        } else {
            focusPosition = b->positionAt(QPoint(std::clamp(local.x(), 0, qMax(0, b->width() - 1)), local.y()));
            if (b->rect().contains(local))
                break;
        }
    }
    if (focus < 0) {
        focus = 0;
        focusPosition = 0;
    }
    const int a = int(anchorIndex);
    const int f = int(focus);
    if (f >= a)
        select(blocks, a, m_anchorPosition, f, focusPosition);
    else
        select(blocks, f, focusPosition, a, m_anchorPosition);
}

void SelectionHub::select(const QList<TextBlock*>& blocks, int first, int firstFrom, int last, int lastTo)
{
    QList<QPointer<TextBlock>> selected;
    for (qsizetype i = first; i <= last; ++i) {
        TextBlock* b = blocks[i];
        if (first == last)
            b->setSelectionRange(firstFrom, lastTo);
        else if (i == first)
            b->setSelectionRange(firstFrom, b->endPosition());
        else if (i == last)
            b->setSelectionRange(0, lastTo);
        else
            b->setSelectionRange(0, b->endPosition());
        selected.append(b);
    }
    for (const auto& b : std::as_const(m_selected))
        if (b && !selected.contains(b))
            b->clearSelection();
    m_selected = std::move(selected);
    announce();
}

void SelectionHub::selectIn(TextBlock* block, int from, int to)
{
    m_all = false;
    m_anchor = block;
    m_anchorPosition = qMin(from, to);
    select({block}, 0, from, 0, to);
}

void SelectionHub::selectAll(TextBlock* block)
{
    const QList<TextBlock*> blocks = blocksAround(block);
    m_anchor = blocks.first();
    m_anchorPosition = 0;
    m_all = true;
    select(blocks, 0, 0, int(blocks.size()) - 1, blocks.last()->endPosition());
}

void SelectionHub::clear()
{
    m_all = false;
    for (const auto& b : std::as_const(m_selected))
        if (b)
            b->clearSelection();
    m_selected.clear();
    m_anchor = nullptr;
    announce();
}

void SelectionHub::copy() const
{
    if (!m_text.isEmpty())
        QApplication::clipboard()->setText(m_text);
}

void SelectionHub::announce()
{
    QString text;
    TextBlock* first = nullptr;
    TextBlock* before = nullptr;
    for (const auto& b : std::as_const(m_selected)) {
        const QString part = b ? b->selectedText() : QString();
        if (part.isEmpty())
            continue;
        // What lies between two selected blocks without a block of its own is selected too.
        if (before)
            text += before->hiddenText(b, true) + b->hiddenText(before, false);
        if (!text.isEmpty() && !b->continuesAbove())
            text += u'\n';
        text += part;
        if (!first)
            first = b;
        before = b;
    }
    // Everything selected: the text before the first block and after the last one too.
    if (m_all && before) {
        QString head = first->hiddenText(nullptr, false);
        if (head.startsWith(u'\n'))
            head.remove(0, 1);
        if (!head.isEmpty())
            text.prepend(head + (first->continuesAbove() ? QString() : QStringLiteral("\n")));
        text += before->hiddenText(nullptr, true);
    }
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}
