/*
 * Draws small vector glyphs in a given colour, straight onto a painter or into an icon. Most
 * shapes use fixed coordinates around the centre (12, 12), laid on an Icons::Grid made for the
 * target box, so one set of numbers serves different sizes. The sidebar shape works in fractions
 * of its box instead, and paintGlyph() and the SidebarIcon widget share the code for it.
 * glyphIcon() renders a glyph into a pixmap and so fixes its colour, while SidebarIcon chooses its
 * colour at each paint.
 */
#include "widgets/topbar/glyphs.h"

#include "widgets/common/icons.h"
#include "widgets/theme/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <cmath>

namespace {

QPainterPath pinPath()
{
    QPainterPath p;
    p.moveTo(12, 22);
    p.cubicTo(12, 22, 5, 14.5, 5, 9.5);
    // Begins where the curve ended, at (5, 9.5), the left end of a circle of radius 7 around (12,
    // 9.5). Qt counts angles anticlockwise, so -180 passes over the top to (19, 9.5); +180 would
    // go round the bottom.
    p.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
    p.cubicTo(19, 14.5, 12, 22, 12, 22);
    p.closeSubpath();
    return p;
}

}  // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color)
{
    if (glyph == Glyph::Sidebar) {
        // Drawn in the box's own units, not on the grid.
        painter.save();
        // paintSidebar() changes the pen, the brush and a render hint without putting them back,
        // hence the save and restore around it.
        SidebarIcon::paintSidebar(painter, box, color);
        painter.restore();
        return;
    }
    // The outline cases below set no pen or brush themselves and rely on this set-up; only the
    // filled glyphs replace them.
    const Icons::Grid grid(painter, box, color, 1.8, Icons::Fit::Stretched);
    switch (glyph) {
    case Glyph::Menu:
        for (qreal y : {6.5, 12.0, 17.5})
            painter.drawLine(QPointF(4, y), QPointF(20, y));
        break;
    case Glyph::Bulb: {
        QPainterPath p;
        p.moveTo(9, 17);
        p.lineTo(9, 14.8);
        p.cubicTo(7, 13.6, 5.5, 11.6, 5.5, 9.2);
        // The arc's own start is (5.5, 9), so arcTo() first adds a short line from (5.5, 9.2). The
        // curve after it mirrors the left side about x = 12.
        p.arcTo(QRectF(5.5, 2.5, 13, 13), 180, -180);
        p.cubicTo(18.5, 11.6, 17, 13.6, 15, 14.8);
        p.lineTo(15, 17);
        p.closeSubpath();
        painter.drawPath(p);
        painter.drawLine(QPointF(9.5, 20.5), QPointF(14.5, 20.5));
        break;
    }
    case Glyph::Hub: {
        const QPointF c(12, 12);
        const QPointF nodes[] = {{12, 4}, {5, 17}, {19, 17}};
        for (const QPointF& n : nodes) {
            const QPointF d = n - c;
            const qreal len = std::hypot(d.x(), d.y());
            // Each line is cut back by the radii of the circles at its ends, so it stops at their
            // outlines. For the node (12, 4) the distance is 8 and the line runs from (12, 9.2) to
            // (12, 6.4). No node lies on the centre, so len is never 0.
            painter.drawLine(c + d * (2.8 / len), n - d * (2.4 / len));
            painter.drawEllipse(n, 2.4, 2.4);
        }
        painter.drawEllipse(c, 2.8, 2.8);
        break;
    }
    case Glyph::Terminal:
        painter.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        painter.drawPolyline(QPolygonF({{7, 9.5}, {10, 12}, {7, 14.5}}));
        painter.drawLine(QPointF(12, 15), QPointF(16.5, 15));
        break;
    case Glyph::Chart:
        painter.drawLine(QPointF(4, 20), QPointF(20, 20));
        painter.drawLine(QPointF(7, 16.5), QPointF(7, 12));
        painter.drawLine(QPointF(12, 16.5), QPointF(12, 6));
        painter.drawLine(QPointF(17, 16.5), QPointF(17, 9.5));
        break;
    case Glyph::Share:
        painter.drawPolyline(QPolygonF({{8, 10}, {5, 10}, {5, 20}, {19, 20}, {19, 10}, {16, 10}}));
        painter.drawLine(QPointF(12, 14), QPointF(12, 3.5));
        painter.drawPolyline(QPolygonF({{8.5, 7}, {12, 3.5}, {15.5, 7}}));
        break;
    case Glyph::Checklist:
        painter.drawPolyline(QPolygonF({{3.5, 7}, {5.3, 8.8}, {8.5, 5.3}}));
        // The second row is the first one moved down by 8.
        painter.drawPolyline(QPolygonF({{3.5, 15}, {5.3, 16.8}, {8.5, 13.3}}));
        painter.drawLine(QPointF(11.5, 7), QPointF(20.5, 7));
        painter.drawLine(QPointF(11.5, 15), QPointF(20.5, 15));
        break;
    case Glyph::Bell: {
        QPainterPath p = Icons::linePath({{5, 17}, {6.5, 15}, {6.5, 10.5}});
        p.arcTo(QRectF(6.5, 4.5, 11, 11), 180, -180);
        p.lineTo(17.5, 15);
        p.lineTo(19, 17);
        p.closeSubpath();
        painter.drawPath(p);
        // drawArc() counts in sixteenths of a degree, unlike arcTo() above. Half a turn
        // anticlockwise from the left end gives the lower half of the ellipse.
        painter.drawArc(QRectF(9.8, 17.5, 4.4, 4), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(12, 3), QPointF(12, 4.5));
        break;
    }
    case Glyph::History:
        // Runs clockwise from 200 degrees by 310 and ends at -110, that is 250. The gap of 50
        // degrees is at the lower left, near the arrow head.
        painter.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
        painter.drawPolyline(QPolygonF({{3.2, 9.5}, {4.6, 13}, {7.8, 11.6}}));
        painter.drawPolyline(QPolygonF({{12, 8}, {12, 12}, {14.8, 14}}));
        break;
    case Glyph::Gear: {
        QPainterPath p;
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            // Sixteen steps of 22.5 degrees alternate between radius 9 (tooth) and 7 (gap). Step 0
            // runs from -11.25 to 11.25 degrees at 9, a tooth pointing right; step 1 goes on to
            // 33.75 at 7. One step ends at the angle where the next begins, so the line joining
            // them is radial and forms the tooth's side.
            const qreal a = (i * 180.0 / teeth - 11.25) * M_PI / 180.0;
            const qreal r = (i % 2 == 0) ? 9.0 : 7.0;
            const qreal a2 = a + 22.5 * M_PI / 180.0;
            const QPointF p1(12 + r * std::cos(a), 12 + r * std::sin(a));
            const QPointF p2(12 + r * std::cos(a2), 12 + r * std::sin(a2));
            if (i == 0)
                p.moveTo(p1);
            else
                p.lineTo(p1);
            p.lineTo(p2);
        }
        p.closeSubpath();
        painter.drawPath(p);
        painter.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        break;
    }
    case Glyph::Head: {
        QPainterPath p;
        p.moveTo(8, 21);
        p.lineTo(8, 17);
        p.cubicTo(5.5, 15.5, 4.5, 13, 4.5, 10.5);
        p.cubicTo(4.5, 6, 8, 3, 12, 3);
        p.cubicTo(16.2, 3, 19.3, 6, 19.3, 10);
        p.lineTo(20.8, 13.5);
        p.lineTo(19, 14);
        p.lineTo(19, 16.5);
        p.cubicTo(19, 17.5, 18.2, 18, 17.3, 18);
        p.lineTo(15, 18);
        p.lineTo(15, 21);
        // The path is not closed, so the neck stays open between (8, 21) and (15, 21).
        painter.drawPath(p);
        break;
    }
    case Glyph::Translate: {
        // A Latin letter and a script stroke, side by side.
        painter.drawPolyline(QPolygonF({{3, 19}, {7, 9}, {11, 19}}));
        painter.drawLine(QPointF(4.6, 15.5), QPointF(9.4, 15.5));
        painter.drawLine(QPointF(12.5, 5), QPointF(21, 5));
        painter.drawLine(QPointF(16.5, 3), QPointF(16.5, 5));
        QPainterPath s;
        s.moveTo(14, 5);
        s.cubicTo(15, 10, 18, 13, 21, 14);
        painter.drawPath(s);
        QPainterPath t;
        t.moveTo(19, 5);
        t.cubicTo(18.5, 9, 16, 12.5, 13, 14);
        painter.drawPath(t);
        break;
    }
    case Glyph::ChevronDown:
        Icons::chevron(painter, Icons::Direction::Down, 5);
        break;
    case Glyph::PinOutline:
        painter.drawPath(pinPath());
        painter.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    case Glyph::PinFilled: {
        QPainterPath p = pinPath();
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Cutting the hole out of the path leaves it unpainted, so whatever is behind the pin
        // shows through. Without a pen the fill ends exactly at the outline.
        painter.drawPath(p.subtracted(hole));
        break;
    }
    case Glyph::Target:
        painter.drawEllipse(QPointF(12, 12), 7, 7);
        painter.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        painter.drawLine(QPointF(12, 2), QPointF(12, 5));
        painter.drawLine(QPointF(12, 19), QPointF(12, 22));
        painter.drawLine(QPointF(2, 12), QPointF(5, 12));
        painter.drawLine(QPointF(19, 12), QPointF(22, 12));
        break;
    case Glyph::Sparkle: {
        QPainterPath p;
        p.moveTo(12, 2.5);
        // The control points lie close to the centre and pull each side inwards, which makes four
        // slender tips, each 9.5 from the centre.
        p.quadTo(13, 11, 21.5, 12);
        p.quadTo(13, 13, 12, 21.5);
        p.quadTo(11, 13, 2.5, 12);
        p.quadTo(11, 11, 12, 2.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(p);
        break;
    }
    case Glyph::Pen:
        // The frame is left open from (11, 4) to (20, 13), where the pen lies across its corner.
        painter.drawPolyline(QPolygonF({{11, 4}, {5, 4}, {4, 5}, {4, 19}, {5, 20}, {19, 20}, {20, 19}, {20, 13}}));
        painter.drawPolygon(QPolygonF({{18, 3}, {21, 6}, {12.5, 14.5}, {9, 15}, {9.5, 11.5}}));
        break;
    case Glyph::Magnifier:
        painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        // The lens has its edge at about 15.1 on the diagonal (10.5 + 6.5 × 0.707), so the handle
        // begins just outside it.
        painter.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
        break;
    // Already drawn before the switch. With no default branch, a compiler can warn when an
    // enumerator has no case.
    case Glyph::Sidebar:
        break;
    }
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size)
{
    // At least two pixels per unit: a screen ratio of 1.5 gives 2, one of 3 gives 3. With no
    // application or screen to ask, 2 is used.
    const qreal ratio = qGuiApp && qGuiApp->primaryScreen() ? std::max<qreal>(2.0, qGuiApp->primaryScreen()->devicePixelRatio()) : 2.0;
    const QPixmap pixmap = Icons::render(size, ratio, [&](QPainter& p, const QRectF& box) { paintGlyph(p, glyph, box, color); });
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    // The same pixmap serves Active, so the icon does not change under the mouse.
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}

