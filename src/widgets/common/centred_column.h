#pragma once
// A column at most a given width, standing in the middle of the width it is given with at least a
// side margin on either hand: the empty states' texts and chips, a form in the middle of a page.
// Lay the content out in column(); the height asked for is the height the content needs at the
// width it is really shown at.
//
// Why not `layout->addWidget(box, 0, Qt::AlignHCenter)`: a widget added with an alignment is
// measured at its cell's whole width but shown at its own, so a wrapped text inside it gets the
// height of fewer lines than it shows and is cut.
//
// Usage:
//   auto* centred = new CentredColumn(520);
//   centred->column()->setSpacing(10);
//   centred->column()->addWidget(title);
//   centred->column()->addWidget(hint);      // a word-wrapped label
//   pageLayout->addWidget(centred);          // no alignment: it centres itself
//   centred->setSideMargin(24);              // room kept beside it on narrow widths

#include <QWidget>

class QVBoxLayout;

class CentredColumn : public QWidget {
    Q_OBJECT
public:
    explicit CentredColumn(int maxWidth, QWidget* parent = nullptr);
    // The column's own layout (no margins, no spacing until set).
    QVBoxLayout* column() const { return m_column; }
    // The widget the column's content lives in (its geometry is the column's).
    QWidget* body() const { return m_body; }
    void setSideMargin(int side);
    int sideMargin() const;
    // The column's width when the whole is `width` wide.
    int columnWidth(int width) const;

private:
    QWidget* m_body;
    QVBoxLayout* m_column;
};
