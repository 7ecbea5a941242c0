/*
 * Keeps long lists cheap by creating a row or tile only when it comes near the visible part and
 * deleting it once it is out of range. In both scroll boxes, resizing and scrolling lead to
 * arrange(), which sets the bar's range, calls the factory for missing widgets and places what is
 * built. Rows have unknown heights, so their positions come from measurements, with an average
 * standing in for the rest; tiles have one fixed size, so theirs are plain arithmetic. addRows()
 * picks between direct layout and a box, and rowSource() gives factories a list that lasts as long
 * as they may read it.
 */
#include "widgets/cards/lazy_list.h"

#include "widgets/common/screen_reader.h"

#include <QEvent>
#include <QLocale>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// Rows built beyond the visible part on either side, so that a small scroll finds them ready.
constexpr int kMarginPx = 240;
// A row that has never been measured counts this high until rows have been measured.
constexpr int kFirstEstimate = 60;
// Built rows this far out of view are let go.
constexpr int kKeepPx = 1200;

// Rows and tiles are built as they scroll into view, so Tab alone never reaches those further on:
// the box is a Tab stop of its own (the arrow and Page keys scroll it, with the focus ring) while
// it has something to scroll, as any scroll area of the client, and none while all of it shows.
void tabStopWhileScrolling(QAbstractScrollArea* box, const QScrollBar* bar)
{
    const Qt::FocusPolicy was = box->focusPolicy();
    // Only the Tab bit is set or cleared, so focus by click stays as it was.
    const Qt::FocusPolicy now =
        bar->maximum() > bar->minimum() ? Qt::FocusPolicy(was | Qt::TabFocus) : Qt::FocusPolicy(was & ~Qt::TabFocus);
    if (now != was)
        box->setFocusPolicy(now);
}

}  // namespace

// ---- LazyRows -----------------------------------------------------------------------------------

