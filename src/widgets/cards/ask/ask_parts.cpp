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

ContentSwap::ContentSwap(QWidget*& slot, QWidget* owner, QBoxLayout* into)
    : m_slot(slot), m_old(slot), m_owner(owner), m_into(into)
{
    if (QWidget* focused = QApplication::focusWidget(); m_old && focused && m_old->isAncestorOf(focused)) {
        m_hadKeyboard = true;
        m_focusedName = focused->objectName();
    }
    m_slot = new QWidget;
}

ContentSwap::~ContentSwap()
{
    m_slot->setParent(m_owner);
    m_into->addWidget(m_slot);
    m_slot->show();
    // The keyboard moves to the new content before the old goes: the old content, hidden with the
    // keyboard in it, would pass it on to the next card, and a screen reader would hear that, and
    // the controls going, on the way.
    if (m_hadKeyboard) {
        QWidget* same = nullptr;
        if (!m_focusedName.isEmpty())
            for (QWidget* w : m_slot->findChildren<QWidget*>(m_focusedName))
                if (!same && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                    same = w;
        if (same)
            same->setFocus(Qt::OtherFocusReason);
        else
            FocusHome::restore(m_owner);
    }
    if (m_old) {
        if (QWidget* focused = QApplication::focusWidget(); focused && m_old->isAncestorOf(focused))
            focused->clearFocus();
        m_into->removeWidget(m_old);
        m_old->hide();
        m_old->deleteLater();
    }
}

}  // namespace AskCards
