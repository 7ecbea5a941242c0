#include "widgets/chat/markdown_view.h"

#include "widgets/common/icons.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kCodeRadius = 10;

QFont pixelFont(const QFont& base, qreal px)
{
    QFont f = base;
    f.setPixelSize(qMax(1, qRound(px)));
    return f;
}

// Prose documents take http(s) pictures from the image loader and nothing else (no files, no
// relative paths).
class ProseDocument : public QTextDocument {
public:
    ProseDocument(TextBlock* view) : QTextDocument(view), m_view(view) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource || !ImageLoader::acceptable(name))
            return {};
        const QImage cached = ImageLoader::instance().cached(name);
        if (!cached.isNull())
            return fitted(cached);
        QPointer<TextBlock> view = m_view;
        // The document is the receiver: a document replaced before the picture arrives is gone.
        ImageLoader::instance().load(name, this, [this, view, name](const QImage& image) {
            if (!view || image.isNull() || view->document() != this)
                return;
            addResource(QTextDocument::ImageResource, name, fitted(image));
            markContentsDirty(0, characterCount());
            view->contentChanged();
        });
        return {};
    }

private:
    static QImage fitted(const QImage& image)
    {
        return image.width() > 720 ? image.scaledToWidth(720, Qt::SmoothTransformation) : image;
    }
    TextBlock* m_view;
};

}  // namespace

MarkdownView::MarkdownView(QWidget* parent, MarkdownStyle style)
    : QWidget(parent), m_style(style), m_builder(defaultCodeBlockBuilder())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Units stack from the top and the view paints nothing itself: growing repaints only the
    // new part.
    setAttribute(Qt::WA_StaticContents);
}

void MarkdownView::setMarkdown(const QString& markdown)
{
    if (markdown == m_source && !m_source.isNull())
        return;
    m_source = markdown;
    m_parse.parse(markdown);
    const auto& units = m_parse.units();
    // Units up to the first whose key changed stay as they are (their spacing depends only on
    // the units before them); from there on each is built again.
    size_t same = 0;
    while (same < units.size() && same < m_pieces.size() && m_pieces[same].kind == units[same].kind &&
           m_pieces[same].key == units[same].key)
        ++same;
    update(same);
}

void MarkdownView::update(size_t from)
{
    const auto& units = m_parse.units();
    MarkdownFlow flow = from > 0 && from <= m_pieces.size() ? m_pieces[from - 1].flowAfter : MarkdownFlow{};
    for (size_t i = from; i < units.size(); ++i) {
        if (i >= m_pieces.size())
            m_pieces.push_back({});
        build(m_pieces[i], units[i], flow);
    }
    while (m_pieces.size() > units.size()) {
        QWidget* w = m_pieces.back().widget;
        w->hide();
        w->deleteLater();
        m_pieces.pop_back();
    }
    // On screen, the units are placed once the conversation has placed this view (its resize,
    // or the layout request below, which Qt delivers before the paint): moving them now would
    // mark the screen under them stale, and the list could no longer move what is on screen by
    // a blit when a streaming answer pulls it along.
    if (isVisible()) {
        if (!m_placePending) {
            m_placePending = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
    } else {
        place();
    }
    updateGeometry();
}

TextBlock* MarkdownView::makeProse()
{
    auto* view = new TextBlock(this);
    view->setQuoteRule(tokens().border);
    view->setLinkHandler([this](const QString& href) {
        const QUrl url(href);
        if (m_style.linksOpen && m_onLink && (url.scheme() == u"http" || url.scheme() == u"https"))
            m_onLink(href);
    });
    return view;
}

void MarkdownView::build(Piece& piece, const MarkdownUnit& unit, MarkdownFlow& flow)
{
    if (piece.widget && piece.kind != unit.kind) {
        piece.widget->hide();
        piece.widget->deleteLater();
        piece.widget = nullptr;
    }
    piece.kind = unit.kind;
    piece.key = unit.key;
    piece.flowBefore = flow;
    if (unit.kind == MarkdownUnit::Code) {
        const QString code = m_parse.code(unit);
        const QString language = m_parse.language(unit);
        auto* view = qobject_cast<CodeBlockView*>(piece.widget);
        if (view) {
            view->setCode(code, language);
        } else {
            if (piece.widget)
                piece.widget->deleteLater();
            piece.widget = m_builder(code, language, this);
        }
        flow = {MarkdownFlow::Code, false};
        piece.flowAfter = flow;
        return;
    }
    auto* view = static_cast<TextBlock*>(piece.widget);
    if (!view) {
        view = makeProse();
        piece.widget = view;
    }
    // A fresh document has no layout: building it lays out nothing, and the view lays it out
    // once at its width.
    auto* doc = new ProseDocument(view);
    doc->setUndoRedoEnabled(false);
    // Its layout is made when the view takes it: at the width it is shown at, so that this
    // first layout is the only one.
    if (width() > 0)
        doc->setTextWidth(width());
    MarkdownDocument::buildUnit(doc, m_parse, unit, m_style, flow);
    view->setDocument(doc);
    ++m_built;
    piece.flowAfter = flow;
}

int MarkdownView::gapAbove(size_t index) const
{
    // Prose carries its spacing in its first block; a code view is given the same gap above it.
    const Piece& p = m_pieces[index];
    return p.kind == MarkdownUnit::Code ? MarkdownDocument::codeGap(p.flowBefore) : 0;
}

int MarkdownView::heightForWidth(int width) const
{
    int h = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        QWidget* w = m_pieces[i].widget;
        const int ph = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        h += gapAbove(i) + qMax(0, ph);
    }
    return h;
}

