/*
 * Builds a two-line tile whose labels hold the state: the getters read the value, caption and
 * colour role back from them, with no second copy kept. The tile paints its own rounded
 * background.
 */
#include "widgets/common/stat_tile.h"

#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QVBoxLayout>

StatTile::StatTile(const QString& label, const QString& value, ColorRole valueRole, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    m_value = new ToneLabel(value, valueRole, 16, QFont::Bold);
    m_label = new ToneLabel(label, &LumaqTokens::mutedText, 12);
    // The labels are created without a parent; adding them to the tile's layout makes the tile
    // their owner.
    column->addWidget(m_value, 0, Qt::AlignLeft);
    column->addWidget(m_label, 0, Qt::AlignLeft);
    setAccessibleName(label + QStringLiteral(": ") + value);
    // The background colour is read at each paint, so a theme change needs just a repaint. Without
    // a ThemeManager the tile skips this.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QString StatTile::label() const
{
    return m_label->text();
}

QString StatTile::value() const
{
    return m_value->text();
}

void StatTile::setValue(const QString& value)
{
    m_value->setText(value);
    // Screen readers get caption and value as one name, such as "contacts: 124", so it must be
    // rebuilt with each new value.
    setAccessibleName(label() + QStringLiteral(": ") + value);
}

void StatTile::setValueRole(ColorRole role)
{
    m_value->setRole(role);
}

ColorRole StatTile::valueRole() const
{
    return m_value->role();
}

void StatTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().secondSurface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}
