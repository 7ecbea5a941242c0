#pragma once
// Long lists inside a card, drawn lazily. A card may carry a hundred thousand rows; building a
// widget for each takes seconds and hundreds of megabytes. Up to a few dozen rows a card lays
// them all out as usual; past that the rows live in a box of bounded height that scrolls on its
// own and builds only the rows in view (plus a margin), measuring each as it comes and
// estimating the rest. A box is a Tab stop of its own only while it has something to scroll.

#include "models/shared_object.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

// Builds row `index` as a child of `parent`.
using RowFactory = std::function<QWidget*(int index, QWidget* parent)>;

class LazyRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The box grows with its rows up to this height, then scrolls.
    static constexpr int kMaxHeight = 480;

    LazyRows(int count, RowFactory make, QWidget* parent = nullptr);
    // For rows whose number depends on the width (a grid in rows of two or three): asked again
    // whenever the width changes; a new number starts the list afresh.
    void setCountForWidth(std::function<int(int width)> countFor);
    void setFactory(RowFactory make);
    // Starts the list afresh with `count` rows (a list that grew by one at its end).
    void setCount(int count);
    // Has a screen reader read the box as a list named `name` (else it is named by its count);
    // the rows the factory makes say themselves that they are its items.
    void setListName(const QString& name);

    int count() const { return m_count; }
    // Rows that exist as widgets now, by index (tests and benchmarks read them).
    QList<int> builtRows() const;
    QWidget* row(int index) const { return m_built.value(index); }
    // Brings a row into view (building it).
    void scrollToRow(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void reset(int count);
    // Builds, measures and places the rows in view; drops those far out of it.
    void arrange();
    int rowHeight(int index) const;
    void measure(int index, QWidget* w);
    void recomputeTops() const;
    int indexAt(int y) const;
    int totalHeight() const;

    int m_count = 0;
    QString m_listName;
    RowFactory m_make;
    std::function<int(int)> m_countFor;
    int m_width = -1;
    std::vector<int> m_heights;  // measured height of each row at m_width; 0 while unmeasured
    qint64 m_measuredSum = 0;
    int m_measuredCount = 0;
    mutable std::vector<qint64> m_tops;  // top of each row, and the total at the end
    mutable bool m_topsDirty = true;
    QHash<int, QWidget*> m_built;
    bool m_arranging = false;
};

// A sideways strip of tiles of one fixed size (product cards), building only those in view.
class LazyStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    LazyStrip(int count, QSize tile, int spacing, RowFactory make, QWidget* parent = nullptr);
    int count() const { return m_count; }
    QList<int> builtTiles() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void arrange();

    int m_count;
    QSize m_tile;
    int m_spacing;
    RowFactory m_make;
    QHash<int, QWidget*> m_built;
};

// Up to this many rows a card lays out all of them; more go into a LazyRows box.
constexpr int kEagerRows = 50;

// The list a card's rows are built from. A LazyRows box builds rows long after the card was
// made, when the payload it came from may be gone or replaced. A card's own payload is shared,
// so the rows keep it alive (`items` lies inside `owner`, or is static); a list that is not part
// of one is copied for them. Few rows are built at once and read the list itself.
std::shared_ptr<const boost::json::array> rowSource(const SharedObject& owner, const boost::json::array& items);
std::shared_ptr<const boost::json::object> rowSource(const SharedObject& payload);
std::shared_ptr<const boost::json::array> rowSource(const boost::json::array& items);

// Adds one row per item to a card's body: every row at once when there are few, else a
// LazyRows box. Gives the LazyRows when one was made.
LazyRows* addRows(QVBoxLayout* body, QWidget* parent, int count, const RowFactory& make);
