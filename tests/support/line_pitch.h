#pragma once
// Where a text's lines stand, read two ways: from its document's layout, and from what it paints
// (the top row of each line's ink).

#include <QImage>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <utility>

// The top of every laid-out line of `doc`, in document coordinates, in reading order.
inline QList<qreal> layoutLineTops(QTextDocument* doc)
{
    doc->size();  // lays it out
    QList<qreal> tops;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            tops << layout->position().y() + layout->lineAt(i).y();
    }
    return tops;
}

// `widget` and its children painted on a transparent picture, without any background.
inline QImage paintedAlone(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether row `y` of `image` holds ink (a pixel at least half opaque) between columns `left`
// and `right` (the whole row by default).
inline bool rowHasInk(const QImage& image, int y, int left = 0, int right = -1)
{
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int end = right < 0 ? image.width() - 1 : std::min(right, image.width() - 1);
    for (int x = std::max(0, left); x <= end; ++x)
        if (qAlpha(row[x]) >= 128)
            return true;
    return false;
}

// The first row of each run of inked rows between columns `left` and `right`, top to bottom:
// one per line of text whose lines do not touch.
inline QList<int> inkTops(const QImage& image, int left = 0, int right = -1)
{
    QList<int> tops;
    bool before = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool ink = rowHasInk(image, y, left, right);
        if (ink && !before)
            tops << y;
        before = ink;
    }
    return tops;
}

// The first and last inked rows between columns `left` and `right` (-1, -1 without ink).
inline std::pair<int, int> inkRows(const QImage& image, int left = 0, int right = -1)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (rowHasInk(image, y, left, right)) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}
