#include "widgets/chat/text_block.h"

#include "api/web_address.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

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
}

void TextBlock::setDocument(QTextDocument* doc)
{
    if (doc == m_doc)
        return;
    delete m_doc;
    m_doc = doc;
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
    m_anchor = m_position = -1;
    contentChanged();
}

bool TextBlock::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString link = m_doc->documentLayout()->anchorAt(help->pos());
        if (const auto url = link.isEmpty() ? std::nullopt : WebAddress::parse(link))
            QToolTip::showText(help->globalPos(), plainToolTip(addressToolTipText(*url)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TextBlock::setWrapping(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    contentChanged();
}

void TextBlock::contentChanged()
{
    m_measuredWidth = -1;
    if (m_anchor > m_doc->characterCount() - 1 || m_position > m_doc->characterCount() - 1)
        m_anchor = m_position = -1;
    updateGeometry();
    update();
}

int TextBlock::heightForWidth(int width) const
{
    if (!m_wrap) {
        m_doc->setTextWidth(-1);
        return qCeil(m_doc->size().height());
    }
    if (width != m_measuredWidth) {
        m_doc->setTextWidth(qMax(1, width));
        m_measuredWidth = width;
        m_measuredHeight = qCeil(m_doc->size().height());
    }
    return m_measuredHeight;
}

QSize TextBlock::sizeHint() const
{
    if (!m_wrap) {
        m_doc->setTextWidth(-1);
        return m_doc->size().toSize() + QSize(1, 1);
    }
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
    ctx.palette.setColor(QPalette::Text, tokens().text);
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
}

int TextBlock::hitTest(const QPoint& pos) const
{
    return m_doc->documentLayout()->hitTest(pos, Qt::FuzzyHit);
}

void TextBlock::setSelection(int anchor, int position)
{
    m_anchor = anchor;
    m_position = position;
    update();
    SelectionHub::instance().selectionChanged(this, selectedText());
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
    const int at = hitTest(event->position().toPoint());
    m_dragging = true;
    if (m_anchor != -1)
        setSelection(-1, -1);
    m_anchor = m_position = at;
}

void TextBlock::mouseMoveEvent(QMouseEvent* event)
{
    const QString link = m_doc->documentLayout()->anchorAt(event->position());
    setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const int at = hitTest(event->position().toPoint());
    if (at >= 0 && at != m_position)
        setSelection(m_anchor, at);
}

void TextBlock::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    const QString link = m_doc->documentLayout()->anchorAt(event->position());
    if (!link.isEmpty() && link == m_pressedLink && m_anchor == m_position && m_onLink)
        m_onLink(link);
    m_pressedLink.clear();
}

void TextBlock::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTextCursor c(m_doc);
    c.setPosition(qMax(0, hitTest(event->position().toPoint())));
    c.select(QTextCursor::WordUnderCursor);
    setSelection(c.anchor(), c.position());
}

void TextBlock::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        setSelection(0, m_doc->characterCount() - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

SelectionHub& SelectionHub::instance()
{
    static SelectionHub hub;
    return hub;
}

void SelectionHub::selectionChanged(TextBlock* block, const QString& text)
{
    if (m_active && m_active != block)
        m_active->clearSelection();
    m_active = block;
    emit textChanged(text);
}

void SelectionHub::blockGone(TextBlock* block)
{
    if (m_active == block) {
        m_active = nullptr;
        emit textChanged(QString());
    }
}
