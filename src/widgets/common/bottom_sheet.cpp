#include "widgets/common/bottom_sheet.h"

#include "widgets/common/window_layers.h"
#include "widgets/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

BottomSheet* BottomSheet::open(QWidget* anchor, QWidget* content, qreal heightShare)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    auto* sheet = new BottomSheet(window, content, heightShare);
    sheet->show();
    sheet->raise();
    sheet->focusFirst();
    return sheet;
}

BottomSheet* BottomSheet::topmost(QWidget* anchor)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    BottomSheet* top = nullptr;
    for (auto* s : window->findChildren<BottomSheet*>(QString(), Qt::FindDirectChildrenOnly))
        if (!s->isFinished() && s->isVisible())
            top = s;  // children are kept in creation order: the last is on top
    return top;
}

BottomSheet::BottomSheet(QWidget* window, QWidget* content, qreal heightShare)
    : ModalLayer(window, content, true), m_heightShare(qBound(0.2, heightShare, 1.0))
{
    setObjectName(QStringLiteral("bottomSheet"));
    // The card is painted under the content with rounded top corners; a content that filled its
    // own rectangle would cover them.
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_StyledBackground, false);
    relayout();
    WindowLayers::setLayer(this, WindowLayers::Dialog);
}

QRect BottomSheet::restingRect() const
{
    const int w = qMin(width(), maxWidth);
    const int h = qMax(handleHeight + 40, qRound(height() * m_heightShare));
    return QRect((width() - w) / 2, height() - h, w, h);
}

QRect BottomSheet::sheetRect() const
{
    return restingRect().translated(0, m_dragOffset);
}

void BottomSheet::placeContent()
{
    const QRect sheet = sheetRect();
    content()->setGeometry(sheet.adjusted(0, handleHeight, 0, 0));
}

void BottomSheet::paintUnderContent(QPainter& p)
{
    const LumaqTokens& t = tokens();
    const QRectF sheet = QRectF(sheetRect()).adjusted(-0.5, 0, 0.5, 0);
    const qreal r = ThemeMetrics::dialogRadius;
    QPainterPath path;
    // Rounded at the top only: the sheet continues past the window's bottom edge.
    path.addRoundedRect(sheet.adjusted(0, 0, 0, r), r, r);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawPath(path);
    // The grab handle.
    p.setBrush(t.border);
    const QRectF handle(sheet.center().x() - 18, sheet.top() + 9, 36, 4);
    p.drawRoundedRect(handle, 2, 2);
}

void BottomSheet::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QRect sheet = sheetRect();
    if (sheet.contains(at)) {
        // The handle strip starts a drag; anything else on the card does nothing.
        if (at.y() < sheet.top() + handleHeight)
            m_dragStartY = at.y();
        event->accept();
        return;
    }
    ModalLayer::mousePressEvent(event);
}

void BottomSheet::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragStartY)
        return ModalLayer::mouseMoveEvent(event);
    m_dragOffset = qMax(0, event->position().toPoint().y() - *m_dragStartY);
    relayout();
    event->accept();
}

void BottomSheet::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragStartY)
        return ModalLayer::mouseReleaseEvent(event);
    m_dragStartY.reset();
    const bool away = m_dragOffset >= closeDragDistance;
    m_dragOffset = 0;
    event->accept();
    // Dragged away it closes as a click beside it does; holding typed text it settles back.
    if (away && dismiss())
        return;
    relayout();
}
