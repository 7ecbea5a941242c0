/*
 * Keeps a body widget centred and no wider than a limit, through a private layout that holds a
 * single item. CentredColumn installs that layout on itself, puts the body in it and gives the
 * body a vertical layout for the content. Measuring and placing both go through columnWidth(),
 * which keeps the height asked for in step with the width really given; a change to one side must
 * keep to the same function.
 */
#include "widgets/common/centred_column.h"

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Places its one item in the middle of its rectangle, at most `maxWidth` wide, and measures its
// height at that same width.
class CentringLayout : public QLayout {
public:
    // The contents margins are zeroed because none of the measuring or placing below reads them;
    // room at the sides comes from m_side alone.
    CentringLayout(QWidget* parent, int maxWidth) : QLayout(parent), m_max(maxWidth) { setContentsMargins(0, 0, 0, 0); }
    ~CentringLayout() override { delete m_item; }

    void setSide(int side)
    {
        if (side == m_side)
            return;
        m_side = side;
        invalidate();
    }
    int side() const { return m_side; }
    // With a limit of 520 and a side of 24, a width of 600 gives 520, 400 gives 352, and 40 gives
    // 0 instead of -8.
    int columnWidth(int width) const { return std::max(0, std::min(m_max, width - 2 * m_side)); }

    void addItem(QLayoutItem* item) override
    {
        // One item at most: adding another deletes the former layout item, though not the widget
        // it wrapped.
        delete m_item;
        m_item = item;
        invalidate();
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem* takeAt(int index) override
    {
        if (index != 0 || !m_item)
            return nullptr;
        // Ownership passes to the caller, so m_item is cleared first and the destructor cannot
        // delete the item again.
        QLayoutItem* item = std::exchange(m_item, nullptr);
        invalidate();
        return item;
    }
    Qt::Orientations expandingDirections() const override
    {
        // Sideways it asks for spare width whatever the item wants, since that width becomes the
        // room around the column; downwards the item decides.
        return Qt::Horizontal | (m_item ? m_item->expandingDirections() & Qt::Vertical : Qt::Orientations());
    }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        if (!m_item)
            return 0;
        return m_item->hasHeightForWidth() ? m_item->heightForWidth(columnWidth(width)) : m_item->sizeHint().height();
    }
    int minimumHeightForWidth(int width) const override
    {
        if (!m_item)
            return 0;
        return m_item->hasHeightForWidth() ? m_item->minimumHeightForWidth(columnWidth(width))
                                           : m_item->minimumSize().height();
    }
    QSize sizeHint() const override
    {
        if (!m_item)
            return {2 * m_side, 0};
        // The margins are added before the height is measured because heightForWidth() takes them
        // off again: an item wishing for 700 under a limit of 520 with sides of 24 gives 568,
        // measured at 520.
        const int width = std::min(m_max, m_item->sizeHint().width()) + 2 * m_side;
        return {width, hasHeightForWidth() ? heightForWidth(width) : m_item->sizeHint().height()};
    }
    QSize minimumSize() const override
    {
        if (!m_item)
            return {2 * m_side, 0};
        const QSize inner = m_item->minimumSize();
        return {std::min(m_max, inner.width()) + 2 * m_side, inner.height()};
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item)
            return;
        const int width = columnWidth(rect.width());
        // A rectangle 600 wide with a column of 520 puts the item 40 in from the left, using the
        // full height.
        m_item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
    }

private:
    QLayoutItem* m_item = nullptr;
    int m_max;
    int m_side = 0;
};

}  // namespace

CentredColumn::CentredColumn(int maxWidth, QWidget* parent) : QWidget(parent)
{
    auto* centring = new CentringLayout(this, maxWidth);
    m_body = new QWidget(this);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    centring->addWidget(m_body);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CentredColumn::setSideMargin(int side)
{
    // The cast holds because the constructor installs a CentringLayout as this widget's layout;
    // replacing that layout would break all three forwarding methods.
    static_cast<CentringLayout*>(layout())->setSide(side);
}

int CentredColumn::sideMargin() const
{
    return static_cast<CentringLayout*>(layout())->side();
}

int CentredColumn::columnWidth(int width) const
{
    return static_cast<CentringLayout*>(layout())->columnWidth(width);
}
