#pragma once
// Widgets left to right, wrapped onto new lines: FlowLayout as a layout, FlowBox as a widget
// that holds one. Items that trade height for width (wrapped text) take the line's width before
// they wrap, and the height of the width they are given; each item is centred on the height of
// its line, or made as tall as its line (setFillLine: tiles of one line share their top and
// height). Each line stands at the left, the right or in the middle (rowAlignment: Qt::AlignLeft,
// Qt::AlignRight, Qt::AlignHCenter).
//
// Usage:
//   auto* chips = new FlowBox(8, 8);            chips->add(new Chip(text));
//   auto* flow = new FlowLayout(widget, 8, 6);  flow->addWidget(button);

#include <QHash>
#include <QLayout>
#include <QList>
#include <QWidget>

class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int hSpacing, int vSpacing, Qt::Alignment rowAlignment = Qt::AlignLeft);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    void invalidate() override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int horizontalGap() const { return m_h; }
    // Every item as tall as the tallest of its line, from the line's top.
    void setFillLine(bool fill);

private:
    int arrange(const QRect& rect, bool apply) const;
    // The width `item` takes on a line `room` wide.
    int itemWidth(QLayoutItem* item, int room) const;
    QList<QLayoutItem*> m_items;
    // The width each item took, with the line width it was worked out for.
    mutable QHash<const QLayoutItem*, std::pair<int, int>> m_widths;
    int m_h, m_v;
    Qt::Alignment m_rowAlign;
    bool m_fillLine = false;
};

class FlowBox : public QWidget {
    Q_OBJECT
public:
    FlowBox(int hSpacing, int vSpacing, QWidget* parent = nullptr);
    void add(QWidget* widget);
    FlowLayout* flow() const { return m_flow; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    FlowLayout* m_flow;
};
