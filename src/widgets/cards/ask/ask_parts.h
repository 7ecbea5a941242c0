#pragma once
// Small builders shared by the cards that ask: buttons in the card style and icon labels.

#include "widgets/chat/chat_icons.h"

#include <QPushButton>
#include <optional>

class QLabel;

namespace AskCards {

// A filled (accent) or outlined button, optionally with a painted icon.
QPushButton* askButton(const QString& text, bool filled, QWidget* parent, std::optional<ChatIcon> icon = std::nullopt,
                       const QColor& iconColor = {});
// A fixed-size label showing one painted icon.
QLabel* iconLabel(ChatIcon icon, const QColor& color, int size, QWidget* parent);

// A question mark in a circle outline.
QLabel* questionIcon(const QColor& color, int size, QWidget* parent);

}  // namespace AskCards
