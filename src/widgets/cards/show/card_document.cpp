#include "widgets/cards/show/card_document.h"

#include "widgets/chat/markdown_document.h"
#include "widgets/common/line_height.h"
#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <cmath>

namespace ShowCards {

CardDocument::CardDocument(const QString& text, Source source, qreal pixelSize, qreal lineHeight, ColorRole role,
                           QWidget* parent)
    : QWidget(parent), m_text(text), m_source(source), m_pixelSize(pixelSize), m_lineHeight(lineHeight), m_role(role)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    restyle();
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, [this] {
            restyle();
            update();
        });
}

QString CardDocument::plainText() const
{
    return m_doc->toPlainText();
}

void CardDocument::restyle()
{
    // A new document each time: filled before it has a layout, it is laid out once per width,
    // so a long text costs time in proportion to its length.
    delete m_doc;
    m_doc = new InertDocument(this);
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
    // Half pixels round up: 14.5 is drawn at 15.
    const int pixels = int(std::lround(m_pixelSize));
    if (m_source == Source::Markdown) {
        // Text takes the role's colour from the palette when painted; links keep the accent.
        MarkdownStyle style;
        style.bodyPixelSize = m_pixelSize;
        style.lineHeight = m_lineHeight;
        style.linksOpen = false;
        style.codeSpans = false;
        MarkdownDocument::render(m_doc, m_text, style);
    } else {
        QFont f = font();
        f.setPixelSize(pixels);
        m_doc->setDefaultFont(f);
        m_doc->setPlainText(m_text);
        LineHeight{m_pixelSize, m_lineHeight}.applyTo(m_doc);
    }
    m_measuredWidth = -1;
    updateGeometry();
}

int CardDocument::heightForWidth(int width) const
{
    width = std::max(width, 1);
    if (width != m_measuredWidth) {
        m_doc->setTextWidth(width);
        m_measuredWidth = width;
        m_measuredHeight = qCeil(m_doc->size().height());
    }
    return m_measuredHeight;
}

QSize CardDocument::sizeHint() const
{
    // As wide as the longest line up to a card's usual width, so short texts stay narrow.
    m_doc->setTextWidth(-1);
    const int natural = qCeil(m_doc->idealWidth());
    m_measuredWidth = -1;
    const int w = std::clamp(natural, 1, 480);
    return {w, heightForWidth(w)};
}

void CardDocument::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    heightForWidth(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = event->rect();
    ctx.palette.setColor(QPalette::Text, tokens().*m_role);
    m_doc->documentLayout()->draw(&p, ctx);
    MarkdownDocument::paintOrderedMarkers(&p, m_doc, event->rect(), tokens().*m_role);
}

}  // namespace ShowCards
