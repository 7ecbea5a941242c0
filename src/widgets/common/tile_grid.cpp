/*
 * Places the items row by row, with arrange() serving both of Qt's questions: heightForWidth()
 * runs it without moving anything, to learn the height, and setGeometry() runs it again to place
 * the items. Both use the same column count and tile width, so the two passes agree. The layout
 * owns its items from addItem() until takeAt() hands one back.
 */
#include "widgets/common/tile_grid.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

TileGrid::TileGrid(QWidget* parent, std::function<int(int)> columns, int hGap, int vGap)
    : QLayout(parent), m_columns(std::move(columns)), m_h(hGap), m_v(vGap)
{
    setContentsMargins(0, 0, 0, 0);
}

TileGrid::~TileGrid()
{
    qDeleteAll(m_items);
}

void TileGrid::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* TileGrid::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int TileGrid::columnsFor(int width) const
{
    // An empty function or an answer below one gives a single column, so tileWidth() cannot divide
    // by zero.
    return std::max(1, m_columns ? m_columns(width) : 1);
}

qreal TileGrid::tileWidth(int width) const
{
    const int columns = columnsFor(width);
    return qreal(width - (columns - 1) * m_h) / columns;
}

int TileGrid::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void TileGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize TileGrid::sizeHint() const
{
    return minimumSize();
}

QSize TileGrid::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : m_items)
        width = std::max(width, item->minimumSize().width());
    return {width, 0};
}

int TileGrid::arrange(const QRect& rect, bool apply) const
{
    const int columns = columnsFor(rect.width());
    const qreal tile = tileWidth(rect.width());
    int y = rect.y();
    int rowTop = y;
    for (int start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        const int end = std::min<int>(start + columns, m_items.size());
        for (int i = start; i < end; ++i) {
            QLayoutItem* item = m_items[i];
            const int w = int(std::floor(tile));
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        for (int i = start; apply && i < end; ++i) {
            // Both edges are rounded from the exact position so that errors don't add up: at width
            // 640 with three columns and gaps of 10 the tiles span 0 to 207, 217 to 423 and 433 to
            // 640.
            const int left = rect.x() + int(std::round((i - start) * (tile + m_h)));
            const int right = rect.x() + int(std::round((i - start) * (tile + m_h) + tile));
            m_items[i]->setGeometry(QRect(left, rowTop, right - left, rowHeight));
        }
        y = rowTop + rowHeight;
        rowTop = y + m_v;
    }
    // No gap is counted below the last row, and an empty grid gives 0.
    return y - rect.y();
}
