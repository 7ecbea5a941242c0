#pragma once
// Counts what a picture draws in the theme's accent colour, as the focus ring and the accent
// borders are drawn: a test reads from the pixels that a mark is shown, not that a flag is set.

#include "widgets/theme/theme.h"

#include <QImage>
#include <QRect>
#include <cstdlib>

// Pixels of `image` inside `box` in the accent colour (antialiased edges aside).
inline int accentPixels(const QImage& image, const QRect& box)
{
    const QColor accent = tokens().accent;
    int count = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - accent.red()) <= 24 && std::abs(c.green() - accent.green()) <= 24 &&
                     std::abs(c.blue() - accent.blue()) <= 24;
        }
    return count;
}
