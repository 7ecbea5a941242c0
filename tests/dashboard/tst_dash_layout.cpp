/*
 * Checks how the dashboard splits its width into columns, packs section kinds into rows and tells
 * its views when it is dense. The pure functions dashColumns and packRows are tested by tables
 * first. DensityReader then serves as a probe inside plain widgets and inside a real DashGrid,
 * recording each density event that reaches it. The grid tests show the widget on screen, so that
 * resizing runs the whole path from width to column count, rows, cell positions and density.
 */
#include "test_registry.h"

#include "widgets/dashboard/dashboard_layout.h"

#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {
// "hero 2, compare 1 | todo 1, overview 2" from packed rows and their kinds.
QString describe(const std::vector<GridRow>& rows, const QStringList& kinds)
{
    QStringList out;
    for (const GridRow& row : rows) {
        QStringList cells;
        // A cell holds no kind of its own, only an index into the list that was packed, so both
        // must come from the same call.
        for (const GridCell& c : row)
            cells << kinds[c.index] + u' ' + QString::number(c.span);
        out << cells.join(QStringLiteral(", "));
    }
    return out.join(QStringLiteral(" | "));
}

// A view that counts the density changes it is told about.
class DensityReader : public QWidget {
public:
    using QWidget::QWidget;
    // Goes up on each event, even if the value is unchanged, so a needless notice shows as a wrong
    // count.
    int told = 0;
    bool dense = false;

protected:
    bool event(QEvent* e) override
    {
        // The event type is obtained by a call at run time, so it is compared here in event()
        // instead of in a dedicated handler.
        if (e->type() == DashDensity::changedEvent()) {
            ++told;
            // Read while the event is being handled, so the new value must already be in place
            // when the views are told.
            dense = DashDensity::of(this);
        }
        // The base class still gets every event; without this, showing, resizing and layout of the
        // view would stop working.
        return QWidget::event(e);
    }
};
}  // namespace

