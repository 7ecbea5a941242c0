#include "widgets/common/icons.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace Icons {

Grid::Grid(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, Fit fit) : m_painter(painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fit == Fit::Stretched) {
        painter.translate(box.topLeft());
        painter.scale(box.width() / 24.0, box.height() / 24.0);
    } else {
        const qreal k = std::min(box.width(), box.height()) / 24.0;
        painter.translate(box.center().x() - 12 * k, box.center().y() - 12 * k);
        painter.scale(k, k);
    }
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

Grid::~Grid()
{
    m_painter.restore();
}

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

void dot(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void chevron(QPainter& painter, Direction direction, qreal reach)
{
    switch (direction) {
    case Direction::Up:
        painter.drawPolyline(QPolygonF{{12 - reach, 9 + reach}, {12, 9}, {12 + reach, 9 + reach}});
        break;
    case Direction::Down:
        painter.drawPolyline(QPolygonF{{12 - reach, 15 - reach}, {12, 15}, {12 + reach, 15 - reach}});
        break;
    case Direction::Right:
        painter.drawPolyline(QPolygonF{{15 - reach, 12 - reach}, {15, 12}, {15 - reach, 12 + reach}});
        break;
    }
}

void eye(QPainter& painter, qreal halfWidth, qreal pupil)
{
    QPainterPath lid;
    lid.moveTo(12 - halfWidth, 12);
    lid.quadTo(12, 2, 12 + halfWidth, 12);
    lid.quadTo(12, 22, 12 - halfWidth, 12);
    painter.drawPath(lid);
    painter.drawEllipse(QPointF(12, 12), pupil, pupil);
}

QPixmap render(int size, qreal ratio, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size));
    painter.end();
    return pixmap;
}

}  // namespace Icons
