/*
 * Paints a rounded track over the full width and, on top, a fill whose width is the stored
 * fraction of it. The setters store a value and ask for a repaint, as does a theme change.
 */
#include "widgets/common/fill_bar.h"

#include "widgets/theme/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

FillBar::FillBar(int height, qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void FillBar::setFraction(double fraction)
{
    // NaN or an infinity, as from a division by zero, shows an empty bar.
    m_fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    update();
}

void FillBar::setFillRole(ColorRole role)
{
    m_fill = role;
    update();
}

QSize FillBar::sizeHint() const
{
    return {200, height()};
}

void FillBar::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Half the height is the limit: radius 4 on a bar 6 high becomes 3.
    const qreal radius = std::min(m_radius, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondSurface);
    p.drawRoundedRect(r, radius, radius);
    const qreal w = r.width() * m_fraction;
    if (w > 0) {
        p.setBrush(t.*m_fill);
        p.drawRoundedRect(QRectF(r.left(), r.top(), w, r.height()), radius, radius);
    }
}
