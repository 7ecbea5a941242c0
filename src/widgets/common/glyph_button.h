#pragma once
// A push button in one of the theme's tones with a glyph of the icon set before its label; the
// glyph takes the colour of the label and follows the theme. Its accessible name is the label.
//
// Usage:
//   auto* write = new GlyphButton(Icon::EditNote, QStringLiteral("Write it"), ButtonTone::Text);
//   connect(write, &QPushButton::clicked, ...);

#include "widgets/common/icons.h"
#include "widgets/theme/lumaq_style.h"

#include <QPushButton>

class GlyphButton : public QPushButton {
    Q_OBJECT
public:
    GlyphButton(Icon icon, const QString& label, ButtonTone tone = ButtonTone::Outlined, QWidget* parent = nullptr);
    Icon glyph() const { return m_icon; }

private:
    void refresh();
    Icon m_icon;
};
