/*
 * Draws the application's icons as vector shapes on a 24 by 24 grid, and turns them into pixmaps,
 * icons and a widget. Icons::paint() sets up a Grid, which maps the grid onto the box and chooses
 * the pen, then glyph() draws the shapes in grid units; pixmap() and icon() take the same path
 * onto a transparent pixmap, and icon() keeps what it made in a static cache. A table of names
 * turns text into icons and back. IconView paints straight onto itself in a colour of the theme
 * and runs a timer that turns the spinner while it is shown.
 */
#include "widgets/common/icons.h"

#include "widgets/theme/theme.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace Icons {

// ---- grid helpers -----------------------------------------------------------------------------

Grid::Grid(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, Fit fit) : m_painter(painter)
{
    // Pairs with the restore() in the destructor: the scale, pen, brush and render hint set below
    // last as long as this object does. The painter is held by reference, so it has to outlive the
    // Grid, and any save() made in between needs its own restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Each axis gets a scale of its own, so the grid fills the whole box and shapes lose their
    // proportions in one that is not square: in a box of 48 by 24, x is doubled and y stays as it
    // is. Line widths stretch along with the shapes.
    if (fit == Fit::Stretched) {
        painter.translate(box.topLeft());
        painter.scale(box.width() / 24.0, box.height() / 24.0);
    } else {
        // The shorter side sets one scale for both axes, and the grid's centre (12, 12) is moved
        // onto the box's centre. In a box of 48 by 24 at the origin, k is 1 and the grid starts at
        // x = 24 - 12 = 12, y = 0.
        const qreal k = std::min(box.width(), box.height()) / 24.0;
        painter.translate(box.center().x() - 12 * k, box.center().y() - 12 * k);
        painter.scale(k, k);
    }
    // The width is in grid units, as the pen is scaled with the painter. The round caps reach half
    // a stroke past the end of a line, which the glyphs' coordinates have to leave room for.
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

Grid::~Grid()
{
    // Gives the caller its painter back, along with anything glyph() changed on it.
    m_painter.restore();
}

// The first point starts the path and each later one adds a straight line. Closing draws the last
// side back to the first point, so the list need not repeat it, and joins the corner there instead
// of leaving two caps. An empty list gives an empty path.
QPainterPath linePath(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// Saves and restores the painter around the disc, so a glyph can go on stroking with its own pen
// after a dot. The centre and the radius are in the painter's current units, which are grid units
// inside a glyph.
void dot(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

// Gives a square pixmap that is `size` wide in logical pixels and holds `size` times `ratio` real
// ones: 16 at a ratio of 2 holds 32 by 32. The callback draws in logical pixels and need not know
// the ratio.
QPixmap render(int size, qreal ratio, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    // Has to come before the painter is opened, which takes its scale from the pixmap. Without it
    // a drawing 16 wide would fill only a quarter of the 32 by 32 pixels.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined until they are filled, and whatever the drawing does not
    // cover must stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size));
    // The painter is still in scope at the return, so it is ended by hand: the pixmap should not
    // be handed out while something is painting on it.
    painter.end();
    return pixmap;
}

// ---- the glyphs -------------------------------------------------------------------------------

namespace {

constexpr qreal kStroke = 1.9;

// An open line: the painter's brush is expected to be off, since drawPath() would otherwise fill
// the area between the points.
void polyline(QPainter& p, std::initializer_list<QPointF> points)
{
    p.drawPath(linePath(points));
}

// Any icon other than the three named here comes out as the right-pointing one, so a new direction
// needs a case of its own as well as a label in glyph().
void chevron(QPainter& p, Icon which)
{
    switch (which) {
    case Icon::ChevronUp: polyline(p, {{6, 15}, {12, 9}, {18, 15}}); break;
    case Icon::ChevronDown: polyline(p, {{6, 9}, {12, 15}, {18, 9}}); break;
    case Icon::ChevronLeft: polyline(p, {{15, 6}, {9, 12}, {15, 18}}); break;
    default: polyline(p, {{9, 6}, {15, 12}, {9, 18}}); break;
    }
}

// The lid is two curves that meet at the corners. Their control points lie at y = 2 and y = 22,
// but a quadratic curve goes only halfway to its control point, so the lid really spans 7 to 17,
// which leaves room around the pupil of radius 3.1.
void eye(QPainter& p)
{
    QPainterPath lid;
    lid.moveTo(2.5, 12);
    lid.quadTo(12, 2, 21.5, 12);
    lid.quadTo(12, 22, 2.5, 12);
    p.drawPath(lid);
    p.drawEllipse(QPointF(12, 12), 3.1, 3.1);
}

// Draws the hand and, apart from it, the cuff. Only the hand is filled: the brush is taken off
// again before the cuff, which stays an outline in both forms. ThumbDown uses the same shape,
// turned over by its caller.
void thumb(QPainter& p, bool filled, const QColor& c)
{
    QPainterPath path;
    path.moveTo(8, 21);
    path.lineTo(8, 10);
    path.lineTo(12, 3);
    path.cubicTo(13.5, 3, 14.5, 4, 14.2, 5.6);
    path.lineTo(13.4, 9.5);
    path.lineTo(19, 9.5);
    path.cubicTo(20.4, 9.5, 21.3, 10.8, 20.9, 12.1);
    path.lineTo(18.7, 19.3);
    path.cubicTo(18.4, 20.3, 17.5, 21, 16.5, 21);
    path.closeSubpath();
    if (filled)
        p.setBrush(c);
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 10, 3, 11));
}

// A star with four points, each `r` away from the centre. The control points sit only 0.15 r off
// the centre on both axes and pull the sides inward; halfway between two points a side is 0.325 r
// away on each axis, about 3.1 for r = 9.5. A larger factor makes a fatter star.
QPainterPath star4(QPointF c, qreal r)
{
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c.x() + r * 0.15, c.y() - r * 0.15, c.x() + r, c.y());
    s.quadTo(c.x() + r * 0.15, c.y() + r * 0.15, c.x(), c.y() + r);
    s.quadTo(c.x() - r * 0.15, c.y() + r * 0.15, c.x() - r, c.y());
    s.quadTo(c.x() - r * 0.15, c.y() - r * 0.15, c.x(), c.y() - r);
    return s;
}

// Shared by the outlined and the filled pin. Angles grow counter-clockwise, so the sweep of -180
// from the left goes over the top. The arc begins at (5, 9.5), where the curve before it ends, and
// stops at (19, 9.5), where the next one begins, so no joining line shows.
QPainterPath pinPath()
{
    QPainterPath p;
    p.moveTo(12, 22);
    p.cubicTo(12, 22, 5, 14.5, 5, 9.5);
    p.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
    p.cubicTo(19, 14.5, 12, 22, 12, 22);
    p.closeSubpath();
    return p;
}

// Left open on purpose of the shape: it starts and ends at y = 21, and the neck has no line across
// its bottom. A brush would fill it all the same, so it is meant for stroking.
QPainterPath headPath()
{
    QPainterPath head;
    head.moveTo(7.5, 21);
    head.lineTo(7.5, 16.8);
    head.cubicTo(5, 15.3, 4, 12.8, 4.2, 10.2);
    head.cubicTo(4.6, 5.8, 8, 3, 12, 3);
    head.cubicTo(16.3, 3, 19.4, 6.2, 19.4, 10);
    head.lineTo(20.9, 13.5);
    head.lineTo(19.2, 14);
    head.lineTo(19.2, 16.8);
    head.cubicTo(19.2, 17.8, 18.4, 18.3, 17.4, 18.3);
    head.lineTo(15.3, 18.3);
    head.lineTo(15.3, 21);
    return head;
}

// The sheet that Doc, File and Pdf are built on. Its top right corner is cut from (14, 3) to (19,
// 8), and the second line adds the fold inside that cut.
void page(QPainter& p)
{
    p.drawPath(linePath({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}, true));
    polyline(p, {{14, 3}, {14, 8}, {19, 8}});
}

// The shoulders are one curve whose two control points lie 1.1 times `shoulders` above the ends.
// The curve rises three quarters of that: with 7 and a bottom of 21 it tops out near 15.2, below a
// head of radius 3.8 around y = 8, which ends at 11.8.
void person(QPainter& p, QPointF head, qreal r, qreal shoulders, qreal bottom)
{
    p.drawEllipse(head, r, r);
    QPainterPath body;
    body.moveTo(head.x() - shoulders, bottom);
    body.cubicTo(head.x() - shoulders, bottom - shoulders * 1.1, head.x() + shoulders, bottom - shoulders * 1.1,
                 head.x() + shoulders, bottom);
    p.drawPath(body);
}

// A filled disc with a mark (drawn as a 2.2-unit line) cut out of it, so the mark shows whatever
// lies under the icon; built as a path so it paints the same on widgets and pixmaps.
void discWithMark(QPainter& p, const QColor& color, const QPainterPath& mark)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    // The mark is a bare line without an area of its own, so there would be nothing useful to
    // subtract. The stroker turns it into the outline of the thick line first.
    QPainterPathStroker stroker;
    stroker.setWidth(2.2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(disc.subtracted(stroker.createStroke(mark)));
}

// Expects the painter as Grid leaves it: in grid units, with the pen in the icon's colour and no
// brush. Cases may change the pen, the brush or the transform without putting them back, because
// the Grid in paint() restores them all. There is no default, so an icon without a case draws
// nothing.
void glyph(QPainter& p, Icon icon, const QColor& color)
{
    // Switches from outlines to solid shapes for the rest of the case. The pen is gone afterwards,
    // so whatever is stroked has to be drawn before this is called.
    const auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    };
    // A solid dot that leaves the pen and brush alone, so it can stand between strokes.
    const auto pt = [&](qreal x, qreal y, qreal r) { dot(p, QPointF(x, y), r, color); };
    switch (icon) {
    // ---- actions
    case Icon::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icon::AddCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Icon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Icon::Check: polyline(p, {{5, 12.5}, {10, 17}, {19, 7}}); break;
    case Icon::Compose:
        // The frame stops at (11, 4) and (20, 13) and leaves its top right corner open for the
        // pencil.
        polyline(p, {{11, 4}, {5, 4}, {4, 5}, {4, 19}, {5, 20}, {19, 20}, {20, 19}, {20, 13}});
        p.drawPath(linePath({{18, 3}, {21, 6}, {12.5, 14.5}, {9, 15}, {9.5, 11.5}}, true));
        break;
    case Icon::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        // Nothing is filled, so the sheet in front cannot hide the one behind: only the part that
        // would show past it is drawn.
        polyline(p, {{5, 16}, {4, 16}, {4, 4}, {15, 4}, {15, 5}});
        break;
    case Icon::Edit:
        p.drawPath(linePath({{4, 20}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}}, true));
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
    case Icon::EditNote:
        p.drawLine(QPointF(3.5, 6), QPointF(14, 6));
        p.drawLine(QPointF(3.5, 11), QPointF(11, 11));
        p.drawLine(QPointF(3.5, 16), QPointF(8, 16));
        p.drawPath(linePath({{11, 20.5}, {11.6, 17.4}, {18.5, 10.5}, {21, 13}, {14.1, 19.9}}, true));
        break;
    case Icon::Trash:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        polyline(p, {{9, 7}, {9, 4}, {15, 4}, {15, 7}});
        polyline(p, {{6, 7}, {7, 20}, {17, 20}, {18, 7}});
        break;
    case Icon::Share:
        polyline(p, {{8, 10}, {5, 10}, {5, 20}, {19, 20}, {19, 10}, {16, 10}});
        p.drawLine(QPointF(12, 14), QPointF(12, 3.5));
        polyline(p, {{8.5, 7}, {12, 3.5}, {15.5, 7}});
        break;
    case Icon::Download:
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        polyline(p, {{7.5, 10.5}, {12, 15}, {16.5, 10.5}});
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
        break;
    case Icon::Upload:
        polyline(p, {{4, 15}, {4, 20}, {20, 20}, {20, 15}});
        p.drawLine(QPointF(12, 16), QPointF(12, 4));
        polyline(p, {{7, 9}, {12, 4}, {17, 9}});
        break;
    case Icon::Refresh:
        // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. This one
        // runs from 40 to 325 degrees and leaves a gap of 75 on the right, where the arrow head
        // stands.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 40 * 16, 285 * 16);
        polyline(p, {{19.2, 3.8}, {19.2, 8.8}, {14.2, 8.8}});
        break;
    case Icon::Sync:
        // Two arcs, 30 to 180 and 210 to 360 degrees, leave gaps of 30 degrees on opposite sides.
        // Each arrow head sits at the start of an arc.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 150 * 16);
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 210 * 16, 150 * 16);
        polyline(p, {{18.7, 4.5}, {18.6, 8.4}, {14.8, 8.1}});
        polyline(p, {{5.3, 19.5}, {5.4, 15.6}, {9.2, 15.9}});
        break;
    case Icon::Search:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        p.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
        break;
    case Icon::More:
        pt(5.5, 12, 1.8);
        pt(12, 12, 1.8);
        pt(18.5, 12, 1.8);
        break;
    case Icon::Menu:
        for (qreal y : {6.5, 12.0, 17.5})
            p.drawLine(QPointF(4, y), QPointF(20, y));
        break;
    case Icon::Play:
        fill();
        p.drawPath(linePath({{7, 4.5}, {19.5, 12}, {7, 19.5}}, true));
        break;
    case Icon::Send:
        p.drawPath(linePath({{3.5, 4}, {21, 12}, {3.5, 20}, {6.5, 12}}, true));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 12));
        break;
    case Icon::Stop:
        fill();
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        break;
    case Icon::Pause:
        p.drawLine(QPointF(8.5, 5), QPointF(8.5, 19));
        p.drawLine(QPointF(15.5, 5), QPointF(15.5, 19));
        break;
    case Icon::Reply: {
        polyline(p, {{9.5, 5}, {3.5, 11}, {9.5, 17}});
        QPainterPath tail;
        tail.moveTo(3.5, 11);
        tail.lineTo(13, 11);
        tail.cubicTo(17.5, 11, 20.5, 13.5, 20.5, 19);
        p.drawPath(tail);
        break;
    }
    case Icon::Link:
        // The corner radius of 4 is half the height, so the ends are half circles. The two links
        // overlap between x = 11.5 and 12.5, and the bar ties them together.
        p.drawRoundedRect(QRectF(2.5, 8, 10, 8), 4, 4);
        p.drawRoundedRect(QRectF(11.5, 8, 10, 8), 4, 4);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Icon::OpenInNew:
        polyline(p, {{11, 5}, {5, 5}, {5, 19}, {19, 19}, {19, 13}});
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        polyline(p, {{14, 4.5}, {19.5, 4.5}, {19.5, 10}});
        break;
    case Icon::NorthEast:
        p.drawLine(QPointF(7, 17), QPointF(17, 7));
        polyline(p, {{9, 7}, {17, 7}, {17, 15}});
        break;
    case Icon::ArrowBack:
        p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
        polyline(p, {{11, 5}, {4, 12}, {11, 19}});
        break;
    case Icon::ArrowDown:
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19));
        polyline(p, {{5.5, 12.5}, {12, 19}, {18.5, 12.5}});
        break;
    case Icon::ArrowUpDisc: {
        // The shaft and the head are added as separate pieces of one path: a single run of points
        // would draw a line from the shaft to the head, and it would be cut out of the disc too.
        QPainterPath mark = linePath({{12, 17}, {12, 7}});
        mark.addPath(linePath({{7.5, 11}, {12, 6.5}, {16.5, 11}}));
        discWithMark(p, color, mark);
        break;
    }
    case Icon::StopDisc: {
        // The square already has an area, so it is subtracted as it is; discWithMark() would cut
        // out only its outline.
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath square;
        square.addRoundedRect(QRectF(8, 8, 8, 8), 1.5, 1.5);
        fill();
        p.drawPath(disc.subtracted(square));
        break;
    }
    case Icon::ChevronUp:
    case Icon::ChevronDown:
    case Icon::ChevronLeft:
    case Icon::ChevronRight: chevron(p, icon); break;
    case Icon::Logout:
        polyline(p, {{11, 4}, {5, 4}, {5, 20}, {11, 20}});
        p.drawLine(QPointF(9.5, 12), QPointF(20, 12));
        polyline(p, {{16, 8}, {20, 12}, {16, 16}});
        break;
    case Icon::Sidebar: {
        // Drawn from fractions of its box, its strokes 0.085 of the box's width.
        constexpr qreal w = 24, h = 24;
        // Starts from the current pen to keep its colour and round caps and changes the width
        // alone, to 0.085 * 24 = 2.04. The frame then runs from x = 2.88 to 21.12, with the
        // divider at 9.6.
        QPen pen = p.pen();
        pen.setWidthF(0.085 * w);
        p.setPen(pen);
        p.drawRoundedRect(QRectF(0.12 * w, 0.18 * h, 0.76 * w, 0.64 * h), 0.16 * w, 0.16 * w);
        p.drawLine(QPointF(0.4 * w, 0.18 * h), QPointF(0.4 * w, 0.82 * h));
        break;
    }

    // ---- states
    case Icon::CheckCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{8, 12.3}, {10.8, 15}, {16.2, 9.4}});
        break;
    case Icon::CheckCircleFilled: discWithMark(p, color, linePath({{7.5, 12.4}, {10.6, 15.4}, {16.5, 9.2}})); break;
    case Icon::CrossCircleFilled: {
        QPainterPath mark = linePath({{8.5, 8.5}, {15.5, 15.5}});
        // The second stroke starts a new piece of the path, so the two cross without a line
        // between their ends.
        mark.addPath(linePath({{15.5, 8.5}, {8.5, 15.5}}));
        discWithMark(p, color, mark);
        break;
    }
    case Icon::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        pt(12, 16.3, 1.2);
        break;
    case Icon::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        pt(12, 7.8, 1.2);
        break;
    case Icon::Help: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The hook ends at (12, 13.6), straight above the dot at 16.6, with a gap left between
        // them.
        QPainterPath q;
        q.moveTo(9.4, 9.6);
        q.cubicTo(9.6, 7.8, 10.8, 7, 12.1, 7);
        q.cubicTo(13.6, 7, 14.8, 8, 14.8, 9.4);
        q.cubicTo(14.8, 11.4, 12, 11.6, 12, 13.6);
        p.drawPath(q);
        pt(12, 16.6, 1.2);
        break;
    }
    case Icon::Warning:
        p.drawPath(linePath({{12, 3.5}, {21.5, 20}, {2.5, 20}}, true));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        pt(12, 17, 1.1);
        break;
    case Icon::Verified: {
        QPainterPath badge;
        // Sixteen points, 22.5 degrees apart, lie by turns 9.6 and 7.9 from the centre and make a
        // badge with eight teeth. Taking off a quarter turn puts the first tooth at the top, at
        // (12, 2.4).
        for (int i = 0; i < 16; ++i) {
            const qreal a = i * M_PI / 8 - M_PI / 2;
            const qreal r = i % 2 ? 7.9 : 9.6;
            const QPointF q(12 + r * std::cos(a), 12 + r * std::sin(a));
            if (i == 0)
                badge.moveTo(q);
            else
                badge.lineTo(q);
        }
        badge.closeSubpath();
        p.drawPath(badge);
        polyline(p, {{8.5, 12.2}, {11, 14.6}, {15.6, 9.6}});
        break;
    }
    case Icon::Circle: p.drawEllipse(QPointF(12, 12), 9, 9); break;
    case Icon::Dot:
        fill();
        p.drawEllipse(QPointF(12, 12), 10, 10);
        break;
    case Icon::NoEntry:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case Icon::DotRing:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        pt(12, 12, 4);
        break;
    case Icon::Spinner:
        // A pen of its own, thicker than that of the other icons. The arc goes clockwise from the
        // top through 270 degrees and leaves the upper left quarter open. Its box is centred on
        // (12, 12), the point IconView turns it around; off that centre the spinner would wobble.
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, -270 * 16);
        break;

    // ---- things
    case Icon::Alarm:
        p.drawEllipse(QPointF(12, 13), 7.5, 7.5);
        polyline(p, {{12, 9}, {12, 13}, {14.5, 15}});
        p.drawLine(QPointF(3.5, 6), QPointF(6.5, 3.5));
        p.drawLine(QPointF(20.5, 6), QPointF(17.5, 3.5));
        break;
    case Icon::Bag:
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        // The upper half of an ellipse; its ends at y = 7.5 meet the bag's top edge at 8 within
        // the width of the stroke.
        p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
        break;
    case Icon::BarChart:
    case Icon::Insights:
        // The base line is stroked before fill() takes the pen away. The bars all end at y = 19,
        // which keeps a gap above the line.
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        fill();
        p.drawRoundedRect(QRectF(5, 12, 3.5, 7), 1.2, 1.2);
        p.drawRoundedRect(QRectF(10.25, 6, 3.5, 13), 1.2, 1.2);
        p.drawRoundedRect(QRectF(15.5, 9, 3.5, 10), 1.2, 1.2);
        // Insights is the same chart with a dot above its last bar.
        if (icon == Icon::Insights)
            p.drawEllipse(QPointF(19, 4), 2, 2);
        break;
    case Icon::Bell: {
        QPainterPath b = linePath({{5, 17}, {6.5, 15}, {6.5, 10.5}});
        // Goes clockwise over the top, from the left side at (6.5, 10) to the right one at (17.5,
        // 10). arcTo() itself draws the short line up from the point before, at y = 10.5.
        b.arcTo(QRectF(6.5, 4.5, 11, 11), 180, -180);
        b.lineTo(17.5, 15);
        b.lineTo(19, 17);
        b.closeSubpath();
        p.drawPath(b);
        // Half a turn from 180 degrees is the lower half of the ellipse: the clapper under the
        // bell.
        p.drawArc(QRectF(9.8, 17.5, 4.4, 4), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 4.5));
        break;
    }
    case Icon::Bolt:
        p.drawPath(linePath({{13, 2.5}, {5, 13.5}, {11.5, 13.5}, {10.5, 21.5}, {19, 10.5}, {12.5, 10.5}}, true));
        break;
    case Icon::BugReport:
        // The radius of 5 is half the width, so the body is round at both ends.
        p.drawRoundedRect(QRectF(7, 8, 10, 12.5), 5, 5);
        p.drawArc(QRectF(9, 4.5, 6, 6), 0, 180 * 16);
        p.drawLine(QPointF(12, 11.5), QPointF(12, 20));
        p.drawLine(QPointF(7, 13.5), QPointF(3.5, 13.5));
        p.drawLine(QPointF(17, 13.5), QPointF(20.5, 13.5));
        p.drawLine(QPointF(7.3, 17.5), QPointF(4, 19.5));
        p.drawLine(QPointF(16.7, 17.5), QPointF(20, 19.5));
        p.drawLine(QPointF(7.8, 9.8), QPointF(4.5, 7.5));
        p.drawLine(QPointF(16.2, 9.8), QPointF(19.5, 7.5));
        break;
    case Icon::BrokenImage:
        // The two halves of the frame are open at the top between x = 12 and 16 and at the bottom
        // between 10 and 14, and the third line runs between them as the tear.
        polyline(p, {{12, 4}, {3, 4}, {3, 20}, {10, 20}});
        polyline(p, {{14, 20}, {21, 20}, {21, 4}, {16, 4}});
        polyline(p, {{12, 4}, {10, 10}, {14, 14}, {12, 20}});
        break;
    case Icon::Bulb: {
        QPainterPath b;
        b.moveTo(9, 17);
        b.lineTo(9, 14.8);
        b.cubicTo(7, 13.6, 5.5, 11.6, 5.5, 9.2);
        // The glass is the upper half of a circle around (12, 9). The curves on either side end at
        // y = 9.2, so a straight piece of 0.2 joins them to it.
        b.arcTo(QRectF(5.5, 2.5, 13, 13), 180, -180);
        b.cubicTo(18.5, 11.6, 17, 13.6, 15, 14.8);
        b.lineTo(15, 17);
        b.closeSubpath();
        p.drawPath(b);
        p.drawLine(QPointF(9.5, 20.5), QPointF(14.5, 20.5));
        break;
    }
    case Icon::Calendar:
    case Icon::CalendarNote:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        // Both icons share the sheet; the note adds two lines of writing, the second one shorter.
        if (icon == Icon::CalendarNote) {
            p.drawLine(QPointF(7, 14), QPointF(17, 14));
            p.drawLine(QPointF(7, 17.5), QPointF(13, 17.5));
        }
        break;
    case Icon::Camera:
        // A body with the viewfinder's hump on top and the lens in the middle.
        polyline(p, {{3, 19}, {3, 8.5}, {7.5, 8.5}, {9.5, 5.5}, {14.5, 5.5}, {16.5, 8.5}, {21, 8.5}, {21, 19}, {3, 19}});
        p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case Icon::Cart:
        // One line without lifting the pen: the handle, the basket's back and bottom, its front
        // and then the rim, which ends at x = 6.5, next to the back.
        polyline(p, {{2.5, 4}, {5.5, 4}, {8, 15.5}, {18.5, 15.5}, {20.5, 7.5}, {6.5, 7.5}});
        pt(9, 19.5, 1.5);
        pt(17.5, 19.5, 1.5);
        break;
    case Icon::Chart:
        p.drawLine(QPointF(4, 20), QPointF(20, 20));
        p.drawLine(QPointF(7, 16.5), QPointF(7, 12));
        p.drawLine(QPointF(12, 16.5), QPointF(12, 6));
        p.drawLine(QPointF(17, 16.5), QPointF(17, 9.5));
        break;
    case Icon::ChatBubble: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(4, 5, 16, 11), 4, 4);
        p.drawPath(bubble);
        // The tail has two sides only, since both its ends lie on the bubble's lower edge at y =
        // 16.
        polyline(p, {{8, 16}, {7, 20}, {12, 16}});
        break;
    }
    case Icon::CalendarEvent:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        // Comes last, as the frame, the rings and the line under them need the pen.
        fill();
        p.drawRoundedRect(QRectF(13, 13.5, 4.5, 4.5), 1, 1);
        break;
    case Icon::FactCheck:
        // A sheet of lines with a tick beside the first.
        p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2, 2);
        polyline(p, {{5.5, 9.5}, {7, 11}, {10, 8}});
        p.drawLine(QPointF(12.5, 9.5), QPointF(18.5, 9.5));
        p.drawLine(QPointF(5.5, 15.5), QPointF(18.5, 15.5));
        break;
    case Icon::RaisedHand: {
        // An open palm, fingers up, the thumb out to the left.
        p.drawLine(QPointF(8.5, 12), QPointF(8.5, 6));
        p.drawLine(QPointF(11.5, 11), QPointF(11.5, 4));
        p.drawLine(QPointF(14.5, 11), QPointF(14.5, 5));
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 7.5));
        // The outline begins at the foot of the finger on the right and ends at the foot of the
        // one on the left, both at y = 12. It is left open between them, where the fingers stand.
        QPainterPath palm;
        palm.moveTo(17.5, 12);
        palm.lineTo(17.5, 15);
        palm.cubicTo(17.5, 19, 15, 21.5, 11.5, 21.5);
        palm.cubicTo(9, 21.5, 7.5, 20.3, 6.3, 18.5);
        palm.lineTo(3.6, 14.2);
        palm.cubicTo(3, 13.1, 4.4, 11.9, 5.4, 12.8);
        palm.lineTo(8.5, 15.2);
        palm.lineTo(8.5, 12);
        p.drawPath(palm);
        break;
    }
    case Icon::Checklist:
        polyline(p, {{3.5, 7}, {5.3, 8.8}, {8.5, 5.3}});
        polyline(p, {{3.5, 15}, {5.3, 16.8}, {8.5, 13.3}});
        p.drawLine(QPointF(11.5, 7), QPointF(20.5, 7));
        p.drawLine(QPointF(11.5, 15), QPointF(20.5, 15));
        break;
    case Icon::Clip: {
        QPainterPath path;
        path.moveTo(16, 7);
        path.lineTo(16, 16);
        // A turn of -180 degrees from the right side goes through the bottom and ends at (8, 16).
        // The second arc starts on the left and goes over the top from (8, 5) to (14, 5), so the
        // wire winds inward without a break.
        path.arcTo(QRectF(8, 12, 8, 8), 0, -180);
        path.lineTo(8, 6);
        path.arcTo(QRectF(8, 2, 6, 6), 180, -180);
        path.lineTo(14, 15);
        p.drawPath(path);
        break;
    }
    case Icon::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{12, 7}, {12, 12}, {15.5, 14}});
        break;
    case Icon::Code:
        polyline(p, {{8, 6}, {2, 12}, {8, 18}});
        polyline(p, {{16, 6}, {22, 12}, {16, 18}});
        p.drawLine(QPointF(14, 4), QPointF(10, 20));
        break;
    case Icon::DataUsage:
        // The outer ring goes clockwise from the top through 290 degrees and leaves 70 open at the
        // upper left. The inner arc goes the other way from the top, through 120 degrees, and so
        // spans that gap.
        p.drawArc(QRectF(3, 3, 18, 18), 90 * 16, -290 * 16);
        p.drawArc(QRectF(6.5, 6.5, 11, 11), 90 * 16, 120 * 16);
        break;
    case Icon::Doc:
        page(p);
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 16), QPointF(16, 16));
        break;
    case Icon::Eye: eye(p); break;
    case Icon::EyeOff:
        eye(p);
        // The slash runs past the lid at both ends, which keeps it readable over the eye's own
        // lines.
        p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    case Icon::Family:
        // Two grown figures side by side, and a third, smaller head between and below theirs.
        person(p, QPointF(7.5, 7), 2.6, 4.2, 20);
        person(p, QPointF(16.5, 7), 2.6, 4.2, 20);
        p.drawEllipse(QPointF(12, 13), 1.8, 1.8);
        break;
    case Icon::File: page(p); break;
    case Icon::Flag:
        p.drawLine(QPointF(5.5, 21), QPointF(5.5, 3.5));
        p.drawPath(linePath({{5.5, 4}, {18.5, 4}, {15.5, 8.5}, {18.5, 13}, {5.5, 13}}, true));
        break;
    case Icon::Flame: {
        QPainterPath f;
        f.moveTo(12, 21);
        f.cubicTo(7.5, 21, 5, 18, 5, 14.5);
        f.cubicTo(5, 10.5, 8.5, 8.5, 9, 4.5);
        f.cubicTo(11.5, 6, 12.5, 8.5, 12, 10.5);
        f.cubicTo(13.5, 9.5, 14.5, 8, 14.5, 6.5);
        f.cubicTo(17.5, 9, 19, 11.5, 19, 14.5);
        f.cubicTo(19, 18, 16.5, 21, 12, 21);
        f.closeSubpath();
        p.drawPath(f);
        break;
    }
    case Icon::Flight:
        // The points go down the right side and come back up the left, mirrored about x = 12: 13.5
        // answers to 10.5 and 21 to 3. A change on one side needs its twin on the other.
        p.drawPath(linePath({{12, 2.5},
                             {13.5, 4.5},
                             {13.5, 9.5},
                             {21, 14},
                             {21, 15.5},
                             {13.5, 13.5},
                             {13.5, 18},
                             {15.5, 19.8},
                             {15.5, 21},
                             {12, 20},
                             {8.5, 21},
                             {8.5, 19.8},
                             {10.5, 18},
                             {10.5, 13.5},
                             {3, 15.5},
                             {3, 14},
                             {10.5, 9.5},
                             {10.5, 4.5}},
                            true));
        break;
    case Icon::Folder:
        p.drawPath(linePath({{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}}, true));
        p.drawLine(QPointF(3, 11), QPointF(21, 11));
        break;
    case Icon::Gear: {
        QPainterPath g;
        const int teeth = 8;
        // Sixteen steps of 22.5 degrees, by turns a tooth at radius 9 and a gap at radius 7. Each
        // step draws one flat edge from `a` to `a2`; the next starts at that same angle on the
        // other radius, and the line between them is the tooth's flank.
        for (int i = 0; i < teeth * 2; ++i) {
            // Half a step back, so the first tooth spans -11.25 to 11.25 degrees and points
            // exactly to the right.
            const qreal a = (i * 180.0 / teeth - 11.25) * M_PI / 180.0;
            const qreal r = (i % 2 == 0) ? 9.0 : 7.0;
            const qreal a2 = a + 22.5 * M_PI / 180.0;
            const QPointF p1(12 + r * std::cos(a), 12 + r * std::sin(a));
            const QPointF p2(12 + r * std::cos(a2), 12 + r * std::sin(a2));
            if (i == 0)
                g.moveTo(p1);
            else
                g.lineTo(p1);
            g.lineTo(p2);
        }
        g.closeSubpath();
        p.drawPath(g);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        break;
    }
    case Icon::Globe:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // An ellipse as tall as the globe and narrower stands for two meridians at once.
        p.drawEllipse(QRectF(8, 2.5, 8, 19));
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        break;
    case Icon::Grid:
        for (qreal x : {5.0, 13.0})
            for (qreal y : {5.0, 13.0})
                p.drawRoundedRect(QRectF(x, y, 6, 6), 1.5, 1.5);
        break;
    case Icon::Head: p.drawPath(headPath()); break;
    case Icon::ThinkingHead:
        p.drawPath(headPath());
        // An open curl inside the skull, the only difference from Head.
        p.drawArc(QRectF(8.5, 6.5, 7, 7), 30 * 16, 250 * 16);
        break;
    case Icon::History:
        // Clockwise from 200 degrees through 310, which leaves 50 open at the lower left. The
        // arrow head stands at the arc's start and so points back, against the clock.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
        polyline(p, {{3.2, 9.5}, {4.6, 13}, {7.8, 11.6}});
        polyline(p, {{12, 8}, {12, 12}, {14.8, 14}});
        break;
    case Icon::Hub: {
        const QPointF c(12, 12);
        // Each spoke runs from edge to edge of the circles, which are not filled and would show a
        // line drawn from centre to centre. `d` divided by its length gives the direction. For the
        // node at the top, d is (0, -8), and the spoke goes from y = 12 - 2.8 = 9.2 to 4 + 2.4 =
        // 6.4.
        for (const QPointF n : {QPointF(12, 4), QPointF(5, 17), QPointF(19, 17)}) {
            const QPointF d = n - c;
            const qreal len = std::hypot(d.x(), d.y());
            p.drawLine(c + d * (2.8 / len), n - d * (2.4 / len));
            p.drawEllipse(n, 2.4, 2.4);
        }
        p.drawEllipse(c, 2.8, 2.8);
        break;
    }
    case Icon::Key:
        p.drawEllipse(QPointF(7.5, 12), 4, 4);
        polyline(p, {{11.5, 12}, {21, 12}, {21, 15.5}});
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15));
        break;
    case Icon::Keyboard:
        // The keys are dots, four in the upper row and two at the ends of the lower one; the line
        // below them is the space bar.
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12.5), 2, 2);
        for (qreal x : {6.5, 10.0, 13.5, 17.0})
            pt(x, 10, 0.9);
        for (qreal x : {6.5, 17.0})
            pt(x, 13.2, 0.9);
        p.drawLine(QPointF(9.5, 15.2), QPointF(14.5, 15.2));
        break;
    case Icon::Laptop:
        p.drawRoundedRect(QRectF(4.5, 5.5, 15, 10.5), 1.5, 1.5);
        p.drawLine(QPointF(2, 19), QPointF(22, 19));
        break;
    case Icon::Phone:
        p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case Icon::QrCode:
        // Three corners get a square with a dot in its middle, 3.25 being half of the side of 6.5.
        // The fourth quarter is left to the loose cells below.
        for (const QPointF corner : {QPointF(3.5, 3.5), QPointF(14, 3.5), QPointF(3.5, 14)}) {
            p.drawRect(QRectF(corner, QSizeF(6.5, 6.5)));
            pt(corner.x() + 3.25, corner.y() + 3.25, 1);
        }
        for (const QPointF cell :
             {QPointF(15, 15), QPointF(19, 15), QPointF(17, 17.5), QPointF(15, 20), QPointF(19, 20)})
            pt(cell.x(), cell.y(), 1.1);
        break;
    case Icon::Lifebuoy:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        // Four bands on the diagonals, starting at 45 degrees. They run from radius 4 to radius 9,
        // from one ring to the other, so the hole stays empty.
        for (int i = 0; i < 4; ++i) {
            const qreal a = M_PI / 4 + i * M_PI / 2;
            p.drawLine(QPointF(12 + 4 * std::cos(a), 12 + 4 * std::sin(a)),
                       QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
        }
        break;
    case Icon::List:
        for (qreal y : {6.0, 12.0, 18.0}) {
            pt(5, y, 1.4);
            p.drawLine(QPointF(9, y), QPointF(20, y));
        }
        break;
    case Icon::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        // The shackle's half ellipse ends at y = 9.5, and the two short lines take it down to the
        // body's top edge at 10.5.
        p.drawArc(QRectF(8, 3.5, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        break;
    case Icon::Mail:
    case Icon::Unread:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        polyline(p, {{3.5, 7}, {12, 13}, {20.5, 7}});
        // The badge of an unread letter is solid and sits on the envelope's upper right corner; it
        // is drawn last so that it covers the outline there.
        if (icon == Icon::Unread) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(19.5, 5.5), 3, 3);
        }
        break;
    case Icon::MailRead:
        p.drawPath(linePath({{3, 10}, {12, 4}, {21, 10}, {21, 20}, {3, 20}}, true));
        polyline(p, {{3.5, 10.5}, {12, 15.5}, {20.5, 10.5}});
        break;
    case Icon::Map:
        p.drawPath(linePath({{3, 6}, {9, 3}, {15, 6}, {21, 3}, {21, 18}, {15, 21}, {9, 18}, {3, 21}}, true));
        p.drawLine(QPointF(9, 3), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 21));
        break;
    case Icon::Microphone:
    case Icon::MicrophoneFilled: {
        if (icon == Icon::MicrophoneFilled)
            p.setBrush(color);
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Taken off again before the cup: drawPath() fills an open path as if it were closed,
        // which would turn the cup into a solid shape under the filled microphone.
        p.setBrush(Qt::NoBrush);
        QPainterPath cup;
        cup.moveTo(6, 11);
        cup.cubicTo(6, 19, 18, 19, 18, 11);
        p.drawPath(cup);
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        break;
    }
    case Icon::Navigation: p.drawPath(linePath({{20, 4}, {4, 11}, {11, 13}, {13, 20}}, true)); break;
    case Icon::News:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawRect(QRectF(6, 8, 5, 5));
        p.drawLine(QPointF(14, 8), QPointF(18, 8));
        p.drawLine(QPointF(14, 12), QPointF(18, 12));
        p.drawLine(QPointF(6, 16), QPointF(18, 16));
        break;
    case Icon::Pdf:
        page(p);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // A solid band across the sheet that sticks out 2 units past its left edge at x = 6.
        p.drawRoundedRect(QRectF(4, 12, 13, 6), 1, 1);
        break;
    case Icon::Person: person(p, QPointF(12, 8), 3.8, 7, 21); break;
    case Icon::PersonAdd:
        person(p, QPointF(10, 8), 3.6, 6.5, 21);
        p.drawLine(QPointF(19, 8), QPointF(19, 14));
        p.drawLine(QPointF(16, 11), QPointF(22, 11));
        break;
    case Icon::Picture:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        polyline(p, {{3, 17}, {9, 11}, {14, 16}, {17, 13}, {21, 17}});
        pt(16, 8.5, 1.7);
        break;
    case Icon::PinOutline:
        p.drawPath(pinPath());
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    case Icon::PinFilled: {
        // The hole is cut out of the shape and not painted over it, so whatever lies under the
        // icon shows through.
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
        fill();
        p.drawPath(pinPath().subtracted(hole));
        break;
    }
    case Icon::Puzzle:
        // The outline is drawn in pieces: the straight sides stop where a knob begins. The top one
        // bulges upward between x = 9 and 13, the right one outward between y = 11 and 15.
        p.drawPath(linePath({{4, 7}, {9, 7}}));
        p.drawArc(QRectF(9, 4.5, 4, 4), 180 * 16, -180 * 16);
        p.drawPath(linePath({{13, 7}, {18, 7}, {18, 11}}));
        p.drawArc(QRectF(16, 11, 4, 4), 90 * 16, -180 * 16);
        p.drawPath(linePath({{18, 15}, {18, 20}, {4, 20}, {4, 7}}));
        break;
    case Icon::Rocket: {
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16, 5.5, 17, 10, 15.5, 15.5);
        body.lineTo(8.5, 15.5);
        body.cubicTo(7, 10, 8, 5.5, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.6, 1.6);
        polyline(p, {{8.5, 12.5}, {5.5, 16.5}, {8.8, 16.5}});
        polyline(p, {{15.5, 12.5}, {18.5, 16.5}, {15.2, 16.5}});
        p.drawLine(QPointF(10.5, 18.5), QPointF(10, 21));
        p.drawLine(QPointF(13.5, 18.5), QPointF(14, 21));
        break;
    }
    case Icon::School:
        p.drawPath(linePath({{2, 9.5}, {12, 4.5}, {22, 9.5}, {12, 14.5}}, true));
        polyline(p, {{6, 11.5}, {6, 16.5}, {12, 19.5}, {18, 16.5}, {18, 11.5}});
        p.drawLine(QPointF(22, 9.5), QPointF(22, 15));
        break;
    case Icon::Shield:
    case Icon::ShieldCheck: {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19.5, 6);
        path.cubicTo(19.5, 13, 17, 18, 12, 21);
        path.cubicTo(7, 18, 4.5, 13, 4.5, 6);
        path.closeSubpath();
        p.drawPath(path);
        // The tick is the one thing that sets the two shields apart.
        if (icon == Icon::ShieldCheck)
            polyline(p, {{8.8, 12}, {11, 14.2}, {15.3, 9.8}});
        break;
    }
    case Icon::SoundLevel:
        // Pairs of a bar's x and its height, centred on y = 12: the middle bar, 16 high, goes from
        // 4 to 20.
        for (auto [x, h] : std::array<std::pair<qreal, qreal>, 5>{{{4, 4}, {8, 10}, {12, 16}, {16, 8}, {20, 5}}})
            p.drawLine(QPointF(x, 12 - h / 2), QPointF(x, 12 + h / 2));
        break;
    case Icon::Sparkle:
        fill();
        p.drawPath(star4(QPointF(12, 12), 9.5));
        break;
    case Icon::Sparkles:
        fill();
        p.drawPath(star4(QPointF(10.5, 13), 8.5));
        p.drawPath(star4(QPointF(18.5, 5.5), 3.5));
        break;
    case Icon::Speaker:
        p.drawPath(linePath({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}, true));
        // Both waves run from -60 to 60 degrees, so they open towards the speaker, evenly above
        // and below its middle.
        p.drawArc(QRectF(12, 8, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(11, 5, 10, 14), -60 * 16, 120 * 16);
        break;
    case Icon::Star: {
        QPolygonF star;
        // Ten points, 36 degrees apart, lie by turns 9.5 and 4.2 from the centre, the first one at
        // the top. A five-pointed star reaches less far down than up, so its centre sits at 12.5:
        // it spans about 3 to 20.2.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4.2 : 9.5;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        fill();
        p.drawPolygon(star);
        break;
    }
    case Icon::Storage:
        for (qreal y : {4.0, 10.0, 16.0})
            p.drawRoundedRect(QRectF(4, y, 16, 4.5), 1.5, 1.5);
        break;
    case Icon::Storefront:
        p.drawPath(linePath({{3, 9}, {4.5, 4}, {19.5, 4}, {21, 9}}));
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        polyline(p, {{4.5, 9}, {4.5, 20}, {19.5, 20}, {19.5, 9}});
        p.drawRect(QRectF(9.5, 14, 5, 6));
        break;
    case Icon::Summary:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawLine(QPointF(8, 8), QPointF(16, 8));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    case Icon::Table:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
        p.drawLine(QPointF(3, 15), QPointF(21, 15));
        p.drawLine(QPointF(9.5, 4), QPointF(9.5, 20));
        break;
    case Icon::Target:
        // The four ticks begin at the edge of the outer circle, 7 from the centre, and reach 3
        // units outward: the upper one goes from y = 5 to 2.
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        p.drawLine(QPointF(12, 2), QPointF(12, 5));
        p.drawLine(QPointF(12, 19), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(5, 12));
        p.drawLine(QPointF(19, 12), QPointF(22, 12));
        break;
    case Icon::Terminal:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        polyline(p, {{7, 9.5}, {10, 12}, {7, 14.5}});
        p.drawLine(QPointF(12, 15), QPointF(16.5, 15));
        break;
    case Icon::ThumbUp:
    case Icon::ThumbUpFilled: thumb(p, icon == Icon::ThumbUpFilled, color); break;
    case Icon::ThumbDown:
    case Icon::ThumbDownFilled:
        // Turns the grid upside down, so that y becomes 24 - y: the tip of the thumb at y = 3
        // lands at 21. The move has to come before the flip, or the hand would end up above the
        // box. Grid undoes both.
        p.translate(0, 24);
        p.scale(1, -1);
        thumb(p, icon == Icon::ThumbDownFilled, color);
        break;
    case Icon::Translate: {
        polyline(p, {{3, 19}, {7, 9}, {11, 19}});
        p.drawLine(QPointF(4.6, 15.5), QPointF(9.4, 15.5));
        p.drawLine(QPointF(12.5, 5), QPointF(21, 5));
        p.drawLine(QPointF(16.5, 3), QPointF(16.5, 5));
        QPainterPath s;
        s.moveTo(14, 5);
        s.cubicTo(15, 10, 18, 13, 21, 14);
        p.drawPath(s);
        QPainterPath t;
        t.moveTo(19, 5);
        t.cubicTo(18.5, 9, 16, 12.5, 13, 14);
        p.drawPath(t);
        break;
    }
    case Icon::TrendingFlat:
        p.drawLine(QPointF(3, 12), QPointF(20.5, 12));
        polyline(p, {{16.5, 8}, {20.5, 12}, {16.5, 16}});
        break;
    case Icon::Tune:
        // Pairs of a row's y and the x of its knob. The line is broken at the knob, since the ring
        // is not filled: with the knob at 15 it runs from 3.5 to 12.8 and again from 17.2 to 20.5.
        for (auto [y, knob] : std::array<std::pair<qreal, qreal>, 3>{{{6, 15}, {12, 8}, {18, 13}}}) {
            p.drawLine(QPointF(3.5, y), QPointF(knob - 2.2, y));
            p.drawLine(QPointF(knob + 2.2, y), QPointF(20.5, y));
            p.drawEllipse(QPointF(knob, y), 2.2, 2.2);
        }
        break;
    case Icon::Web:
        p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
        p.drawLine(QPointF(2, 9), QPointF(22, 9));
        // Two window buttons in the title strip, halfway between the frame's top at 4 and the line
        // at 9.
        pt(5, 6.5, 0.9);
        pt(8, 6.5, 0.9);
        break;
    case Icon::Wrench: {
        QPainterPath w;
        w.moveTo(14.5, 3.5);
        w.cubicTo(11.5, 3.5, 9.5, 6.5, 10.6, 9.4);
        w.lineTo(3.8, 16.2);
        w.cubicTo(3, 17, 3, 18.5, 3.8, 19.3);
        w.lineTo(4.7, 20.2);
        w.cubicTo(5.5, 21, 7, 21, 7.8, 20.2);
        w.lineTo(14.6, 13.4);
        w.cubicTo(17.5, 14.5, 20.5, 12.5, 20.5, 9.5);
        w.lineTo(17.5, 12);
        w.lineTo(14.8, 11.5);
        w.lineTo(12.8, 9.2);
        w.lineTo(14.5, 6.5);
        w.lineTo(17.2, 4.2);
        w.cubicTo(16.4, 3.8, 15.5, 3.5, 14.5, 3.5);
        p.drawPath(w);
        break;
    }
    }
}

