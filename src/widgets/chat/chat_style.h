#pragma once
// Small builders shared by the conversation's views: plain-text labels in a size and a colour
// role of the theme (they follow theme changes), compact icon buttons.

#include "widgets/common/icons.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QToolButton>

// A label that never interprets its text (server and user text stay plain), in a colour role.
QLabel* chatLabel(const QString& text, qreal pixelSize, ColorRole role, QWidget* parent,
                  QFont::Weight weight = QFont::Normal, bool wrap = true);
QFont pixelSized(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// Shows the direct children that were added to a visible parent and wait for their queued show:
// a layout measured before then would leave them out.
void showNewChildren(QWidget* parent);
// A kit IconButton (widgets/common/controls.h) of a fixed size.
QToolButton* iconButton(Icon icon, ColorRole role, int iconSize, const QString& tooltip, QWidget* parent);
