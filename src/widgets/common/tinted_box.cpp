/*
 * Paints the widget's whole rectangle in the theme colour that a pointer to member selects, read
 * again at each paint.
 */
#include "widgets/common/tinted_box.h"

#include "widgets/theme/theme.h"

#include <QPainter>

TintedBox::TintedBox(QColor LumaqTokens::*fill, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void TintedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().*m_fill);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
