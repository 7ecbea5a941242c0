/*
 * Builds the fonts, labels and icon buttons that the conversation's views share.
 */
#include "widgets/chat/chat_style.h"

#include "widgets/common/controls.h"
#include "widgets/common/labels.h"

#include <QApplication>

QFont pixelSized(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // Qt refuses pixel sizes of zero or less, hence the floor of 1; 13.5 rounds to 14.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

QLabel* chatLabel(const QString& text, qreal pixelSize, ColorRole role, QWidget* parent, QFont::Weight weight,
                  bool wrap)
{
    auto* l = new ToneLabel(text, role, pixelSize, weight, parent);
    l->setWordWrap(wrap);
    return l;
}

void showNewChildren(QWidget* parent)
{
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isWindow())
            w->show();
}

QToolButton* iconButton(Icon icon, ColorRole role, int iconSize, const QString& tooltip, QWidget* parent)
{
    auto* b = new IconButton(icon, tooltip, role, iconSize, parent);
    // Adds 7 pixels on each side: an icon of 18 gives a button of 32.
    b->setFixedSize(iconSize + 14, iconSize + 14);
    return b;
}
