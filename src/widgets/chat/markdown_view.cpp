#include "widgets/chat/markdown_view.h"

#include "widgets/common/icons.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScopedValueRollback>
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
// relative paths). A document is built before its view exists: pictures are asked for once it
// is laid out, in its view.
class ProseDocument : public QTextDocument {
public:
    explicit ProseDocument(QObject* parent) : QTextDocument(parent) {}
    void setView(TextBlock* view) { m_view = view; }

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
    QPointer<TextBlock> m_view;
};

// Asks a view to place its units again, without asking its row for a new height.
const QEvent::Type kPlaceEvent = QEvent::Type(QEvent::registerEventType());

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
    m_parse.setParagraphCut(kPieceBytes);
}

MarkdownView::~MarkdownView()
{
    // The blocks go after this view's units: a selection they leave must not ask it for text.
    for (TextBlock* block : findChildren<TextBlock*>())
        block->setHiddenText({});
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
        drop(m_pieces.back());
        m_pieces.pop_back();
    }
    // A short answer has every unit's view at once; a long one gets them as they come near
    // the band shown.
    if (!lazy())
        for (Piece& p : m_pieces)
            realize(p);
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

void MarkdownView::drop(Piece& piece)
{
    if (piece.widget) {
        piece.widget->hide();
        piece.widget->deleteLater();
        piece.widget = nullptr;
    }
    delete piece.doc;
    piece.doc = nullptr;
}

void MarkdownView::build(Piece& piece, const MarkdownUnit& unit, MarkdownFlow& flow)
{
    if (piece.kind != unit.kind)
        drop(piece);
    piece.kind = unit.kind;
    piece.key = unit.key;
    piece.continues = unit.continues;
    piece.flowBefore = flow;
    piece.measuredWidth = -1;
    piece.chars = 0;
    for (int i = unit.begin; i < unit.end; ++i)
        if (const MarkdownEvent& e = m_parse.events()[size_t(i)]; e.kind == MarkdownEvent::Text)
            piece.chars += e.size;
    if (unit.kind == MarkdownUnit::Code) {
        piece.code = m_parse.code(unit);
        piece.language = m_parse.language(unit);
        if (auto* view = qobject_cast<CodeBlockView*>(piece.widget)) {
            view->setCode(piece.code, piece.language);
            piece.code.clear();
        } else if (piece.widget) {
            drop(piece);
        }
        flow = {MarkdownFlow::Code, false};
        piece.flowAfter = flow;
        return;
    }
    // A fresh document has no layout: building it lays out nothing, and the view lays it out
    // once at its width.
    delete piece.doc;
    auto* doc = new ProseDocument(this);
    doc->setUndoRedoEnabled(false);
    // Its layout is made when the view takes it: at the width it is shown at, so that this
    // first layout is the only one.
    if (width() > 0)
        doc->setTextWidth(width());
    MarkdownDocument::buildUnit(doc, m_parse, unit, m_style, flow);
    piece.doc = doc;
    ++m_built;
    piece.flowAfter = flow;
    if (piece.widget)
        realize(piece);
}

void MarkdownView::realize(Piece& piece)
{
    const auto hidden = [this](const TextBlock* self, const TextBlock* other, bool after) {
        return hiddenText(self, other, after);
    };
    if (piece.kind == MarkdownUnit::Code) {
        if (!piece.widget) {
            piece.widget = m_builder(piece.code, piece.language, this);
            piece.code.clear();
            for (TextBlock* block : piece.widget->findChildren<TextBlock*>())
                block->setHiddenText(hidden);
        }
        return;
    }
    if (!piece.doc)
        return;
    auto* view = static_cast<TextBlock*>(piece.widget);
    if (!view) {
        view = makeProse();
        view->setHiddenText(hidden);
        piece.widget = view;
    }
    view->setContinuesAbove(piece.continues);
    auto* doc = static_cast<ProseDocument*>(piece.doc);
    piece.doc = nullptr;
    doc->setParent(view);
    doc->setView(view);
    view->setDocument(doc);
}

int MarkdownView::gapAbove(size_t index) const
{
    // Prose carries its spacing in its first block; a code view is given the same gap above it.
    const Piece& p = m_pieces[index];
    return p.kind == MarkdownUnit::Code ? MarkdownDocument::codeGap(p.flowBefore) : 0;
}

int MarkdownView::estimate(const Piece& piece, int width) const
{
    if (m_charWidth <= 0) {
        QFont body = QApplication::font();
        body.setPixelSize(qMax(1, qRound(m_style.bodyPixelSize)));
        m_charWidth = qMax<qreal>(1, QFontMetricsF(body).averageCharWidth());
    }
    if (piece.kind == MarkdownUnit::Code) {
        const qint64 lines = 1 + piece.chars / 60;
        return int(qMin<qreal>(lines * MarkdownDocument::kCodeLineHeight.pixels() + 24, 1'000'000));
    }
    const qreal perLine = qMax<qreal>(1, width / m_charWidth);
    const qint64 lines = 1 + qint64(qreal(piece.chars) / perLine);
    const qreal lineHeight = LineHeight{m_style.bodyPixelSize, m_style.lineHeight}.pixels();
    return int(qMin<qreal>(lines * lineHeight + 10, 1'000'000));
}

