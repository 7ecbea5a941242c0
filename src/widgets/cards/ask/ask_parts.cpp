#include "widgets/cards/ask/ask_parts.h"

#include "widgets/theme/theme.h"

#include <QLabel>

namespace AskCards {

QPushButton* askButton(const QString& text, bool filled, QWidget* parent, std::optional<ChatIcon> icon,
                       const QColor& iconColor)
{
    const auto& t = tokens();
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    if (icon)
        b->setIcon(chatIcon(*icon, iconColor.isValid() ? iconColor : (filled ? QColor(Qt::white) : t.text), 16));
    const QString style =
        filled ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:6px 14px;}"
                                "QPushButton:disabled{background:%2;}")
                     .arg(t.accent.name(), t.border.name())
               : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:8px;"
                                "padding:5px 13px;}")
                     .arg(t.text.name(), t.border.name());
    b->setStyleSheet(style);
    return b;
}

QLabel* iconLabel(ChatIcon icon, const QColor& color, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(chatIcon(icon, color, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

}  // namespace AskCards
