#pragma once
// The dashboard grid: one, two or three columns by width, a fixed column span per section kind,
// and the packing of cells into full rows (cells keep their order; a cell that does not fit starts
// the next row and the row before it is widened at its last cell). DashGrid is the widget that
// lays cells out that way and repacks only when the column count changes.
//
// The density flag tells every view inside a grid whether the grid shows more than one column, so
// sections draw themselves more compactly side by side. A view reads it with DashDensity::of(this)
// and re-reads it when it receives DashDensity::changedEvent() (sent to every view below a scope
// whose flag changed) or is moved under another parent.
//
// Usage:
//   auto* grid = new DashGrid;
//   for (const auto& section : sections) grid->addCell(section.kind, makeSectionView(section));
//   // in a view: bool dense = DashDensity::of(this);

#include <QEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

// 3 from 1100 logical pixels, 2 from 720, else 1 (also for NaN).
int dashColumns(double width);
// The columns a kind takes before clamping; 1 for a kind the table does not know.
int dashSpan(QStringView kind);

struct GridCell {
    int index = 0;  // position of the cell in the list of kinds
    int span = 1;   // columns taken, at least 1
    bool operator==(const GridCell&) const = default;
    // "GridCell(2, 1)"
    QString toString() const;
};
using GridRow = std::vector<GridCell>;

// The rows of the cells, each exactly `columns` wide (a count below 1 counts as 1).
std::vector<GridRow> packRows(const QStringList& kinds, int columns);

namespace DashDensity {
// The flag of the nearest scope above (or at) `view`; false outside any grid.
bool of(const QWidget* view);
// Makes `scope` a density scope with this flag; when the value differs from the one it held,
// every widget below it receives changedEvent() (no event when the value is unchanged).
void set(QWidget* scope, bool dense);
// Whether views must be told when `oldDense` is replaced by `newDense`.
bool updateShouldNotify(bool oldDense, bool newDense);
// Sends changedEvent() to `view` and every widget below it. A view may rebuild its children when
// told: widgets deleted meanwhile are skipped.
void notify(QWidget* view);
QEvent::Type changedEvent();
}  // namespace DashDensity

class QGridLayout;

// Cells packed into rows by the width the grid has; the density scope of its cells.
class DashGrid : public QWidget {
    Q_OBJECT
public:
    explicit DashGrid(QWidget* parent = nullptr);
    // Appends a cell; the grid takes the widget.
    void addCell(const QString& kind, QWidget* cell);
    // Removes and deletes every cell.
    void clear();
    int columns() const { return m_columns; }
    const std::vector<GridRow>& rows() const { return m_rows; }
    QWidget* cell(int index) const { return m_cells.at(std::size_t(index)).widget; }
    int cellCount() const { return int(m_cells.size()); }
    void setSpacing(int spacing);
    // The column count for a width, kept apart so that tests and the page can widen the body.
    static constexpr double maxBodyWidth = 1440;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void columnsChanged(int columns);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell {
        QString kind;
        QWidget* widget;
    };
    void relayout(int columns);

    std::vector<Cell> m_cells;
    std::vector<GridRow> m_rows;
    QGridLayout* m_layout = nullptr;
    int m_columns = 0;
    int m_spacing = 16;
};