// One row of the table below. An icon may have several rows, and their order counts: nameOf()
// gives the first one, so Icon::Trash reads back as "delete" and not as "trash". The names must be
// lower case with underscores, since named() brings its input to that form before comparing.
struct Named {
    const char* name;
    Icon icon;
};

// Snake-case names, as the server and the pages' tables write them.
constexpr Named kNames[] = {
    {"add", Icon::Add},
    {"add_circle", Icon::AddCircle},
    {"close", Icon::Close},
    {"check", Icon::Check},
    {"compose", Icon::Compose},
    {"edit_square", Icon::Compose},
    {"copy", Icon::Copy},
    {"edit", Icon::Edit},
    {"edit_note", Icon::EditNote},
    {"delete", Icon::Trash},
    {"trash", Icon::Trash},
    {"share", Icon::Share},
    {"download", Icon::Download},
    {"upload", Icon::Upload},
    {"refresh", Icon::Refresh},
    {"sync", Icon::Sync},
    {"search", Icon::Search},
    {"more", Icon::More},
    {"menu", Icon::Menu},
    {"send", Icon::Send},
    {"stop", Icon::Stop},
    {"pause", Icon::Pause},
    {"reply", Icon::Reply},
    {"link", Icon::Link},
    {"open_in_new", Icon::OpenInNew},
    {"north_east", Icon::NorthEast},
    {"arrow_back", Icon::ArrowBack},
    {"arrow_down", Icon::ArrowDown},
    {"arrow_up_disc", Icon::ArrowUpDisc},
    {"stop_disc", Icon::StopDisc},
    {"chevron_up", Icon::ChevronUp},
    {"expand_less", Icon::ChevronUp},
    {"chevron_down", Icon::ChevronDown},
    {"expand_more", Icon::ChevronDown},
    {"chevron_left", Icon::ChevronLeft},
    {"chevron_right", Icon::ChevronRight},
    {"chevron", Icon::ChevronRight},
    {"sidebar", Icon::Sidebar},
    {"logout", Icon::Logout},
    {"log_out", Icon::Logout},
    {"check_circle", Icon::CheckCircle},
    {"check_circle_filled", Icon::CheckCircleFilled},
    {"cancel", Icon::CrossCircleFilled},
    {"error", Icon::Error},
    {"info", Icon::Info},
    {"help", Icon::Help},
    {"warning", Icon::Warning},
    {"verified", Icon::Verified},
    {"circle", Icon::Circle},
    {"dot_ring", Icon::DotRing},
    {"dot", Icon::Dot},
    {"no_entry", Icon::NoEntry},
    {"block", Icon::NoEntry},
    {"play", Icon::Play},
    {"play_arrow", Icon::Play},
    {"spinner", Icon::Spinner},
    {"alarm", Icon::Alarm},
    {"bag", Icon::Bag},
    {"bar_chart", Icon::BarChart},
    {"bell", Icon::Bell},
    {"notifications", Icon::Bell},
    {"bolt", Icon::Bolt},
    {"broken_image", Icon::BrokenImage},
    {"bug_report", Icon::BugReport},
    {"bug", Icon::BugReport},
    {"bulb", Icon::Bulb},
    {"lightbulb", Icon::Bulb},
    {"calendar", Icon::Calendar},
    {"calendar_note", Icon::CalendarNote},
    {"event", Icon::CalendarNote},
    {"calendar_event", Icon::CalendarEvent},
    {"camera", Icon::Camera},
    {"photo_camera", Icon::Camera},
    {"cart", Icon::Cart},
    {"chart", Icon::Chart},
    {"chat", Icon::ChatBubble},
    {"chat_bubble", Icon::ChatBubble},
    {"checklist", Icon::Checklist},
    {"fact_check", Icon::FactCheck},
    {"clip", Icon::Clip},
    {"attach", Icon::Clip},
    {"clock", Icon::Clock},
    {"schedule", Icon::Clock},
    {"code", Icon::Code},
    {"data_usage", Icon::DataUsage},
    {"doc", Icon::Doc},
    {"description", Icon::Doc},
    {"eye", Icon::Eye},
    {"visibility", Icon::Eye},
    {"eye_off", Icon::EyeOff},
    {"visibility_off", Icon::EyeOff},
    {"family", Icon::Family},
    {"file", Icon::File},
    {"flag", Icon::Flag},
    {"flame", Icon::Flame},
    {"flight", Icon::Flight},
    {"folder", Icon::Folder},
    {"gear", Icon::Gear},
    {"settings", Icon::Gear},
    {"globe", Icon::Globe},
    {"language", Icon::Globe},
    {"grid", Icon::Grid},
    {"apps", Icon::Grid},
    {"head", Icon::Head},
    {"history", Icon::History},
    {"hub", Icon::Hub},
    {"insights", Icon::Insights},
    {"key", Icon::Key},
    {"keyboard", Icon::Keyboard},
    {"lifebuoy", Icon::Lifebuoy},
    {"support", Icon::Lifebuoy},
    {"list", Icon::List},
    {"lock", Icon::Lock},
    {"laptop", Icon::Laptop},
    {"phone", Icon::Phone},
    {"smartphone", Icon::Phone},
    {"qr_code", Icon::QrCode},
    {"mail", Icon::Mail},
    {"mail_read", Icon::MailRead},
    {"map", Icon::Map},
    {"mic", Icon::Microphone},
    {"microphone", Icon::Microphone},
    {"mic_filled", Icon::MicrophoneFilled},
    {"navigation", Icon::Navigation},
    {"news", Icon::News},
    {"pdf", Icon::Pdf},
    {"person", Icon::Person},
    {"person_add", Icon::PersonAdd},
    {"picture", Icon::Picture},
    {"image", Icon::Picture},
    {"pin", Icon::PinOutline},
    {"pin_filled", Icon::PinFilled},
    {"place", Icon::PinFilled},
    {"puzzle", Icon::Puzzle},
    {"raised_hand", Icon::RaisedHand},
    {"back_hand", Icon::RaisedHand},
    {"extension", Icon::Puzzle},
    {"rocket", Icon::Rocket},
    {"school", Icon::School},
    {"shield", Icon::Shield},
    {"shield_check", Icon::ShieldCheck},
    {"sound_level", Icon::SoundLevel},
    {"graphic_eq", Icon::SoundLevel},
    {"sparkle", Icon::Sparkle},
    {"sparkles", Icon::Sparkles},
    {"auto_awesome", Icon::Sparkles},
    {"speaker", Icon::Speaker},
    {"volume", Icon::Speaker},
    {"star", Icon::Star},
    {"storage", Icon::Storage},
    {"storefront", Icon::Storefront},
    {"summary", Icon::Summary},
    {"table", Icon::Table},
    {"target", Icon::Target},
    {"terminal", Icon::Terminal},
    {"thinking", Icon::ThinkingHead},
    {"thumb_down", Icon::ThumbDown},
    {"thumb_down_filled", Icon::ThumbDownFilled},
    {"thumb_up", Icon::ThumbUp},
    {"thumb_up_filled", Icon::ThumbUpFilled},
    {"translate", Icon::Translate},
    {"trending_flat", Icon::TrendingFlat},
    {"tune", Icon::Tune},
    {"unread", Icon::Unread},
    {"web", Icon::Web},
    {"wrench", Icon::Wrench},
    {"build", Icon::Wrench},
    {"tool", Icon::Wrench},
};

}  // namespace

