#include "widgets/chat/text_block.h"

#include "api/web_address.h"
#include "widgets/chat/chat_style.h"
#include "widgets/chat/markdown_document.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <algorithm>

namespace {
const char* const kRegionProperty = "selectionRegion";

QWidget* regionOf(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p->property(kRegionProperty).toBool())
            return p;
    return nullptr;
}
}  // namespace

TextBlock::TextBlock(QWidget* parent) : QWidget(parent), m_doc(new QTextDocument(this))
{
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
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
    contentChanged();
    setAccessibleName(text.left(200));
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
    if (m_anchor > m_doc->characterCount() - 1 || m_position > m_doc->characterCount() - 1)
        m_anchor = m_position = -1;
    updateGeometry();
    SelectionHub::instance().blockChanged(this);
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
            const QRectF r = m_doc->documentLayout()->blockBoundingRect(b);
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
                          QFont::Weight weight)
{
    auto* block = new TextBlock(parent);
    block->setTextColor(color);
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
