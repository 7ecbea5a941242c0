/*
 * Draws the conversation's line icons as vector shapes and turns them into cached QIcons.
 * paintChatIcon sets up the grid and then runs the strokes of the chosen icon, with thumb and
 * sparkle as helpers for shapes that are used more than once. chatIcon renders through
 * paintChatIcon on a cache miss and otherwise returns the stored icon. The cache is a static
 * without a lock, so calls belong on one thread.
 */
#include "widgets/chat/chat_icons.h"

#include "widgets/common/icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// Every icon is drawn on a 24-unit grid and scaled into its box.
void thumb(QPainter& p, bool filled, const QColor& c)
{
    // The hand is one closed outline whose left edge runs along x = 8. The cuff is a separate box
    // from x = 3 to 6, which leaves a gap of 2 units between them.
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
    // The brush stays set for both the hand and the cuff, so the filled form fills the two alike.
    // The outline form keeps the brush the painter came with.
    if (filled)
        p.setBrush(c);
    p.drawPath(path);
    p.drawRect(QRectF(3, 10, 3, 11));
}

void sparkle(QPainter& p, const QColor& c, QPointF centre, qreal r)
{
    // A four-pointed star: the tips lie r from the centre, and the control points, only 0.15 r out
    // on each axis, pull the sides inwards. With centre (10.5, 13) and r = 8.5 the top tip is
    // (10.5, 4.5), the right tip (19, 13) and the control point between them (11.775, 11.725).
    QPainterPath s;
    s.moveTo(centre.x(), centre.y() - r);
    s.quadTo(centre.x() + r * 0.15, centre.y() - r * 0.15, centre.x() + r, centre.y());
    s.quadTo(centre.x() + r * 0.15, centre.y() + r * 0.15, centre.x(), centre.y() + r);
    s.quadTo(centre.x() - r * 0.15, centre.y() + r * 0.15, centre.x() - r, centre.y());
    s.quadTo(centre.x() - r * 0.15, centre.y() - r * 0.15, centre.x(), centre.y() - r);
    p.setBrush(c);
    // The star is filled without an outline. The pen stays off afterwards, so a stroke added after
    // a sparkle needs its pen set again.
    p.setPen(Qt::NoPen);
    p.drawPath(s);
}

}  // namespace