int MarkdownView::shownHeight(const Piece& piece, int width) const
{
    if (piece.measuredWidth != width || !piece.widget)
        return estimate(piece, width);
    QWidget* w = piece.widget;
    return qMax(0, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
}

void MarkdownView::measure(int width)
{
    if (width <= 0)
        return;
    m_lastWidth = width;
    const bool all = !lazy();
    // Walked in the coordinates the reader saw (heights as they were) to find the units near
    // the band, and in the new ones to know where the band's top went.
    qint64 before = 0, after = 0;
    bool anchored = false;
    bool laidOut = false;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        Piece& p = m_pieces[i];
        const int gap = gapAbove(i);
        before += gap;
        after += gap;
        const int old = p.measuredWidth == width ? p.height : estimate(p, width);
        if (!anchored && before + old > m_bandTop) {
            anchored = true;
            m_shift += int(after - before);
        }
        int now = old;
        const bool near = before + old > m_bandTop - kBandMargin && before < m_bandBottom + kBandMargin;
        if (all || near || (p.widget && p.measuredWidth == width)) {
            if (p.measuredWidth != width) {
                realize(p);
                laidOut = true;
            }
            p.measuredWidth = width;
            now = p.height = shownHeight(p, width);
        }
        before += old;
        after += now;
    }
    if (!anchored)
        m_shift += int(after - before);
    // Units laid out here are placed before the paint, hidden or not (a row coming back into
    // view may keep its size and get no resize); not now, in the middle of the row's layout:
    // what is on screen would be marked stale and painted whole.
    if (laidOut && !m_placing)
        requestPlace();
}

bool MarkdownView::setShownBand(int top, int bottom)
{
    if (!lazy()) {
        m_bandTop = top;
        m_bandBottom = bottom;
        return false;
    }
    if (top == m_bandTop && bottom == m_bandBottom)
        return false;
    m_bandTop = top;
    m_bandBottom = bottom;
    if (m_lastWidth <= 0)
        return true;
    qint64 y = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        y += gapAbove(i);
        const int h = p.measuredWidth == m_lastWidth ? p.height : estimate(p, m_lastWidth);
        if (y >= m_bandBottom + kBandMargin)
            break;
        if (y + h > m_bandTop - kBandMargin && p.measuredWidth != m_lastWidth) {
            updateGeometry();
            return true;
        }
        y += h;
    }
    return false;
}

int MarkdownView::takeShift()
{
    return std::exchange(m_shift, 0);
}

int MarkdownView::unitsLaidOut() const
{
    int n = 0;
    for (const Piece& p : m_pieces)
        n += p.widget && p.measuredWidth == m_lastWidth ? 1 : 0;
    return n;
}

int MarkdownView::heightForWidth(int width) const
{
    // Laying out what the band needs is a cache filled on demand, as a text block's height is.
    const_cast<MarkdownView*>(this)->measure(width);
    qint64 h = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        h += gapAbove(i) + (m_pieces[i].measuredWidth == width ? m_pieces[i].height : estimate(m_pieces[i], width));
    return int(qMin<qint64>(h, QWIDGETSIZE_MAX));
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

void MarkdownView::requestPlace()
{
    if (m_placePending)
        return;
    m_placePending = true;
    QCoreApplication::postEvent(this, new QEvent(kPlaceEvent));
}

void MarkdownView::place()
{
    m_placePending = false;
    const QScopedValueRollback placing(m_placing, true);
    const int w = width();
    if (w <= 0) {
        // Not sized yet: new units are shown now and placed at the first resize.
        for (const Piece& p : m_pieces)
            if (p.widget && p.widget->isHidden())
                p.widget->show();
        return;
    }
    measure(w);
    m_shift = 0;  // placing follows the row's own placing: the list has taken what it needs
    int y = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        y += gapAbove(i);
        const int h = p.measuredWidth == w ? p.height : estimate(p, w);
        if (QWidget* piece = p.widget) {
            if (p.measuredWidth != w) {
                // Laid out at another width: out of the band, hidden until it comes near.
                if (!piece->isHidden())
                    piece->hide();
            } else {
                const QRect geo(0, y, w, h);
                if (piece->geometry() != geo)
                    piece->setGeometry(geo);
                // A new unit is shown where it belongs, never first at the view's top left.
                if (piece->isHidden())
                    piece->show();
            }
        }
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
    } else if (event->type() == kPlaceEvent) {
        if (m_placePending)
            place();
        return true;
    }
    return QWidget::event(event);
}

