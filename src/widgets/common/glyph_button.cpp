/*
 * Builds a push button whose icon is drawn in the colour its tone calls for, and draws that icon
 * again each time the theme reports a change.
 */
#include "widgets/common/glyph_button.h"

#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

GlyphButton::GlyphButton(Icon icon, const QString& label, ButtonTone tone, QWidget* parent)
    : QPushButton(literalAmpersands(label), parent), m_icon(icon)
{
    // The tone goes in before the first refresh(), which reads it back from the button to choose
    // the glyph's colour; set later, it would leave the old colour.
    setButtonTone(this, tone);
    setAccessibleName(label);
    setIconSize(QSize(16, 16));
    refresh();
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &GlyphButton::refresh);
}

void GlyphButton::refresh()
{
    // The colour the application style gives the label in this tone.
    QColor color;
    switch (buttonTone(this)) {
    case ButtonTone::Primary: color = palette().color(QPalette::Active, QPalette::HighlightedText); break;
    case ButtonTone::Inverse: color = tokens().surface; break;
    case ButtonTone::DangerFilled: color = Qt::white; break;
    case ButtonTone::Danger: color = tokens().danger; break;
    case ButtonTone::Tonal:
    case ButtonTone::Text: color = tokens().accent; break;
    case ButtonTone::Outlined: color = tokens().text; break;
    }
    setIcon(Icons::icon(m_icon, color, 16));
}
