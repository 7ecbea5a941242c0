#pragma once
// Small builders shared by the cards that ask: buttons in the card style and icon labels.

#include "widgets/chat/chat_icons.h"

#include <QPushButton>
#include <optional>

class QLabel;
class QBoxLayout;

namespace AskCards {

// A filled (accent) or outlined button, optionally with a painted icon.
QPushButton* askButton(const QString& text, bool filled, QWidget* parent, std::optional<ChatIcon> icon = std::nullopt,
                       const QColor& iconColor = {});
// A fixed-size label showing one painted icon.
QLabel* iconLabel(ChatIcon icon, const QColor& color, int size, QWidget* parent);

// A question mark in a circle outline.
QLabel* questionIcon(const QColor& color, int size, QWidget* parent);

// Replaces a card's content in one step: the old content is hidden and let go at once, the new
// one is built off screen and put in place (and shown) when the swap ends.
class ContentSwap {
public:
    ContentSwap(QWidget*& slot, QWidget* owner, QBoxLayout* into);
    ~ContentSwap();
    ContentSwap(const ContentSwap&) = delete;
    ContentSwap& operator=(const ContentSwap&) = delete;

private:
    QWidget*& m_slot;
    QWidget* m_owner;
    QBoxLayout* m_into;
};

}  // namespace AskCards
