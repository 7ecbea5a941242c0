/*
 * Sets a fixed distance between text lines, on one block format or a whole document, and measures
 * the space such lines take up once laid out.
 */
#include "widgets/common/line_height.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

void LineHeight::applyTo(QTextBlockFormat& format) const
{
    if (isSet())
        format.setLineHeight(pixels(), QTextBlockFormat::FixedHeight);
    else
        format.setLineHeight(0, QTextBlockFormat::SingleHeight);
}

void LineHeight::applyTo(QTextDocument* document) const
{
    QTextBlockFormat format;
    applyTo(format);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    // The format carries only line height properties, so merging leaves the blocks' other
    // settings, such as margins and alignment, as they were.
    all.mergeBlockFormat(format);
}

QRectF linesRect(const QTextBlock& block)
{
    QRectF rect = block.document()->documentLayout()->blockBoundingRect(block);
    const QTextBlockFormat format = block.blockFormat();
    const QTextLayout* layout = block.layout();
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight && layout && layout->lineCount() > 0) {
        rect.moveTop(layout->position().y());
        rect.setHeight(layout->lineCount() * format.lineHeight());
    }
    return rect;
}
