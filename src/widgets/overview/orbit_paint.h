#pragma once
// How the orbit paints. Qt's raster engine hands every fill of more than about a hundred spans
// (a long antialiased stroke, a large ellipse, a picture blended under a clip region) to its
// thread pool and waits for it; on a busy machine those hand-offs cost far more than the fills,
// hundreds of them a frame. So the orbit draws its shapes in one job on a thread of that pool
// (where the engine keeps every fill on the thread), and copies the pictures it made box by box
// of the region to repaint with no clip set, which is one plain blend each.

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>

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

// Runs `work` on a thread of the raster engine's pool and waits for it. Nothing else runs on the
// GUI thread meanwhile, so `work` may read the caller's state; it must draw only on QImages.
inline void onRasterPool(const std::function<void()>& work)
{
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        work();
        done.release();
    });
    done.acquire();
}

// Paints `layer` in horizontal bands, each in a job of its own on that pool, at most four at
// once: `paint` gets a painter on one band (in the layer's coordinates, already antialiased) after
// the band has been filled with `fill`. The bands share the layer's memory and never overlap.
inline void paintInBands(QImage& layer, const QColor& fill, const std::function<void(QPainter&)>& paint)
{
    const int bands = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 4);
    const qreal ratio = layer.devicePixelRatio();
    uchar* bits = layer.bits();  // detached once, here, before the jobs share it
    QSemaphore done;
    for (int band = 0; band < bands; ++band) {
        const int top = layer.height() * band / bands, bottom = layer.height() * (band + 1) / bands;
        QThreadPool::globalInstance()->start([&, top, bottom] {
            QImage part(bits + qsizetype(top) * layer.bytesPerLine(), layer.width(), bottom - top, layer.bytesPerLine(),
                        layer.format());
            part.setDevicePixelRatio(ratio);
            part.fill(fill);
            QPainter painter(&part);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(0, -top / ratio);
            paint(painter);
            painter.end();
            done.release();
        });
    }
    done.acquire(bands);
}

}  // namespace davi