LazyRows::LazyRows(int count, RowFactory make, QWidget* parent) : QAbstractScrollArea(parent), m_make(std::move(make))
{
    setObjectName(QStringLiteral("lazyRows"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there: a bar that came and went would change the width, and with it every height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Sets the count but builds nothing: the first rows appear when a resize, a scroll or a setter
    // runs arrange().
    reset(count);
}

void LazyRows::setCountForWidth(std::function<int(int)> countFor)
{
    m_countFor = std::move(countFor);
    // No real width is -1, so arrange() takes its changed-width branch, the one place where
    // m_countFor is asked.
    m_width = -1;
    arrange();
}

void LazyRows::setFactory(RowFactory make)
{
    m_make = std::move(make);
    reset(m_count);
    m_width = -1;
    arrange();
}

void LazyRows::setCount(int count)
{
    reset(count);
    // If a count function is set, arrange() asks it again and its answer replaces the count given
    // here.
    m_width = -1;
    arrange();
}

void LazyRows::reset(int count)
{
    // The rows are deleted at once, so pointers obtained from row() are dead after this.
    for (QWidget* w : std::as_const(m_built))
        delete w;
    m_built.clear();
    m_count = std::max(0, count);
    // A height of 0 marks a row as unmeasured, so after a reset every row counts at the estimate.
    m_heights.assign(size_t(m_count), 0);
    m_measuredSum = 0;
    m_measuredCount = 0;
    m_topsDirty = true;
    setAccessibleName(!m_listName.isEmpty()
                          ? m_listName
                          : QStringLiteral("List of %1 rows").arg(QLocale(QLocale::English).toString(m_count)));
    updateGeometry();
}

void LazyRows::setListName(const QString& name)
{
    // Kept in a member so that a later reset() does not put the name by count back.
    m_listName = name;
    setAccessibleName(name);
    ScreenReader::setRole(this, QAccessible::List);
}

QList<int> LazyRows::builtRows() const
{
    // QHash gives its keys in no fixed order.
    QList<int> out = m_built.keys();
    std::sort(out.begin(), out.end());
    return out;
}

int LazyRows::rowHeight(int index) const
{
    const int h = m_heights[size_t(index)];
    if (h > 0)
        return h;
    // Whole-number average of the measurements so far: after heights of 50 and 80, an unmeasured
    // row counts as 65.
    return m_measuredCount ? int(m_measuredSum / m_measuredCount) : kFirstEstimate;
}

void LazyRows::recomputeTops() const
{
    if (!m_topsDirty)
        return;
    // One entry more than there are rows, the last being the total. Heights 50, 80 and an
    // unmeasured third row (65) give 0, 50, 130, 195.
    m_tops.resize(size_t(m_count) + 1);
    qint64 y = 0;
    for (int i = 0; i < m_count; ++i) {
        m_tops[size_t(i)] = y;
        y += rowHeight(i);
    }
    m_tops[size_t(m_count)] = y;
    m_topsDirty = false;
}

int LazyRows::totalHeight() const
{
    recomputeTops();
    // The sum is kept in 64 bits and cut to half the int range, which leaves callers room to add a
    // frame or a margin.
    return int(std::min<qint64>(m_tops.back(), std::numeric_limits<int>::max() / 2));
}

int LazyRows::indexAt(int y) const
{
    recomputeTops();
    if (m_count == 0)
        return 0;
    // Finds the first top beyond y and steps back one; the total at the end is left out of the
    // search. With tops 0, 50, 130, y = 49 gives row 0 and y = 50 gives row 1. A negative y gives
    // the first row, a y past the end the last.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, qint64(y));
    return std::clamp(int(it - m_tops.begin()) - 1, 0, m_count - 1);
}

void LazyRows::measure(int index, QWidget* w)
{
    const int width = viewport()->width();
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // At least 1, because 0 would mean unmeasured and the row would be measured on every pass.
    h = std::max(h, std::max(w->minimumSizeHint().height(), 1));
    int& slot = m_heights[size_t(index)];
    if (slot == h)
        return;
    if (slot > 0) {
        m_measuredSum -= slot;
        --m_measuredCount;
    }
    slot = h;
    m_measuredSum += h;
    ++m_measuredCount;
    // A new measurement also shifts the average used for unmeasured rows, so tops can change
    // anywhere in the list.
    m_topsDirty = true;
}

int LazyRows::heightForWidth(int) const
{
    // The width asked about is ignored: heights are known for the last arranged width only. When
    // arranging at a new width changes the bounded height, arrange() calls updateGeometry() and
    // the layout asks again.
    return std::min(totalHeight(), kMaxHeight) + 2 * frameWidth();
}

QSize LazyRows::sizeHint() const
{
    return {400, heightForWidth(400)};
}

QSize LazyRows::minimumSizeHint() const
{
    return {0, std::min(totalHeight(), 120)};
}

void LazyRows::scrollToRow(int index)
{
    if (index < 0 || index >= m_count)
        return;
    recomputeTops();
    // The top may still rest on estimates. A changed value already reaches arrange() through
    // scrollContentsBy(); the call below covers a value that stayed the same.
    verticalScrollBar()->setValue(int(m_tops[size_t(index)]));
    arrange();
}

void LazyRows::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    arrange();
}

void LazyRows::scrollContentsBy(int, int)
{
    // The deltas are not needed, since arrange() places rows from the bar's value.
    arrange();
}

bool LazyRows::viewportEvent(QEvent* event)
{
    // A row that changed its size (a picture arrived, a text wrapped anew) is measured again.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyRows::arrange()
{
    // A call that arrives while rows are being built or placed returns at once; a nested run would
    // change m_built under the loops below.
    if (m_arranging)
        return;
    m_arranging = true;
    const int width = viewport()->width();
    const int shownBefore = std::min(totalHeight(), kMaxHeight);
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    recomputeTops();
    // The row at the top of the view stays where it is while rows above it are measured, and
    // when a new width makes every height an estimate again.
    int anchor = indexAt(bar->value());
    // How far the anchor row is scrolled past its top. With tops 0, 50, 130 and the bar at 70, the
    // anchor is row 1 and the offset 20; if row 0 then measures 90, the view moves to 110 and row
    // 1 does not jump.
    qint64 offset = m_count ? bar->value() - m_tops[size_t(anchor)] : 0;
    if (width != m_width) {
        m_width = width;
        if (m_countFor) {
            const int wanted = m_countFor(width);
            if (wanted != m_count)
                reset(wanted);
        }
        // Heights hold for one width only; the rows built are measured again below.
        std::fill(m_heights.begin(), m_heights.end(), 0);
        m_measuredSum = 0;
        m_measuredCount = 0;
        m_topsDirty = true;
        // The count may just have shrunk. The offset belonged to the old height, so the anchor row
        // now starts flush with the top of the view.
        anchor = std::min(anchor, std::max(0, m_count - 1));
        offset = 0;
    }
    int top = 0;
    int first = 0;
    int last = -1;
    // Measuring a row moves the rows after it and can change which ones are in view, so the range
    // is worked out again until a pass measures nothing, four times at the most. Within one pass
    // the tops stay as they were at its start.
    for (int pass = 0; pass < 4 && m_count > 0; ++pass) {
        recomputeTops();
        top = int(std::clamp<qint64>(m_tops[size_t(anchor)] + offset, 0, std::max(0, totalHeight() - view)));
        first = indexAt(top - kMarginPx);
        bool changed = false;
        int i = first;
        // With the view 480 high and top at 1000, this covers the row at 760 up to the last row
        // starting before 1720.
        for (; i < m_count && m_tops[size_t(i)] < top + view + kMarginPx; ++i) {
            QWidget* w = m_built.value(i);
            if (!w) {
                if (!m_make)
                    break;
                w = m_make(i, viewport());
                m_built.insert(i, w);
                m_heights[size_t(i)] = 0;
            }
            if (m_heights[size_t(i)] == 0) {
                measure(i, w);
                changed = true;
            }
        }
        last = i - 1;
        if (!changed)
            break;
    }
    recomputeTops();
    // The rows are placed just below, so the bar's signals would only ask for another run.
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, totalHeight() - view));
    bar->setPageStep(view);
    bar->setValue(top);
    tabStopWhileScrolling(this, bar);
    for (auto it = m_built.begin(); it != m_built.end();) {
        const int i = it.key();
        const qint64 rowTop = m_tops[size_t(i)];
        // Rows between the build margin and this limit stay built, so scrolling back a little
        // costs nothing. With top at 5000 and a view of 480, rows ending above 3800 or starting
        // below 6680 go.
        if (i >= m_count || rowTop + rowHeight(i) < top - kKeepPx || rowTop > top + view + kKeepPx) {
            delete it.value();
            it = m_built.erase(it);
            continue;
        }
        // Widgets sit in viewport coordinates, so the scroll position is subtracted from the row's
        // place in the list.
        it.value()->setGeometry(0, int(rowTop - top), width, rowHeight(i));
        if (i >= first && i <= last)
            it.value()->show();
        ++it;
    }
    m_arranging = false;
    // The parent layout is told only when the bounded height really changed; telling it on every
    // run could set off resizes without end.
    if (std::min(totalHeight(), kMaxHeight) != shownBefore)
        updateGeometry();
}

