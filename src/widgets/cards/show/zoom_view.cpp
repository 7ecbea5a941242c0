/*
 * Loads one picture from a URL into a graphics scene and shows it fitted to the view, or a drawn
 * icon if the image comes back null. The load callback sets the item, the scene rectangle and the
 * first fit in that order, then emits settled; wheel and resize events share m_zoom to decide the
 * scale.
 */
#include "widgets/cards/show/zoom_view.h"

#include "widgets/cards/show/show_parts.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QGraphicsPixmapItem>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ShowCards {

ZoomView::ZoomView(const QString& url, QWidget* parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setFrameShape(QFrame::NoFrame);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setBackgroundBrush(Qt::NoBrush);
    viewport()->setAutoFillBackground(false);
    // The callback checks this pointer first, so an image that arrives after the view is gone
    // touches nothing.
    QPointer<ZoomView> self(this);
    ImageLoader::instance().load(QUrl(url), this, [self](const QImage& image) {
        if (!self)
            return;
        if (image.isNull()) {
            QPixmap broken(96, 96);
            broken.fill(Qt::transparent);
            QPainter p(&broken);
            Icons::paint(p, Icon::BrokenImage, QRectF(24, 24, 48, 48), tokens().subtleText);
            p.end();
            self->m_item = self->scene()->addPixmap(broken);
            self->m_failed = true;
        } else {
            self->m_item = self->scene()->addPixmap(QPixmap::fromImage(image));
        }
        self->scene()->setSceneRect(self->m_item->boundingRect());
        self->fit();
        emit self->settled();
    });
}

void ZoomView::wheelEvent(QWheelEvent* event)
{
    const double factor = std::pow(1.0015, event->angleDelta().y());
    // Clamped before use: at zoom 19 a factor of 1.2 gives 22.8, cut to 20, so the view scales by
    // 20/19.
    const double next = std::clamp(m_zoom * factor, 0.2, 20.0);
    scale(next / m_zoom, next / m_zoom);
    m_zoom = next;
}

void ZoomView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Once the user has zoomed, a resize keeps their view instead of fitting again.
    if (m_zoom == 1.0)
        fit();
}

void ZoomView::fit()
{
    if (!m_item)
        return;
    resetTransform();
    fitInView(m_item, Qt::KeepAspectRatio);
    // Never blow a small picture up beyond its own size at first.
    if (transform().m11() > 1)
        resetTransform();
}

}  // namespace ShowCards
