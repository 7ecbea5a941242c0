/*
 * Draws a filled circle with a short text centred in it, at a fixed size, taking its colours from
 * the theme at each paint.
 */
#include "widgets/common/number_disc.h"

#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QPainter>

NumberDisc::NumberDisc(const QString& text, int size, QWidget* parent) : QWidget(parent), m_text(text), m_size(size)
{
    setFixedSize(size, size);
    // Nothing caches the colours, so a repaint is all a theme change needs.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void NumberDisc::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.softAccent);
    p.drawEllipse(QRectF(rect()));
    p.setPen(t.accent);
    p.setFont(Tone::font(m_size * 0.5, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
