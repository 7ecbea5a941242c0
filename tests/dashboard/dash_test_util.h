#pragma once
// Rendering dashboard views to images and reading colours back, for the geometry checks.

#include "widgets/theme/theme.h"

#include <QImage>
#include <QWidget>

#include <cmath>

namespace DashTest {

// The view drawn over the surface colour at `size`.
inline QImage render(QWidget& view, QSize size)
{
    view.resize(size);
    view.ensurePolished();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(tokens().surface);
    // Without the window background: a top-level view would paint its palette's window colour,
    // which is not the surface the colours below are compared with.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether two colours are within `tolerance` on every channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `c` at `alpha` over the surface, as painted.
inline QColor over(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return blendOver(c, tokens().surface);
}

inline QColor at(const QImage& image, QPointF p)
{
    return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

}  // namespace DashTest