// ---- LazyStrip ----------------------------------------------------------------------------------

LazyStrip::LazyStrip(int count, QSize tile, int spacing, RowFactory make, QWidget* parent)
    : QAbstractScrollArea(parent), m_count(std::max(0, count)), m_tile(tile), m_spacing(spacing),
      m_make(std::move(make))
{
    setObjectName(QStringLiteral("lazyStrip"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(m_tile.width() / 2);
    // Room for the bar is included even while none shows, so it never covers the foot of the
    // tiles.
    setFixedHeight(m_tile.height() + horizontalScrollBar()->sizeHint().height());
    setAccessibleName(QStringLiteral("Strip of %1 items").arg(QLocale(QLocale::English).toString(m_count)));
}

QList<int> LazyStrip::builtTiles() const
{
    QList<int> out = m_built.keys();
    std::sort(out.begin(), out.end());
    return out;
}

QSize LazyStrip::sizeHint() const
{
    return {400, height()};
}

QSize LazyStrip::minimumSizeHint() const
{
    return {0, height()};
}

void LazyStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    arrange();
}

void LazyStrip::scrollContentsBy(int, int)
{
    arrange();
}

void LazyStrip::arrange()
{
    // The tile width plus the gap must be above 0, as it divides below.
    const int step = m_tile.width() + m_spacing;
    // No gap follows the last tile: 60 tiles of 180 with gaps of 10 take 60 * 190 - 10 = 11390.
    const qint64 content = m_count ? qint64(m_count) * step - m_spacing : 0;
    const int view = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    {
        // A smaller range can move the bar's value, and that signal would start arrange() again
        // inside this run.
        const QSignalBlocker block(bar);
        bar->setRange(0, int(std::clamp<qint64>(content - view, 0, std::numeric_limits<int>::max())));
        bar->setPageStep(view);
    }
    tabStopWhileScrolling(this, bar);
    // Read after setRange(), which may have pulled the value back into range.
    const int left = bar->value();
    // One spare tile on either side. With a step of 190, left at 400 and a view of 600, tiles 1 to
    // 6 are built. An empty strip gets last = -1 and builds none.
    const int first = std::max(0, left / step - 1);
    const int last = std::min(m_count - 1, (left + view) / step + 1);
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it.key() < first || it.key() > last) {
            delete it.value();
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        QWidget* w = m_built.value(i);
        if (!w) {
            w = m_make(i, viewport());
            m_built.insert(i, w);
        }
        w->setGeometry(int(qint64(i) * step - left), 0, m_tile.width(), m_tile.height());
        w->show();
    }
}

