#include "widgets/cards/show/card_document.h"

#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

namespace ShowCards {

CardDocument::CardDocument(const QString& text, Source source, qreal pixelSize, int lineHeightPercent,
                           ColorRole role, QWidget* parent)
    : QWidget(parent), m_text(text), m_source(source), m_pixelSize(pixelSize), m_lineHeight(lineHeightPercent),
      m_role(role), m_doc(new InertDocument(this))
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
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
    QFont f = font();
    // Half pixels round up: 14.5 is drawn at 15.
    f.setPixelSize(int(std::lround(m_pixelSize)));
    m_doc->setDefaultFont(f);
    if (m_source == Source::Markdown)
        m_doc->setMarkdown(m_text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                  QTextDocument::MarkdownNoHTML));
    else
        m_doc->setPlainText(m_text);
    const QColor ink = tokens().*m_role;
    QTextCursor all(m_doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(m_lineHeight, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(block);
    // Every fragment takes the role's colour; links keep the accent so they still read as links.
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCursor c(m_doc);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat fmt;
            fmt.setForeground(fragment.charFormat().isAnchor() ? tokens().accent : ink);
            c.mergeCharFormat(fmt);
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
}

}  // namespace ShowCards