// The Grid has to be a named variable: a temporary would restore the painter before glyph() had
// drawn. The caller finds its painter as it was.
void paint(QPainter& painter, Icon icon, const QRectF& box, const QColor& color)
{
    const Grid grid(painter, box, color, kStroke);
    glyph(painter, icon, color);
}

// `size` is in logical pixels. The ratio is the application's, at least 1, and falls back to 1
// while there is no application object to ask. Nothing is kept here; icon() is the one that
// caches.
QPixmap pixmap(Icon icon, const QColor& color, int size)
{
    const qreal ratio = std::max<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    return render(size, ratio, [&](QPainter& p, const QRectF& box) { paint(p, icon, box, color); });
}

QIcon icon(Icon which, const QColor& color, int size)
{
    // Rows are built often while lists scroll: the same few icons are drawn once.
    static QHash<QString, QIcon> cache;
    const qreal ratio = std::max<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    // Everything that changes the picture is part of the key. A new theme colour or another screen
    // ratio therefore gets an icon of its own, and an old one is not handed out for it.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(which)).arg(color.rgba()).arg(size).arg(ratio);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Keeps the cache bounded: once it holds more than 1024 icons it is emptied whole and fills
    // again as icons are asked for. Icons handed out before stay valid, as QIcon shares its data
    // by reference count.
    if (cache.size() > 1024)
        cache.clear();
    const QPixmap pm = pixmap(which, color, size);
    // The same pixmap serves both modes, so the icon keeps its colour while its control is active.
    // The disabled look gets no pixmap here and is left for Qt to derive.
    QIcon made;
    made.addPixmap(pm, QIcon::Normal);
    made.addPixmap(pm, QIcon::Active);
    cache.insert(key, made);
    return made;
}