QSize MarkdownView::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize MarkdownView::minimumSizeHint() const
{
    return QSize(40, 0);
}

void MarkdownView::place()
{
    m_placePending = false;
    const int w = width();
    if (w <= 0) {
        // Not sized yet: new units are shown now and placed at the first resize.
        for (const Piece& p : m_pieces)
            if (p.widget->isHidden())
                p.widget->show();
        return;
    }
    int y = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        QWidget* piece = m_pieces[i].widget;
        y += gapAbove(i);
        const int h = qMax(0, piece->hasHeightForWidth() ? piece->heightForWidth(w) : piece->sizeHint().height());
        const QRect geo(0, y, w, h);
        if (piece->geometry() != geo)
            piece->setGeometry(geo);
        // A new unit is shown where it belongs, never first at the view's top left.
        if (piece->isHidden())
            piece->show();
        y += h;
    }
}

void MarkdownView::resizeEvent(QResizeEvent*)
{
    place();
}

bool MarkdownView::event(QEvent* event)
{
    // A unit asked for a new height (a picture arrived, code grew): place the units again and
    // let the row know.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

QTextDocument* MarkdownView::unitDocument(int index) const
{
    const Piece& p = m_pieces[size_t(index)];
    return p.kind == MarkdownUnit::Prose ? static_cast<TextBlock*>(p.widget)->document() : nullptr;
}

QString MarkdownView::plainText() const
{
    QStringList parts;
    for (const Piece& p : m_pieces) {
        if (p.kind == MarkdownUnit::Code) {
            auto* code = qobject_cast<CodeBlockView*>(p.widget);
            parts << (code ? code->code() : QString());
        } else {
            QString text = static_cast<TextBlock*>(p.widget)->document()->toPlainText();
            text.replace(QChar::LineSeparator, u'\n');
            parts << text;
        }
    }
    return parts.join(u'\n');
}

void MarkdownView::restyle()
{
    for (Piece& p : m_pieces)
        if (p.kind == MarkdownUnit::Prose)
            static_cast<TextBlock*>(p.widget)->setQuoteRule(tokens().border);
    update(0);
}

// ---- code blocks

CodeBlockBuilder defaultCodeBlockBuilder()
{
    return [](const QString& code, const QString& language, QWidget* parent) -> QWidget* {
        return new CodeBlockView(code, language, parent);
    };
}

CodeBlockView::CodeBlockView(const QString& code, const QString& language, QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not a keyboard stop: a click in the code must leave Page Up/Down, Home and End to the
    // conversation, which a focused scroll area would swallow.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QString());
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    m_text = new TextBlock(holder);
    m_text->setWrapping(false);
    m_text->move(12, 12);
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // the scroll area turns it on
    // A streaming block grows at the bottom: everything here is anchored at the top left, so a
    // taller block paints only its new lines (and its bottom corners, see resizeEvent).
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_scroll), m_scroll->viewport(), holder,
                       static_cast<QWidget*>(m_text)})
        w->setAttribute(Qt::WA_StaticContents);

    m_overlay = new QWidget(this);
    auto* row = new QHBoxLayout(m_overlay);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_langLabel = new QLabel(m_overlay);
    m_langLabel->setTextFormat(Qt::PlainText);
    m_langLabel->setFont(pixelFont(font(), 11));
    m_copy = new QToolButton(m_overlay);
    m_copy->setAutoRaise(true);
    setPlainToolTip(m_copy, QStringLiteral("Copy code"));
    m_copy->setAccessibleName(m_copy->toolTip());
    m_copy->setIconSize(QSize(15, 15));
    m_copy->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_langLabel);
    row->addWidget(m_copy);
    m_fade = new QGraphicsOpacityEffect(m_overlay);
    m_fade->setOpacity(0);
    m_overlay->setGraphicsEffect(m_fade);
    m_fadeAnim = new QPropertyAnimation(m_fade, "opacity", this);
    m_fadeAnim->setDuration(120);
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_code);
        toast(this, QStringLiteral("Copied"));
    });
    auto restyle = [this] {
        const LumaqTokens& t = tokens();
        QPalette pal = m_langLabel->palette();
        pal.setColor(QPalette::WindowText, t.subtleText);
        m_langLabel->setPalette(pal);
        m_copy->setIcon(Icons::icon(Icon::Copy, t.subtleText, 15));
        update();
    };
    restyle();
    if (ThemeManager::instance())
        connect(ThemeManager::instance(), &ThemeManager::changed, this, restyle);
    setCode(code, language);
}

