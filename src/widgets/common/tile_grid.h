#pragma once
// Equal-width tiles in rows: the number of columns follows the width the grid is given, each
// tile is (width − gaps) / columns wide, and each row is as high as its tallest tile (tiles that
// trade height for width get the height of that width).
//
// Usage:
//   auto* grid = new TileGrid(parent, [](int width) { return width >= 640 ? 3 : 1; }, 10, 10);
//   grid->addWidget(card);

#include <QLayout>
#include <QList>

#include <functional>

class TileGrid : public QLayout {
public:
    TileGrid(QWidget* parent, std::function<int(int width)> columns, int hGap, int vGap);
    ~TileGrid() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    int columnsFor(int width) const;
    // The width of one tile when the grid is `width` wide.
    qreal tileWidth(int width) const;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    std::function<int(int)> m_columns;
    int m_h;
    int m_v;
};