QTextDocument* MarkdownView::unitDocument(int index) const
{
    const Piece& p = m_pieces[size_t(index)];
    if (p.kind != MarkdownUnit::Prose)
        return nullptr;
    return p.widget ? static_cast<TextBlock*>(p.widget)->document() : p.doc;
}

QString MarkdownView::plainText() const
{
    QString out;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        if (i > 0 && !p.continues)
            out += u'\n';
        if (p.kind == MarkdownUnit::Code) {
            auto* code = qobject_cast<CodeBlockView*>(p.widget);
            out += code ? code->code() : p.code;
        } else {
            QString text = unitDocument(int(i))->toPlainText();
            text.replace(QChar::LineSeparator, u'\n');
            out += text;
        }
    }
    return out;
}

QString MarkdownView::unitText(size_t index) const
{
    const Piece& p = m_pieces[index];
    if (p.kind == MarkdownUnit::Code) {
        auto* code = qobject_cast<CodeBlockView*>(p.widget);
        return code ? code->code() : p.code;
    }
    QString text = unitDocument(int(index))->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

bool MarkdownView::unitShown(size_t index) const
{
    const QWidget* w = m_pieces[index].widget;
    return w && !w->isHidden() && w->width() > 0;
}

int MarkdownView::unitHolding(const QWidget* widget) const
{
    if (!widget)
        return -1;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (QWidget* w = m_pieces[i].widget; w && (w == widget || w->isAncestorOf(widget)))
            return int(i);
    return -1;
}

QString MarkdownView::hiddenText(const TextBlock* self, const TextBlock* other, bool after) const
{
    // The units between `self` and `other` (or the end of this view on the side of `other` when
    // it is elsewhere) that have no block in view; those with one are selected themselves.
    const int at = unitHolding(self);
    if (at < 0)
        return {};
    const int there = unitHolding(other);
    if (!after && there >= 0)
        return {};  // told by the block before, in this view
    QString out;
    const int from = after ? at + 1 : 0;
    const int to = after ? (there >= 0 ? there : int(m_pieces.size())) : at;
    if (!after) {
        // Only the units right before `self` that are not in view.
        int first = at;
        while (first > 0 && !unitShown(size_t(first - 1)))
            --first;
        for (int j = first; j < to; ++j)
            out +=
                (j > first && m_pieces[size_t(j)].continues ? QString() : QStringLiteral("\n")) + unitText(size_t(j));
        return out;
    }
    for (int j = from; j < to; ++j)
        if (!unitShown(size_t(j)))
            out += (m_pieces[size_t(j)].continues ? QString() : QStringLiteral("\n")) + unitText(size_t(j));
    return out;
}

void MarkdownView::restyle()
{
    for (Piece& p : m_pieces)
        if (p.kind == MarkdownUnit::Prose && p.widget)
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
    // A click never focuses it: a click in the code must leave Page Up/Down, Home and End to the
    // conversation, which a focused scroll area would swallow. Tab stops at it only while a line
    // is wider than the view (updateKeyboardStop), so that the keys alone read that line.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    setFocusMarkRadius(m_scroll, kCodeRadius);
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
    m_copy->installEventFilter(this);
    m_scroll->installEventFilter(this);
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
        doc->setDefaultFont(pixelFont(QFont(monospaceFamily()), MarkdownDocument::kCodePixelSize));
        doc->setPlainText(code);
        MarkdownDocument::kCodeLineHeight.applyTo(doc);
        m_code = code;
        m_text->contentChanged();
    }
    m_language = language;
    m_scroll->setAccessibleName(language.isEmpty() ? QStringLiteral("Code") : language + QStringLiteral(" code"));
    const QSize ideal = m_text->sizeHint();
    m_text->resize(ideal);
    m_scroll->widget()->resize(ideal.width() + 56, ideal.height() + 24);
    updateKeyboardStop();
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
    updateKeyboardStop();
    placeOverlay();
    updateOverlay(false);
}

void CodeBlockView::updateKeyboardStop()
{
    // The rule the style settles every other scroll area by, kept here as the code or the width
    // changes (and again after the style settled it by scroll bars that may not have followed a
    // new width yet).
    const bool wider = m_scroll->widget()->width() > m_scroll->width();
    m_scroll->setFocusPolicy(wider ? Qt::TabFocus : Qt::NoFocus);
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
    // The keyboard on the copy button shows it, at once: a focused control is never invisible. On
    // the code, the corner says its language and what Tab reaches next.
    const bool focused = m_copy->hasFocus() || m_scroll->hasFocus();
    const qreal target = (m_hover || narrow || focused) ? 1.0 : 0.0;
    if (!animate || focused) {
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

bool CodeBlockView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_copy || watched == m_scroll) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateOverlay(true);
    if (watched == m_scroll &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::StyleChange))
        updateKeyboardStop();
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        // The code scrolls only sideways: Up and Down go on through the conversation around it.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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
