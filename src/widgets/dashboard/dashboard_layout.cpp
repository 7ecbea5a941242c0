#include "widgets/dashboard/dashboard_layout.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

int dashColumns(double width)
{
    if (width >= 1100)
        return 3;
    if (width >= 720)
        return 2;
    return 1;  // NaN compares false everywhere and lands here
}

int dashSpan(QStringView kind)
{
    struct Entry {
        const char16_t* kind;
        int span;
    };
    static constexpr Entry table[] = {
        {u"source", 3},   {u"hero", 2},    {u"compare", 1},   {u"todo", 1},    {u"overview", 2},
        {u"insights", 3}, {u"monthly", 2}, {u"breakdown", 1}, {u"items", 2},   {u"reorder", 1},
        {u"pattern", 1},  {u"quality", 1}, {u"list", 1},      {u"prompts", 3},
    };
    for (const Entry& e : table)
        if (kind == QStringView(e.kind))
            return e.span;
    return 1;
}

QString GridCell::toString() const
{
    return QStringLiteral("GridCell(%1, %2)").arg(index).arg(span);
}

std::vector<GridRow> packRows(const QStringList& kinds, int columns)
{
    columns = std::max(columns, 1);
    std::vector<GridRow> rows;
    GridRow current;
    int used = 0;
    auto close = [&] {
        if (current.empty())
            return;
        // The row is filled by widening its last cell, never by pulling later cells forward.
        if (used < columns)
            current.back().span += columns - used;
        rows.push_back(std::move(current));
        current = {};
        used = 0;
    };
    for (int i = 0; i < kinds.size(); ++i) {
        const int span = std::clamp(dashSpan(kinds[i]), 1, columns);
        if (used + span > columns)
            close();
        current.push_back(GridCell{i, span});
        used += span;
        if (used == columns)
            close();
    }
    close();
    return rows;
}

namespace DashDensity {

namespace {
constexpr const char* kProperty = "dashDense";

void send(const QList<QWidget*>& views)
{
    // A view told may rebuild (and delete) the widgets below it, so each is checked before it is told.
    QList<QPointer<QWidget>> guarded;
    guarded.reserve(views.size());
    for (QWidget* view : views)
        guarded.push_back(view);
    for (const QPointer<QWidget>& view : guarded) {
        if (!view)
            continue;
        QEvent event(changedEvent());
        QCoreApplication::sendEvent(view, &event);
    }
}
}  // namespace

bool of(const QWidget* view)
{
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid())
            return v.toBool();
    }
    return false;
}

void set(QWidget* scope, bool dense)
{
    const QVariant old = scope->property(kProperty);
    const bool changed = !old.isValid() ? dense : updateShouldNotify(old.toBool(), dense);
    scope->setProperty(kProperty, dense);
    if (!changed)
        return;
    const auto views = scope->findChildren<QWidget*>();
    send(views);
}

void notify(QWidget* view)
{
    auto views = view->findChildren<QWidget*>();
    views.prepend(view);
    send(views);
}

bool updateShouldNotify(bool oldDense, bool newDense)
{
    return oldDense != newDense;
}

QEvent::Type changedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

}  // namespace DashDensity

DashGrid::DashGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    DashDensity::set(this, false);
}

void DashGrid::addCell(const QString& kind, QWidget* cell)
{
    cell->setParent(this);
    m_cells.push_back({kind, cell});
    relayout(m_columns > 0 ? m_columns : dashColumns(std::min<double>(width(), maxBodyWidth)));
    // A cell added to a grid that is already dense must read the flag now: the grid tells its
    // views only when the flag changes.
    DashDensity::notify(cell);
    cell->show();
}

void DashGrid::clear()
{
    for (const Cell& c : m_cells)
        delete c.widget;
    m_cells.clear();
    relayout(std::max(m_columns, 1));
}

void DashGrid::setSpacing(int spacing)
{
    m_spacing = spacing;
    if (m_layout)
        m_layout->setSpacing(spacing);
}

bool DashGrid::hasHeightForWidth() const
{
    return m_layout && m_layout->hasHeightForWidth();
}

int DashGrid::heightForWidth(int width) const
{
    return m_layout ? m_layout->totalHeightForWidth(width) : 0;
}

void DashGrid::resizeEvent(QResizeEvent* event)
{
    const int columns = dashColumns(std::min<double>(event->size().width(), maxBodyWidth));
    if (columns != m_columns)
        relayout(columns);
    QWidget::resizeEvent(event);
}

void DashGrid::relayout(int columns)
{
    const bool changed = columns != m_columns;
    m_columns = columns;
    QStringList kinds;
    kinds.reserve(qsizetype(m_cells.size()));
    for (const Cell& c : m_cells)
        kinds << c.kind;
    m_rows = packRows(kinds, columns);

    // A fresh layout each time: a grid layout keeps the stretch and minimum width of columns it no
    // longer uses. The cells stay children of the grid, so what they hold survives the repack.
    delete m_layout;
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(m_spacing);
    for (int c = 0; c < columns; ++c)
        m_layout->setColumnStretch(c, 1);
    int r = 0;
    for (const GridRow& row : m_rows) {
        int col = 0;
        for (const GridCell& cell : row) {
            m_layout->addWidget(m_cells[std::size_t(cell.index)].widget, r, col, 1, cell.span, Qt::AlignTop);
            col += cell.span;
        }
        ++r;
    }
    if (changed) {
        DashDensity::set(this, columns > 1);
        emit columnsChanged(columns);
    }
}