// ---- rowSource -----------------------------------------------------------------------------------

namespace {

// A copy of a list in one arena of its own: a hundred thousand items are copied with a few large
// allocations instead of one per text, and given back all at once.
struct ArenaCopy {
    explicit ArenaCopy(const boost::json::array& from) : items(from, boost::json::storage_ptr(&arena)) {}
    // Must stay declared before items: members are destroyed in reverse order, so the list goes
    // before the memory it lies in.
    boost::json::monotonic_resource arena;
    boost::json::array items;
};

}  // namespace

std::shared_ptr<const boost::json::array> rowSource(const boost::json::array& items)
{
    // The pointer owns nothing here, so the caller's list must outlive its use. That holds for 50
    // items or fewer, which addRows() builds before it returns; 51 are copied.
    if (items.size() <= std::size_t(kEagerRows))
        return std::shared_ptr<const boost::json::array>(std::shared_ptr<void>(), &items);
    auto copy = std::make_shared<ArenaCopy>(items);
    // Points at the list but shares ownership of the whole ArenaCopy, so the arena lasts as long
    // as any row factory holding this.
    return std::shared_ptr<const boost::json::array>(copy, &copy->items);
}

std::shared_ptr<const boost::json::array> rowSource(const SharedObject& owner, const boost::json::array& items)
{
    return std::shared_ptr<const boost::json::array>(owner.owner(), &items);
}

std::shared_ptr<const boost::json::object> rowSource(const SharedObject& payload)
{
    return payload.owner();
}

// ---- addRows ------------------------------------------------------------------------------------

LazyRows* addRows(QVBoxLayout* body, QWidget* parent, int count, const RowFactory& make)
{
    if (count <= kEagerRows) {
        for (int i = 0; i < count; ++i)
            body->addWidget(make(i, parent));
        return nullptr;
    }
    // The box keeps a copy of the factory and calls it long after this returns, so whatever it
    // captures must still be valid then.
    auto* rows = new LazyRows(count, make, parent);
    body->addWidget(rows);
    return rows;
}
