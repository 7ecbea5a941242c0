/*
 * Draws a panel icon into any box in one colour, either by handing it to the shared glyph painter
 * or by stroking its own shape. drawPanelIcon asks sharedGlyph first and falls through to its
 * switch only when no glyph exists. panelIcon wraps the same drawing in a QIcon, so painted and
 * button icons look alike.
 */
#include "widgets/panel/panel_icons.h"

#include "widgets/common/icons.h"
#include "widgets/topbar/glyphs.h"

#include <optional>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

// The icons the top bar already draws come from its set, so each shape is drawn in one place.
static std::optional<Glyph> sharedGlyph(PanelIcon icon)
{
    switch (icon) {
    case PanelIcon::Search: return Glyph::Magnifier;
    case PanelIcon::ChevronDown: return Glyph::ChevronDown;
    case PanelIcon::Chart: return Glyph::Chart;
    case PanelIcon::Sparkle: return Glyph::Sparkle;
    case PanelIcon::Edit: return Glyph::Pen;
    case PanelIcon::Share: return Glyph::Share;
    default: return std::nullopt;
    }
}

void drawPanelIcon(QPainter& p, PanelIcon icon, const QRectF& box, const QColor& color)
{
    if (const auto glyph = sharedGlyph(icon)) {
        paintGlyph(p, *glyph, box, color);
        return;
    }
    // The shapes below use fixed coordinates around (12, 12) and never look at box, so they rely
    // on this object to fit them into it. It must be created before them and stay in scope until
    // the last one is drawn.
    const Icons::Grid grid(p, box, color, 2.0);
    auto dot = [&](qreal x, qreal y, qreal r) { Icons::dot(p, QPointF(x, y), r, color); };
    switch (icon) {
    // An icon with neither a shared glyph nor a case here draws nothing, and because of this
    // default the compiler may not warn about it. A new enumerator therefore needs one of the two.
    default:
        break;
    case PanelIcon::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case PanelIcon::Refresh: {
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arc runs from 60 to 330 degrees and leaves a quarter open; its start, near (15.5, 5.9),
        // is where the arrow head sits.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 270 * 16);
        p.drawPath(Icons::linePath({{15.5, 3.5}, {16.5, 7.2}, {12.8, 8.2}}));
        break;
    }
    case PanelIcon::More:
        dot(5.5, 12, 1.8);
        dot(12, 12, 1.8);
        dot(18.5, 12, 1.8);
        break;
    case PanelIcon::ChevronUp:
        Icons::chevron(p, Icons::Direction::Up, 5);
        break;
    case PanelIcon::ChevronRight:
        Icons::chevron(p, Icons::Direction::Right, 5);
        break;
    case PanelIcon::Grid:
        // Squares of 6 at 5 and 13 cover 5 to 11 and 13 to 19, which leaves a gap of 2 centred on
        // 12.
        for (qreal x : {5.0, 13.0})
            for (qreal y : {5.0, 13.0})
                p.drawRoundedRect(QRectF(x, y, 6, 6), 1.5, 1.5);
        break;
    case PanelIcon::Check:
        p.drawPolyline(QPolygonF{{5, 12.5}, {10, 17}, {19, 7}});
        break;
    case PanelIcon::ArrowOut:
        p.drawLine(QPointF(7, 17), QPointF(17, 7));
        p.drawPolyline(QPolygonF{{9, 7}, {17, 7}, {17, 15}});
        break;
    case PanelIcon::ChatBubble: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(4, 5, 16, 11), 4, 4);
        p.drawPath(bubble);
        // The tail starts and ends at y = 16, the bubble's lower edge (5 + 11), so the two
        // outlines join.
        p.drawPolyline(QPolygonF{{8, 16}, {7, 20}, {12, 16}});
        break;
    }
    case PanelIcon::Flag:
        p.drawLine(QPointF(6, 21), QPointF(6, 4));
        p.drawPolygon(QPolygonF{{6, 4}, {18, 4}, {15, 8.5}, {18, 13}, {6, 13}});
        break;
    case PanelIcon::Alarm:
        p.drawEllipse(QPointF(12, 13), 7, 7);
        p.drawPolyline(QPolygonF{{12, 9}, {12, 13}, {14.5, 15}});
        p.drawLine(QPointF(4, 6), QPointF(7, 3.5));
        p.drawLine(QPointF(20, 6), QPointF(17, 3.5));
        break;
    case PanelIcon::Eye:
        Icons::eye(p, 9.5, 3);
        break;
    case PanelIcon::CheckCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF{{8, 12.5}, {11, 15.5}, {16.5, 9.5}});
        break;
    case PanelIcon::List:
        for (qreal y : {6.0, 12.0, 18.0}) {
            dot(5, y, 1.4);
            p.drawLine(QPointF(9, y), QPointF(20, y));
        }
        break;
    case PanelIcon::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 12), 2.5, 2.5);
        // The rear sheet is left open where the front one covers it, so no line shows through.
        p.drawPolyline(QPolygonF{{16, 5}, {16, 4}, {4, 4}, {4, 16}, {5, 16}});
        break;
    case PanelIcon::Download:
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF{{8, 11}, {12, 15}, {16, 11}});
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case PanelIcon::Trash:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawPolyline(QPolygonF{{9, 7}, {9, 4}, {15, 4}, {15, 7}});
        p.drawPolyline(QPolygonF{{6, 7}, {7, 20}, {17, 20}, {18, 7}});
        break;
    }
}

QIcon panelIcon(PanelIcon icon, const QColor& color, int size)
{
    // Without an application object there is no screen to ask, so the scale falls back to 1. The
    // colour is painted into the image, so a theme change needs a new icon.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return QIcon(Icons::render(size, ratio, [&](QPainter& p, const QRectF& box) { drawPanelIcon(p, icon, box, color); }));
}
