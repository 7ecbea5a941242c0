/*
 * Breaks the layout's items into rows and works out the height those rows need. Placement and
 * measuring share one routine: setGeometry runs arrange to move the items, while heightForWidth
 * runs it without moving anything, so the height promised to the parent comes from the same line
 * breaking. The layout owns its items and deletes them at its end.
 */
#include "widgets/chat/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing, Qt::Alignment rowAlignment)
    : QLayout(parent), m_h(hSpacing), m_v(vSpacing), m_rowAlign(rowAlignment)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // Items can wrap, so the smallest size is that of the largest single item, not of a row.
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    struct Line {
        QList<QLayoutItem*> items;
        int width = 0, height = 0;
    };
    // Lines are collected before anything is placed, because a right-aligned row needs its full
    // width to find its first x.
    QList<Line> lines;
    Line current;
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        const int w = qMin(hint.width(), rect.width());
        const int next = current.items.isEmpty() ? w : current.width + m_h + w;
        // With width 100 and spacing 8, items of 40, 40 and 30 break after the second: 88 fits,
        // 126 does not.
        if (!current.items.isEmpty() && next > rect.width()) {
            lines.append(current);
            current = Line();
        }
        current.width = current.items.isEmpty() ? w : current.width + m_h + w;
        current.height = qMax(current.height, hint.height());
        current.items.append(item);
    }
    if (!current.items.isEmpty())
        lines.append(current);
    int y = rect.y();
    for (int i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        int x = rect.x();
        // QRect::right() is x + width - 1, hence the + 1.
        if (m_rowAlign & Qt::AlignRight)
            x = rect.right() + 1 - line.width;
        if (apply) {
            for (QLayoutItem* item : line.items) {
                const QSize hint = item->sizeHint();
                const int w = qMin(hint.width(), rect.width());
                item->setGeometry(QRect(x, y, w, hint.height()));
                x += w + m_h;
            }
        }
        y += line.height + (i + 1 < lines.size() ? m_v : 0);
    }
    return y - rect.y();
}
