#pragma once
// What the painted line icons have in common: a 24-unit grid mapped into the icon's box with a
// round pen, straight-edged shapes built from point lists, the glyphs several icon sets draw (in
// the sizes each set chose), and rendering an icon into a pixmap for a QIcon.

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

#include <functional>
#include <initializer_list>

class QPainter;

namespace Icons {

// How the grid sits in a box that is not square: centred at the size of the shorter side, or
// stretched over the whole box.
enum class Fit { Centred, Stretched };

// While it lives, `painter` draws on a 24 x 24 grid mapped into `box`, antialiased, with a pen
// `stroke` grid units wide in `color` (round caps and joins) and no brush. The painter's state is
// restored when it goes.
class Grid {
public:
    Grid(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, Fit fit = Fit::Centred);
    ~Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

private:
    QPainter& m_painter;
};

// A path through `points` joined by straight lines, closed back to the first when `closed`.
QPainterPath linePath(std::initializer_list<QPointF> points, bool closed = false);

// A filled dot with no outline; the painter's pen and brush are left as they were.
void dot(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color);

enum class Direction { Up, Down, Right };
// A chevron on the grid pointing `direction`, its tip 3 units off the middle and its arms `reach`
// units long on each axis.
void chevron(QPainter& painter, Direction direction, qreal reach);

// An eye on the grid: lids meeting `halfWidth` units either side of the middle, curving out to
// the grid's top and bottom, and a pupil of radius `pupil`.
void eye(QPainter& painter, qreal halfWidth, qreal pupil);

// A transparent `size` x `size` pixmap at `ratio` device pixels per logical pixel, with `paint`
// drawing into the box (0, 0, size, size).
QPixmap render(int size, qreal ratio, const std::function<void(QPainter&, const QRectF&)>& paint);

}  // namespace Icons
