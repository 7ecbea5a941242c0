#include "widgets/chat/chat_style.h"
#include "widgets/common/plain_text.h"

#include <QApplication>

QFont pixelSized(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

QLabel* chatLabel(const QString& text, qreal pixelSize, const QColor& color, QWidget* parent, QFont::Weight weight,
                  bool wrap)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(shownText(text));
    l->setWordWrap(wrap);
    l->setFont(pixelSized(pixelSize, weight));
    setLabelColor(l, color);
    return l;
}

void showNewChildren(QWidget* parent)
{
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isWindow())
            w->show();
}

QToolButton* iconButton(ChatIcon icon, const QColor& color, int iconSize, const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(chatIcon(icon, color, iconSize));
    b->setIconSize(QSize(iconSize, iconSize));
    setPlainToolTip(b, tooltip);
    // An icon alone says nothing to a screen reader: the tooltip is its name too.
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(iconSize + 14, iconSize + 14);
    return b;
}