void CodeBlockView::setCode(const QString& code, const QString& language)
{
    if (code == m_code && language == m_language && !m_code.isNull())
        return;
    QTextDocument* doc = m_text->document();
    if (!m_code.isNull() && language == m_language && code.startsWith(m_code)) {
        // A streaming block only grows: the new text is appended (its lines take the line
        // height of the last one) and Qt lays out only the lines that changed.
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        c.insertText(code.mid(m_code.size()));
        m_code = code;
        m_text->contentAppended();
    } else {
        doc->setDefaultFont(pixelFont(QFont(monospaceFamily()), 13.5));
        doc->setPlainText(code);
        QTextCursor c(doc);
        c.select(QTextCursor::Document);
        QTextBlockFormat bf;
        bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        c.mergeBlockFormat(bf);
        m_code = code;
        m_text->contentChanged();
    }
    m_language = language;
    const QSize ideal = m_text->sizeHint();
    m_text->resize(ideal);
    m_scroll->widget()->resize(ideal.width() + 56, ideal.height() + 24);
    if (m_langLabel->text() != language) {
        m_langLabel->setText(language);
        m_langLabel->setVisible(!language.isEmpty());
        m_overlay->adjustSize();
        placeOverlay();
    }
    updateGeometry();
}

int CodeBlockView::heightForWidth(int width) const
{
    const QSize inner = m_scroll->widget()->size();
    int h = inner.height();
    if (inner.width() > width)
        h += m_scroll->horizontalScrollBar()->sizeHint().height();
    return h;
}

QSize CodeBlockView::sizeHint() const
{
    return QSize(400, heightForWidth(width() > 0 ? width() : 400));
}

void CodeBlockView::resizeEvent(QResizeEvent* event)
{
    // Only the newly shown part is painted by itself; the rounded corners that were the bottom
    // before, and those that are the bottom now, are painted again too.
    if (event->oldSize().width() != width()) {
        update();
    } else {
        const int bottom = qMin(event->oldSize().height(), height());
        update(QRect(0, qMax(0, bottom - kCodeRadius - 1), width(), kCodeRadius + 1));
    }
    m_scroll->setGeometry(rect());
    placeOverlay();
    updateOverlay(false);
}

void CodeBlockView::placeOverlay()
{
    m_overlay->adjustSize();
    m_overlay->move(width() - m_overlay->width() - 4, 4);
    m_overlay->raise();
}

qreal CodeBlockView::overlayOpacity() const
{
    return m_fade->opacity();
}

void CodeBlockView::updateOverlay(bool animate)
{
    const bool narrow = window() && window()->width() < 600;
    const qreal target = (m_hover || narrow) ? 1.0 : 0.0;
    if (!animate) {
        m_fadeAnim->stop();
        m_fade->setOpacity(target);
        return;
    }
    if (qFuzzyCompare(m_fade->opacity() + 1, target + 1))
        return;
    m_fadeAnim->stop();
    m_fadeAnim->setStartValue(m_fade->opacity());
    m_fadeAnim->setEndValue(target);
    m_fadeAnim->start();
}

void CodeBlockView::enterEvent(QEnterEvent*)
{
    m_hover = true;
    updateOverlay(true);
}

void CodeBlockView::leaveEvent(QEvent*)
{
    m_hover = false;
    updateOverlay(true);
}

bool CodeBlockView::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        updateOverlay(false);
    return QWidget::event(event);
}

void CodeBlockView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().secondSurface);
    p.drawRoundedRect(QRectF(rect()), kCodeRadius, kCodeRadius);
}
