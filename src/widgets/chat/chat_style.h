#pragma once
// Small builders shared by the conversation's views: plain-text labels in a size and colour,
// compact icon buttons.

#include "widgets/chat/chat_icons.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QToolButton>

// A label that never interprets its text (server and user text stay plain).
QLabel* chatLabel(const QString& text, qreal pixelSize, const QColor& color, QWidget* parent,
                  QFont::Weight weight = QFont::Normal, bool wrap = true);
void setLabelColor(QLabel* label, const QColor& color);
QFont pixelSized(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// Shows the direct children that were added to a visible parent and wait for their queued show:
// a layout measured before then would leave them out.
void showNewChildren(QWidget* parent);
QToolButton* iconButton(ChatIcon icon, const QColor& color, int iconSize, const QString& tooltip, QWidget* parent);
