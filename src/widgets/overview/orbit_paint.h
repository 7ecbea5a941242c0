#pragma once
// How the orbit copies its pictures. Under a clip region Qt's raster engine blends a picture row
// by row and hands large jobs to its thread pool, waiting for them; an unclipped rectangle copy
// is one plain blend. So pictures are copied box by box of the region to repaint, with no clip.

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace davi {

// `pos` moved to the nearest device pixel, so a picture drawn there is copied, not resampled.
inline QPointF snapped(const QPointF& pos, qreal ratio)
{
    return QPointF(std::round(pos.x() * ratio) / ratio, std::round(pos.y() * ratio) / ratio);
}

// Copies `image` to `at` (snapped to a device pixel), only inside `region`.
inline void copyInto(QPainter& p, const QRegion& region, const QPointF& at, const QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    const QRectF target(snapped(at, ratio), image.deviceIndependentSize());
    for (const QRect& box : region) {
        const QRectF part = QRectF(box).intersected(target);
        if (part.isEmpty())
            continue;
        p.drawImage(part, image, QRectF((part.topLeft() - target.topLeft()) * ratio, part.size() * ratio));
    }
}

}  // namespace davi
