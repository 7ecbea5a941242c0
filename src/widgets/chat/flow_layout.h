/*
 * Declares a wrapping layout whose height depends on its width; items are kept in insertion order,
 * which is also their placing order.
 */
#pragma once
// A layout that places its widgets left to right and wraps them onto new lines.

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int hSpacing, int vSpacing, Qt::Alignment rowAlignment = Qt::AlignLeft);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    // value() gives null past the end, which is how QLayout iteration stops.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Returns the height of all lines at the rect's width; items are moved only when apply is
    // true.
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> m_items;
    int m_h, m_v;
    Qt::Alignment m_rowAlign;
};
