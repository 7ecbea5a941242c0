#pragma once
// Counts what a picture draws in the theme's accent colour, as the focus ring and the accent
// borders are drawn (or in another colour, a caret's): a test reads from the pixels that a mark
// is shown, not that a flag is set.

#include "widgets/theme/theme.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdlib>

// Pixels of `image` inside `box` in `colour` (antialiased edges aside).
inline int colourPixels(const QImage& image, const QRect& box, const QColor& colour)
{
    int count = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) <= 24 && std::abs(c.green() - colour.green()) <= 24 &&
                     std::abs(c.blue() - colour.blue()) <= 24;
        }
    return count;
}

// Pixels of `image` inside `box` in the accent colour.
inline int accentPixels(const QImage& image, const QRect& box)
{
    return colourPixels(image, box, tokens().accent);
}

// Accent pixels just outside `control` (within `reach` of its edges) in `picture`, a picture of
// `window`: where the focus ring stands. A ring the whole way round puts about four times the
// control's width and height there; where no ring is, next to none stand.
inline int ringPixels(const QImage& picture, const QWidget* window, const QWidget* control, int reach = 4)
{
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    return accentPixels(picture, box.adjusted(-reach, -reach, reach, reach)) - accentPixels(picture, box);
}

// Whether `window` shows the focus ring around `control` now (half a ring at least, so that one
// cut off by the edge of what holds the control still counts).
inline bool ringShown(QWidget* window, const QWidget* control)
{
    return ringPixels(window->grab().toImage(), window, control) >= (control->width() + control->height()) / 2;
}
