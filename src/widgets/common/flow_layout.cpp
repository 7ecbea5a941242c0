/*
 * Groups items into lines by measuring them first, and moves them only when a geometry is being
 * applied. Height queries and real placement run through the same arrange(), so the height
 * promised for a width matches the one laid out. Item widths come from a search over
 * heightForWidth, kept in a cache until the layout is invalidated. FlowBox passes height-for-width
 * questions on to the layout it holds.
 */
#include "widgets/common/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing, Qt::Alignment rowAlignment)
    : QLayout(parent), m_h(hSpacing), m_v(vSpacing), m_rowAlign(rowAlignment)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The list belongs to this class, so the items have to be freed here; their widgets are left
    // to their parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    // Qt and callers empty a layout by taking items until null comes back, so an index out of
    // range has to give null. The caller owns what it gets.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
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
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setFillLine(bool fill)
{
    m_fillLine = fill;
    invalidate();
}

void FlowLayout::invalidate()
{
    // The widths were worked out from the items' old contents, and the keys are bare pointers that
    // a later item could reuse.
    m_widths.clear();
    QLayout::invalidate();
}

int FlowLayout::itemWidth(QLayoutItem* item, int room) const
{
    const int preferred = std::min(item->sizeHint().width(), room);
    if (!item->hasHeightForWidth() || room <= 0)
        return preferred;
    // One result is kept per item, so it counts only for the same room.
    if (const auto it = m_widths.constFind(item); it != m_widths.cend() && it->first == room)
        return it->second;
    int width = preferred;
    const int atRoom = item->heightForWidth(room);
    if (item->heightForWidth(preferred) > atRoom) {
        // Being taller at the full room than at an unlimited width means the text wraps on any
        // line here.
        if (atRoom > item->heightForWidth(QWIDGETSIZE_MAX)) {
            width = room;  // it wraps on any line: it takes the whole of one
        } else {
            // It fits on the line unwrapped: as narrow as it can be and still take no more lines.
            int narrow = preferred, wide = room;
            // `wide` always gives the low height and `narrow` a taller one. With preferred 100,
            // room 400 and text that needs 250, the range goes 100–250, 175–250 and so on to
            // 249–250, and the width is 250.
            while (wide - narrow > 1) {
                const int mid = (narrow + wide) / 2;
                (item->heightForWidth(mid) <= atRoom ? wide : narrow) = mid;
            }
            width = wide;
        }
    }
    m_widths.insert(item, {room, width});
    return width;
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    struct Placed {
        QLayoutItem* item;
        int width, height;
    };
    struct Line {
        QList<Placed> items;
        int width = 0, height = 0;
    };
    QList<Line> lines;
    Line current;
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const int w = itemWidth(item, rect.width());
        const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        const int next = current.items.isEmpty() ? w : current.width + m_h + w;
        // With room 200 and gap 8, items of 90 reach 90, then 188; the third would reach 286, so
        // it starts a new line.
        if (!current.items.isEmpty() && next > rect.width()) {
            lines.append(current);
            current = Line();
        }
        current.width = current.items.isEmpty() ? w : current.width + m_h + w;
        current.height = qMax(current.height, h);
        current.items.append({item, w, h});
    }
    if (!current.items.isEmpty())
        lines.append(current);
    int y = rect.y();
    for (int i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        int x = rect.x();
        // QRect::right() is the last pixel inside, hence the 1 added. Other alignments leave the
        // line at the left.
        if (m_rowAlign & Qt::AlignRight)
            x = rect.right() + 1 - line.width;
        else if (m_rowAlign & Qt::AlignHCenter)
            x = rect.x() + (rect.width() - line.width) / 2;
        if (apply) {
            for (const Placed& placed : line.items) {
                // Centred on the line: a "/" between buttons sits on their text line, not above it.
                const QRect place = m_fillLine
                                        ? QRect(x, y, placed.width, line.height)
                                        : QRect(x, y + (line.height - placed.height) / 2, placed.width, placed.height);
                placed.item->setGeometry(place);
                x += placed.width + m_h;
            }
        }
        // The gap stands only between lines: heights 20 and 30 with gap 6 give 56, and no lines
        // give 0.
        y += line.height + (i + 1 < lines.size() ? m_v : 0);
    }
    return y - rect.y();
}

// ---- FlowBox ------------------------------------------------------------------------------------

FlowBox::FlowBox(int hSpacing, int vSpacing, QWidget* parent) : QWidget(parent)
{
    m_flow = new FlowLayout(this, hSpacing, vSpacing);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void FlowBox::add(QWidget* widget)
{
    m_flow->addWidget(widget);
}

int FlowBox::heightForWidth(int width) const
{
    return m_flow->heightForWidth(width);
}

QSize FlowBox::sizeHint() const
{
    int w = 0;
    for (int i = 0; i < m_flow->count(); ++i) {
        QWidget* item = m_flow->itemAt(i)->widget();
        if (item && !item->isHidden())
            w += item->sizeHint().width() + m_flow->horizontalGap();
    }
    // A reading width at most: the box wraps rather than asking for a wide window.
    w = std::clamp(w, 0, 560);
    // The width asked about stays positive, since itemWidth skips its search without room.
    return {w, heightForWidth(std::max(w, 1))};
}
