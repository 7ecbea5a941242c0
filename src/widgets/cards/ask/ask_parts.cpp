#include "widgets/cards/ask/ask_parts.h"

#include "widgets/common/focus_home.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWindow>

namespace AskCards {

QPushButton* askButton(const QString& text, bool filled, QWidget* parent, std::optional<Icon> icon,
                       const QColor& iconColor)
{
    const auto& t = tokens();
    auto* b = new QPushButton(literalAmpersands(text), parent);
    b->setCursor(Qt::PointingHandCursor);
    setButtonTone(b, filled ? ButtonTone::Primary : ButtonTone::Outlined);
    if (icon) {
        const QColor onAccent = b->palette().color(QPalette::Active, QPalette::HighlightedText);
        b->setIcon(Icons::icon(*icon, iconColor.isValid() ? iconColor : (filled ? onAccent : t.text), 16));
    }
    return b;
}

ContentSwap::ContentSwap(QWidget*& slot, QWidget* owner, QBoxLayout* into) : m_slot(slot), m_owner(owner), m_into(into)
{
    if (m_slot) {
        if (QWidget* focused = QApplication::focusWidget(); focused && m_slot->isAncestorOf(focused)) {
            m_hadKeyboard = true;
            m_focusedName = focused->objectName();
            // Hidden with the keyboard, it would pass the keyboard on to the next card.
            focused->clearFocus();
        }
        m_slot->hide();
        m_slot->deleteLater();
    }
    m_slot = new QWidget;
}

ContentSwap::~ContentSwap()
{
    m_slot->setParent(m_owner);
    m_into->addWidget(m_slot);
    m_slot->show();
    if (!m_hadKeyboard)
        return;
    if (!m_focusedName.isEmpty())
        for (QWidget* w : m_slot->findChildren<QWidget*>(m_focusedName))
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
    FocusHome::restore(m_owner);
}

}  // namespace AskCards