void paintChatIcon(QPainter& p, ChatIcon icon, const QRectF& box, const QColor& color)
{
    // A named local, so it lives until the drawing below is finished. The coordinates in the
    // switch are grid units, not pixels.
    const Icons::Grid grid(p, box, color, 1.9);
    switch (icon) {
    case ChatIcon::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 4), QPointF(15, 4), QPointF(15, 5)}));
        break;
    case ChatIcon::Speaker:
        p.drawPath(Icons::linePath({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}, true));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -60 and spanning 120 degrees gives a wave that bulges to the right; this one
        // reaches x = 18 and the next one x = 21.
        p.drawArc(QRectF(12, 8, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(11, 5, 10, 14), -60 * 16, 120 * 16);
        break;
    case ChatIcon::Refresh:
        // Runs from 60 to 350 degrees, which leaves a gap of 70 degrees at the upper right for the
        // arrow head.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        p.drawPath(Icons::linePath({{20, 3.5}, {20, 9}, {14.5, 9}}));
        break;
    case ChatIcon::ThumbUp:
    case ChatIcon::ThumbUpFilled:
        thumb(p, icon == ChatIcon::ThumbUpFilled, color);
        break;
    case ChatIcon::ThumbDown:
    case ChatIcon::ThumbDownFilled:
        // Mirrors the thumb top to bottom, y becoming 24 - y, so the tip at y = 3 lands at y = 21.
        // The translation has to come before the scale: the other way round, y = 3 would become
        // -27, outside the box.
        p.translate(0, 24);
        p.scale(1, -1);
        thumb(p, icon == ChatIcon::ThumbDownFilled, color);
        break;
    case ChatIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ChatIcon::Pencil:
        p.drawPath(Icons::linePath({{4, 20}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}}, true));
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
    case ChatIcon::ChevronUp:
        Icons::chevron(p, Icons::Direction::Up, 6);
        break;
    case ChatIcon::ChevronDown:
        Icons::chevron(p, Icons::Direction::Down, 6);
        break;
    case ChatIcon::Link:
        // Two capsules, their corner radius being half their height. They overlap between x = 11.5
        // and 12.5, and the bar ties them together.
        p.drawRoundedRect(QRectF(2.5, 8, 10, 8), 4, 4);
        p.drawRoundedRect(QRectF(11.5, 8, 10, 8), 4, 4);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case ChatIcon::Shield: {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19.5, 6);
        path.cubicTo(19.5, 13, 17, 18, 12, 21);
        path.cubicTo(7, 18, 4.5, 13, 4.5, 6);
        // Closing the path draws the last edge, from the left shoulder (4.5, 6) back to the top
        // (12, 3).
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(8.8, 12), QPointF(11, 14.2), QPointF(15.3, 9.8)}));
        break;
    }
    case ChatIcon::Bolt:
        p.drawPath(Icons::linePath({{13, 2.5}, {5, 13.5}, {11.5, 13.5}, {10.5, 21.5}, {19, 10.5}, {12.5, 10.5}}, true));
        break;
    case ChatIcon::OpenInNew:
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(5, 5), QPointF(5, 19), QPointF(19, 19), QPointF(19, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case ChatIcon::ArrowDown:
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19));
        p.drawPolyline(QPolygonF({QPointF(5.5, 12.5), QPointF(12, 19), QPointF(18.5, 12.5)}));
        break;
    case ChatIcon::CheckCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({QPointF(8, 12.3), QPointF(10.8, 15), QPointF(16.2, 9.4)}));
        break;
    case ChatIcon::ErrorOutline:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // The brush is set after the circle is drawn; set earlier, it would fill the circle and
        // hide the mark.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.3), 0.6, 0.6);
        break;
    case ChatIcon::Sparkle:
        sparkle(p, color, QPointF(10.5, 13), 8.5);
        sparkle(p, color, QPointF(18.5, 5.5), 3.5);
        break;
    case ChatIcon::ThinkingHead: {
        QPainterPath head;
        head.moveTo(7, 21);
        head.lineTo(7, 16.5);
        head.cubicTo(4.5, 15, 3.5, 12.5, 3.8, 10);
        head.cubicTo(4.3, 5.5, 8, 3, 12, 3);
        head.cubicTo(16.5, 3, 19.5, 6.5, 19.5, 10);
        head.lineTo(21, 13.5);
        head.lineTo(19.3, 14);
        head.lineTo(19.3, 17);
        head.cubicTo(19.3, 18, 18.5, 18.5, 17.5, 18.5);
        head.lineTo(15.5, 18.5);
        head.lineTo(15.5, 21);
        // The path is left open, so no line is drawn across the neck between x = 15.5 and x = 7.
        p.drawPath(head);
        p.drawArc(QRectF(8.5, 6.5, 7, 7), 30 * 16, 250 * 16);
        break;
    }
    case ChatIcon::Lock: {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        // A negative sweep goes clockwise, from (8, 7.5) over the top at y = 3.5 to (16, 7.5). The
        // arc starts where the line before it ends, so no extra joining line appears.
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    }
    case ChatIcon::RaisedHand: {
        // An open palm, fingers up, the thumb out to the left.
        p.drawLine(QPointF(8.5, 12), QPointF(8.5, 6));
        p.drawLine(QPointF(11.5, 11), QPointF(11.5, 4));
        p.drawLine(QPointF(14.5, 11), QPointF(14.5, 5));
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 7.5));
        // The outline starts at the foot of the rightmost finger and ends at the foot of the
        // leftmost, so it joins both strokes and stays open beneath the fingers.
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
    case ChatIcon::Calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        Icons::dot(p, QPointF(8, 14.5), 1.1, color);
        Icons::dot(p, QPointF(12, 14.5), 1.1, color);
        Icons::dot(p, QPointF(16, 14.5), 1.1, color);
        break;
    case ChatIcon::Eye:
    case ChatIcon::EyeOff:
        Icons::eye(p, 10, 3.2);
        if (icon == ChatIcon::EyeOff)
            p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    }
}

QIcon chatIcon(ChatIcon icon, const QColor& color, int size)
{
    // Falls back to 1 when there is no application object, and does not go below 1.
    const qreal ratio = qMax<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
    // Rows are built often while the list scrolls: the same few icons are drawn once.
    static QHash<QString, QIcon> cache;
    // Whatever changes the picture is part of the key, so a new pixel ratio draws a new icon.
    // Refresh (value 2) in opaque black at size 18 and ratio 2 gives "2/4278190080/18/2".
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(icon)).arg(color.rgba()).arg(size).arg(ratio);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Bounds the cache by dropping it whole: the 513th entry still goes in, and the next miss
    // empties it first. Icons handed out earlier stay valid, since QIcon shares its data by
    // reference count.
    if (cache.size() > 512)
        cache.clear();
    const QIcon made(Icons::render(size, ratio, [&](QPainter& p, const QRectF& box) { paintChatIcon(p, icon, box, color); }));
    cache.insert(key, made);
    return made;
}
