#include "widgets/common/line_height.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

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
    all.mergeBlockFormat(format);
}