// Finds the icon for a name however it is cased, with spaces around it and with dashes or
// underscores: " Arrow-Back " becomes "arrow_back". An unknown or empty name gives none, which the
// caller has to handle. The table is searched from the top, row by row.
std::optional<Icon> named(QStringView name)
{
    QString key = name.trimmed().toString().toLower();
    key.replace(u'-', u'_');
    for (const Named& n : kNames)
        if (key == QLatin1String(n.name))
            return n.icon;
    return std::nullopt;
}

// The way back from named(): the result, when there is one, names the same icon again, though it
// may not be the name it was found by. Icon::Gear found as "settings" gives "gear". An icon
// without a row gives an empty string.
QString nameOf(Icon icon)
{
    for (const Named& n : kNames)
        if (n.icon == icon)
            return QLatin1String(n.name);
    return {};
}

}  // namespace Icons

// ---- IconView ---------------------------------------------------------------------------------

IconView::IconView(Icon icon, int size, ColorRole role, QWidget* parent) : QWidget(parent), m_icon(icon), m_role(role)
{
    setFixedSize(size, size);
    // The view keeps a role and not a colour, so a theme change needs no more than a repaint.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void IconView::setIcon(Icon icon)
{
    // The same icon again changes nothing, and a spinner that is set repeatedly keeps turning
    // without a jump.
    if (icon == m_icon)
        return;
    m_icon = icon;
    // Covers a view that is already on screen and so gets no show event; a hidden one starts in
    // showEvent(). The check of m_timer avoids a second timer when the spinner is taken away and
    // set again before the next tick.
    if (isVisible() && m_icon == Icon::Spinner && !m_timer)
        m_timer = startTimer(33);
    update();
}

void IconView::setRole(ColorRole role)
{
    m_role = role;
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_icon == Icon::Spinner) {
        // Turns the painter about the middle of the widget: the origin moves there, the painter
        // rotates, and the origin moves back by the same amount. Without the two moves the spinner
        // would swing around the top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(m_angle);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    // m_role points to a member of the theme's tokens, so the colour is looked up afresh at each
    // paint and follows the theme.
    Icons::paint(p, m_icon, QRectF(rect()), tokens().*m_role);
}

// Other icons need no timer. The check of m_timer keeps one that is already running from being
// replaced and lost.
void IconView::showEvent(QShowEvent*)
{
    if (m_icon == Icon::Spinner && !m_timer)
        m_timer = startTimer(33);
}

// A spinner out of sight stops ticking. Its angle is kept, so it goes on from there when it is
// shown again.
void IconView::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    // Zero stands for "no timer" in every check here; a stale id would keep showEvent() from
    // starting a new one.
    m_timer = 0;
}

void IconView::timerEvent(QTimerEvent* event)
{
    // Ticks of other timers are passed on to the base class.
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // setIcon() leaves the timer running when the spinner gives way to another icon; the next tick
    // finds that out here and ends it.
    if (m_icon != Icon::Spinner) {
        killTimer(m_timer);
        m_timer = 0;
        return;
    }
    // 12 degrees every 33 milliseconds make a full turn in 30 ticks, about one second. The
    // remainder keeps the angle between 0 and 348.
    m_angle = (m_angle + 12) % 360;
    update();
}
