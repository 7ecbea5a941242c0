/*
 * Paints a fixed-size square tile with a glyph in the middle, reading the theme's colours at each
 * paint.
 */
#include "widgets/common/icon_tile.h"

#include "widgets/theme/theme.h"

#include <QPainter>

IconTile::IconTile(Icon icon, std::optional<QColor> fill, int size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_fill(fill), m_size(size)
{
    setFixedSize(size, size);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void IconTile::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side centres the 1-pixel border on whole pixels, which keeps it
    // sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_size / 4.0;
    p.setPen(QPen(t.border, 1));
    p.setBrush(m_fill.value_or(t.secondSurface));
    p.drawRoundedRect(box, radius, radius);
    // At size 40 the glyph is 20 wide and spans 10 to 30.
    const qreal glyph = m_size / 2.0;
    const QRectF glyphBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
    Icons::paint(p, m_icon, glyphBox, m_fill ? QColor(Qt::white) : t.text);
}
