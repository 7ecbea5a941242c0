/*
 * Paints the composer's button icons as vector shapes. Each icon function passes a lambda to one
 * shared helper, which prepares a transparent canvas, runs the lambda and wraps the result in a
 * QIcon. The lambdas work on a 24 by 24 grid whatever the screen's pixel ratio. Colours are baked
 * in, so a changed colour needs a new icon.
 */
#include "widgets/composer/composer_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {
QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    // At a ratio of 2 the pixmap holds 48 by 48 pixels while the painter still works in 0 to 24;
    // without an application the ratio falls back to 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(24, 24) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pixmap);
}
}  // namespace

namespace ComposerIcons {

QIcon plus(const QColor& color)
{
    return drawn([&](QPainter& p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

QIcon microphone(const QColor& color, bool filled)
{
    return drawn([&](QPainter& p) {
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // The cup is an open curve, and the brush of a filled capsule would fill it too.
        p.setBrush(Qt::NoBrush);
        QPainterPath cup;
        cup.moveTo(6, 11);
        cup.cubicTo(6, 19, 18, 19, 18, 11);
        p.drawPath(cup);
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
    });
}

QIcon arrowUp(const QColor& color, const QColor& disc)
{
    return drawn([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(1, 1, 22, 22));
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(12, 17), QPointF(12, 7));
        p.drawPolyline(QPolygonF({QPointF(7.5, 11), QPointF(12, 6.5), QPointF(16.5, 11)}));
    });
}

QIcon stop(const QColor& color, const QColor& disc)
{
    return drawn([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(1, 1, 22, 22));
        p.setBrush(color);
        p.drawRoundedRect(QRectF(8, 8, 8, 8), 1.5, 1.5);
    });
}

}  // namespace ComposerIcons