SidebarIcon::SidebarIcon(qreal size, QColor color, QWidget* parent) : QWidget(parent), m_size(size), m_color(color)
{
    setFixedSize(sizeHint());
    // Clicks and hovering pass to the widget underneath, so the icon can lie on a button without
    // blocking it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize SidebarIcon::sizeHint() const
{
    // Rounded up so that a fractional size is not clipped: 17.5 gives a widget of 18, in which
    // paintEvent() still draws 17.5.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void SidebarIcon::paintSidebar(QPainter& painter, const QRectF& box, const QColor& color)
{
    const qreal w = box.width(), h = box.height();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroke and corner radius follow the width alone. In a box of 24 the stroke is about 2, the
    // frame starts at x = 2.9 and the divider stands at 9.6.
    painter.setPen(QPen(color, 0.085 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    painter.drawRoundedRect(QRectF(o.x() + 0.12 * w, o.y() + 0.18 * h, 0.76 * w, 0.64 * h), 0.16 * w, 0.16 * w);
    painter.drawLine(QPointF(o.x() + 0.4 * w, o.y() + 0.18 * h), QPointF(o.x() + 0.4 * w, o.y() + 0.82 * h));
}

void SidebarIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An invalid colour stands for the theme's muted text, looked up at each paint and not stored.
    paintSidebar(p, QRectF(0, 0, m_size, m_size), m_color.isValid() ? m_color : tokens().mutedText);
}
