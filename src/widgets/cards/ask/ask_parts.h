#pragma once
// Small builders shared by the cards that ask: buttons in the card style and the swap of a
// card's content.

#include "widgets/common/icons.h"

#include <QPushButton>
#include <optional>

class QLabel;
class QBoxLayout;

namespace AskCards {

// A filled (accent) or outlined button of the application style, optionally with an icon.
QPushButton* askButton(const QString& text, bool filled, QWidget* parent, std::optional<Icon> icon = std::nullopt,
                       const QColor& iconColor = {});

// Replaces a card's content in one step: the old content is hidden and let go at once, the new
// one is built off screen and put in place (and shown) when the swap ends. The keyboard stays
// where it was: on the control of the same object name in the new content (a date just picked,
// an answer sent again), else, when the card has no such control left (it is answered, or busy
// sending), in the composer, never on another card.
class ContentSwap {
public:
    ContentSwap(QWidget*& slot, QWidget* owner, QBoxLayout* into);
    ~ContentSwap();
    ContentSwap(const ContentSwap&) = delete;
    ContentSwap& operator=(const ContentSwap&) = delete;

private:
    QWidget*& m_slot;
    QWidget* m_old;
    QWidget* m_owner;
    QBoxLayout* m_into;
    bool m_hadKeyboard = false;
    QString m_focusedName;
};

}  // namespace AskCards
