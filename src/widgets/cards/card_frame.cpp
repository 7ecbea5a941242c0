/*
 * Builds the bordered box around a card: a header with icon, title and room for extra widgets,
 * above a body that the caller fills. Both constructors end in setTitle(), which also decides
 * whether the header shows.
 */
#include "widgets/cards/card_frame.h"

#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CardFrame::CardFrame(QWidget* parent) : CardFrame(QString(), QString(), parent) {}

CardFrame::CardFrame(const QString& title, const QString& icon, QWidget* parent) : QFrame(parent)
{
    auto* outer = new QVBoxLayout(this);
    // 14 of space inside on every side; the title row stands 10 above the body.
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(10);
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    m_icon = new QLabel(m_header);
    m_icon->setTextFormat(Qt::PlainText);
    m_title = new QLabel(m_header);
    // Markup inside a title is shown as typed and not interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setPixelSize(15);
    bold.setWeight(QFont::DemiBold);
    m_title->setFont(bold);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(4);
    header->addLayout(m_trailing);
    outer->addWidget(m_header);
    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    outer->addLayout(m_body);
    // Comes last, since it uses the icon, title and header made above.
    setTitle(title, icon);
}

void CardFrame::setTitle(const QString& title, const QString& icon)
{
    m_title->setText(shownText(title));
    m_icon->setText(icon);
    m_icon->setVisible(!icon.isEmpty());
    // A hidden header takes no room, so the body moves up to the top margin. Widgets in
    // headerTrailing() are part of the header and hide with it.
    m_header->setVisible(!title.isEmpty() || !icon.isEmpty());
}

// QFrame's own painting is not called, so a frame style set on the card would not show.
void CardFrame::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::cardRadius,
                      ThemeMetrics::cardRadius);
}
