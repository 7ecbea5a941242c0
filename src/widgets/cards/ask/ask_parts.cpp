#include "widgets/cards/ask/ask_parts.h"

#include "widgets/theme/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWindow>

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
    l->setTextFormat(Qt::PlainText);
    l->setPixmap(chatIcon(icon, color, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

QLabel* questionIcon(const QColor& color, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    QFont f = p.font();
    f.setPixelSize(int(size * 0.62));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    p.end();
    l->setPixmap(pm);
    l->setFixedSize(size, size);
    return l;
}

ContentSwap::ContentSwap(QWidget*& slot, QWidget* owner, QBoxLayout* into) : m_slot(slot), m_owner(owner), m_into(into)
{
    if (m_slot) {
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
}

}  // namespace AskCards