// The dashboard grid: column breakpoints, packing of section kinds into full rows, the density
// flag, and the grid widget placing its cells at several widths.
class DashLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void columns_data()
    {
        // clang-format off
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // Both limits are inclusive and the width is not rounded first: 719.99 stays at one
        // column, 720 gives two.
        QTest::newRow("just under 720") << 719.99 << 1;
        QTest::newRow("720") << 720.0 << 2;
        QTest::newRow("just under 1100") << 1099.99 << 2;
        QTest::newRow("1100") << 1100.0 << 3;
        QTest::newRow("zero") << 0.0 << 1;
        // Every ordered comparison with NaN is false, so it must end up at the one-column
        // fallback.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1;
        // clang-format on
    }
    void columns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(dashColumns(width), columns);
    }

    void packing_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("rows");
        const QStringList six{"hero", "compare", "todo", "overview", "breakdown", "items"};
        // The wanted spans are 2, 1, 1, 2, 1, 2, which fill three columns exactly in pairs, so
        // nothing is widened.
        QTest::newRow("three columns") << six << 3 << "hero 2, compare 1 | todo 1, overview 2 | breakdown 1, items 2";
        // Breakdown wants one column but items needs both, so breakdown is left alone in its row
        // and widened to 2.
        QTest::newRow("two columns widen a lone cell")
            << six << 2 << "hero 2 | compare 1, todo 1 | overview 2 | breakdown 2 | items 2";
        QTest::newRow("wide kinds clamp to two") << QStringList{"source", "hero", "compare"} << 2 << "source 2 | hero 2 | compare 2";
        QTest::newRow("one column") << QStringList{"source", "hero", "compare"} << 1 << "source 1 | hero 1 | compare 1";
        QTest::newRow("no pulling forward") << QStringList{"todo", "overview"} << 2 << "todo 2 | overview 2";
        QTest::newRow("unknown kind takes one, widened alone")
            << QStringList{"prompts", "mystery"} << 3 << "prompts 3 | mystery 3";
        // "Hero" does not match "hero" and gets the single column of an unknown kind; with span 2,
        // quality would not fit in this row.
        QTest::newRow("kinds are case-sensitive") << QStringList{"Hero", "list", "quality"} << 3 << "Hero 1, list 1, quality 1";
        QTest::newRow("nothing") << QStringList{} << 3 << "";
        QTest::newRow("a count below one counts as one") << QStringList{"hero", "todo"} << 0 << "hero 1 | todo 1";
        // clang-format on
    }
    void packing()
    {
        QFETCH(QStringList, kinds);
        QFETCH(int, columns);
        QFETCH(QString, rows);
        // Kept to show that packing leaves the caller's list as it was.
        const QStringList before = kinds;
        const auto packed = packRows(kinds, columns);
        QCOMPARE(describe(packed, kinds), rows);
        QCOMPARE(kinds, before);
        // Every row has to be filled exactly, with no gap and no overflow; the lower bound of 1
        // matches the row that asks for 0 columns.
        for (const GridRow& row : packed) {
            int sum = 0;
            for (const GridCell& c : row)
                sum += c.span;
            QCOMPARE(sum, std::max(columns, 1));
        }
    }

    void gridCellValue()
    {
        QCOMPARE((GridCell{2, 1}), (GridCell{2, 1}));
        QVERIFY(!(GridCell{2, 1} == GridCell{2, 2}));
        QCOMPARE((GridCell{2, 1}).toString(), QStringLiteral("GridCell(2, 1)"));
    }

    void densityReachesViewsOnlyOnChange()
    {
        QWidget outside;
        // Without any scope above it, a view counts as not dense.
        QVERIFY(!DashDensity::of(&outside));

        QWidget scope;
        auto* inner = new QWidget(&scope);
        // Sits two levels below the scope, so both the lookup and the notice have to pass through
        // a widget that takes no part.
        auto* reader = new DensityReader(inner);
        // Setting false where nothing was set is no change either: the count is still only 1 after
        // the next call.
        DashDensity::set(&scope, false);
        QVERIFY(!DashDensity::of(reader));
        DashDensity::set(&scope, true);
        QVERIFY(DashDensity::of(reader));
        QCOMPARE(reader->told, 1);
        QVERIFY(reader->dense);
        DashDensity::set(&scope, true);  // same value: nobody is bothered
        QCOMPARE(reader->told, 1);
        DashDensity::set(&scope, false);
        QCOMPARE(reader->told, 2);
        QVERIFY(!reader->dense);
        QVERIFY(DashDensity::updateShouldNotify(false, true));
        QVERIFY(!DashDensity::updateShouldNotify(true, true));
    }

    // The grid widget places cells side by side by their spans at each width, aligned at the
    // top, and tells its cells when it turns dense.
    void gridPlacesCells_data()
    {
        // clang-format off
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 600 << 1;
        QTest::newRow("two") << 800 << 2;
        QTest::newRow("three") << 1200 << 3;
        QTest::newRow("wider than the body limit") << 2000 << 3;
        // clang-format on
    }
    void gridPlacesCells()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        DashGrid grid;
        grid.setSpacing(10);
        const QStringList kinds{"hero", "compare", "todo", "overview", "breakdown", "items"};
        std::vector<DensityReader*> views;
        for (int i = 0; i < kinds.size(); ++i) {
            auto* v = new DensityReader;
            v->setMinimumHeight(40 + 10 * i);  // unequal heights: shorter cells sit at the top
            // Kept in the order of addCell, so that the index of a grid cell finds its view here.
            views.push_back(v);
            grid.addCell(kinds[i], v);
        }
        grid.resize(width, 800);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Runs any pending layout now, so the positions measured below are final.
        grid.layout()->activate();
        QCOMPARE(grid.columns(), columns);
        QCOMPARE(DashDensity::of(views[0]), columns > 1);
        // The flag starts false, so above one column this passes only if the event really arrived.
        QCOMPARE(views[0]->dense, columns > 1);

        // The gaps come off before dividing: 1200 wide with three columns gives (1200 - 20) / 3 =
        // 393.3. At 2000 the same sum holds, so the grid itself does not cap its width.
        const double colWidth = (width - 10.0 * (columns - 1)) / columns;
        // Starts at -1 so that a first row at y = 0 passes; later rows must start strictly lower.
        int top = -1;
        for (const GridRow& row : grid.rows()) {
            const QWidget* first = views[std::size_t(row.front().index)];
            QVERIFY(first->y() > top);
            top = first->y();
            int x = 0;
            for (const GridCell& c : row) {
                const QWidget* w = views[std::size_t(c.index)];
                QCOMPARE(w->y(), top);
                // A cell over several columns also covers the gaps between them: span 2 at 1200 is
                // 786.7 + 10 = 796.7.
                const double expected = colWidth * c.span + 10.0 * (c.span - 1);
                // Widgets have whole-pixel sizes, so a computed fraction can only be met within a
                // small tolerance.
                QVERIFY2(std::abs(w->width() - expected) <= 1.5,
                         qPrintable(QStringLiteral("%1 wide, %2 expected").arg(w->width()).arg(expected)));
                QVERIFY(std::abs(w->x() - x) <= 2);
                // Moves on by the real width plus the spacing set above, so rounding does not add
                // up along the row.
                x += w->width() + 10;
            }
        }
    }

    void gridRepacksWhenNarrowed()
    {
        DashGrid grid;
        auto* reader = new DensityReader;
        grid.addCell(QStringLiteral("hero"), reader);
        grid.addCell(QStringLiteral("compare"), new QWidget);
        QSignalSpy spy(&grid, &DashGrid::columnsChanged);
        // 1100 is just enough for three columns, which hero (2) and compare (1) share in one row.
        grid.resize(1100, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.rows().size(), std::size_t(1));
        QVERIFY(reader->dense);
        // A visible widget handles its resize during this call, so the results can be read at once
        // without waiting.
        grid.resize(700, 400);
        QCOMPARE(grid.columns(), 1);
        QCOMPARE(grid.rows().size(), std::size_t(2));
        QVERIFY(!reader->dense);
        // Taken as a starting point, since the earlier resizes have already sent signals; only
        // what follows counts.
        const int changes = spy.count();
        grid.resize(710, 400);  // same column count: no repack, no news
        QCOMPARE(spy.count(), changes);
    }
};

LUMAQ_TEST(DashLayoutTest)
#include "tst_dash_layout.moc"
