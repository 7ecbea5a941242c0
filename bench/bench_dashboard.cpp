// The dashboard ground, offscreen:
//   build/bench/bench_dashboard [--runs N]
// - each dashboard chart painted at 1100 wide (line chart of a 30-day month against the last,
//   twelve month bars, seven weekday columns, an eight-slice donut, a pill), onto an image;
// - the grid of 20 sections (cards with a header, a sentence and a caption) laid out again as the
//   width moves between 720 (two columns) and 1100 (three): resize and layout of every cell.
// Each figure is the median (and the 95th percentile) of N runs (200 by default), wall time.

#include "api/timings.h"
#include "widgets/charts/dash_charts.h"
#include "widgets/dashboard/dash_blocks.h"
#include "widgets/dashboard/dashboard_layout.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Measures how long dashboard widgets take to draw and to lay out. main fills fixed sample data,
// then passes each job as a closure to measure(), which times it repeatedly and reduces the
// samples to two figures. Charts that take the full width go through paintFigure(); the donut and
// the pill render into images of their own size. The last job resizes a shown grid instead of
// painting. Widgets are built, sized and configured before measure() is called, so that setup
// stays out of the figures.
struct Figure {
    double median;
    double p95;
};

Figure measure(int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    // With this extra call, work runs one time more than it is timed, which matters to a closure
    // that changes state between calls.
    work();  // warm the font and glyph caches
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // For 200 sorted samples this picks ms[100], the upper of the two middle values, and ms[190].
    // With one sample both are ms[0]. At least one run is required, since an empty vector has
    // nothing to index.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

void paintFigure(const char* name, QWidget& view, int runs)
{
    view.resize(1100, view.sizeHint().height());
    view.ensurePolished();
    // Allocated once, outside the timed closure. Premultiplied ARGB is a format that Qt's raster
    // painter handles without conversion.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const Figure f = measure(runs, [&] {
        // Starts each run from the same pixels, so translucent edges do not build up over earlier
        // runs. The fill counts towards the figure.
        image.fill(tokens().surface);
        view.render(&image);
    });
    std::printf("paint %-18s at 1100 x %3d   median %6.3f ms   p95 %6.3f ms\n", name, view.height(), f.median, f.p95);
}

QWidget* section(int i)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SectionHeader(QStringLiteral("Section %1").arg(i), QStringLiteral("Last 30 days"),
                                        QStringLiteral("3 items")));
    column->addWidget(new DashSentence(QStringLiteral("Spending on groceries rose by a fifth against last month, "
                                                      "mostly from two larger orders in the first week.")));
    column->addWidget(new DashCaption(QStringLiteral("Running total by day; the dashed line is last month.")));
    return new DashCard(body);
}

}  // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept. This has to precede QApplication, which reads the
    // variable while it is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ThemeManager theme;
    Timings::current().dashChartMs = 0;
    Timings::current().dashDonutMs = 0;
    const QStringList args = app.arguments();
    int runs = 200;
    // A trailing --runs without a value leaves 200. Text that is not a number converts to 0 and is
    // raised to 1, which keeps measure() supplied with a sample.
    if (const auto i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

    JourneyData journey;
    for (int d = 1; d <= 30; ++d) {
        journey.days.push_back(d);
        // The remainder term makes the series uneven: day 3 gives 7050 and day 4 drops to 5800.
        // The current month stops at day 18, so the two lines differ in length.
        journey.lastMonth.push_back(d * 1450.0 + (d % 4) * 900);
        if (d <= 18)
            journey.thisMonth.push_back(d * 1700.0 + (d % 3) * 1200);
    }
    JourneyLineChart line(journey, 200);
    paintFigure("JourneyLineChart", line, runs);

    MonthBarsData months;
    for (int m = 0; m < 12; ++m) {
        months.labels << QLocale(QLocale::English, QLocale::UnitedStates).monthName(m + 1, QLocale::ShortFormat);
        // The modulo spreads the values between 30000 and 54999 identically on every run: m = 3
        // gives 53757, m = 4 wraps to 36676.
        months.values.push_back(30000 + (m * 7919) % 25000);
    }
    months.highlighted = 11;
    MonthBarChart bars(months, 180);
    paintFigure("MonthBarChart", bars, runs);

    WeekdayBars week({{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, {3, 5, 2, 6, 9, 14, 11}, {}, 5}, 64);
    paintFigure("WeekdayBars", week, runs);

    const auto palette = dashPalette();
    ShareDonut donut({{42, 18, 12, 9, 7, 5, 4, 3}, std::vector<QColor>(palette.begin(), palette.end())}, 180);
    donut.setSelected(1);
    donut.setCentre(new QLabel(QStringLiteral("₹48,210")));
    {
        // The image follows the donut's own size, while the 180 x 180 printed below is fixed text
        // that must be changed along with the constructor argument.
        QImage image(donut.size(), QImage::Format_ARGB32_Premultiplied);
        const Figure f = measure(runs, [&] {
            image.fill(tokens().surface);
            donut.render(&image);
        });
        std::printf("paint %-18s at  180 x 180   median %6.3f ms   p95 %6.3f ms\n", "ShareDonut", f.median, f.p95);
    }
    DeltaPill pill(12.5, QStringLiteral("vs March"), true, true);
    {
        pill.resize(pill.sizeHint());
        QImage image(pill.size(), QImage::Format_ARGB32_Premultiplied);
        const Figure f = measure(runs, [&] {
            image.fill(tokens().surface);
            pill.render(&image);
        });
        std::printf("paint %-18s                median %6.3f ms   p95 %6.3f ms\n", "DeltaPill", f.median, f.p95);
    }

    // The loop below reads exactly 20 names, so the array and the loop bound change together.
    static const char* kinds[] = {"source",    "hero",      "compare", "todo",    "overview", "insights", "monthly",
                                  "breakdown", "items",     "reorder", "pattern", "quality",  "list",     "prompts",
                                  "compare",   "breakdown", "list",    "todo",    "items",    "pattern"};
    DashGrid grid;
    for (int i = 0; i < 20; ++i)
        grid.addCell(QString::fromLatin1(kinds[i]), section(i));
    grid.resize(1100, 3000);
    // Showing the grid and draining events gets the first layout done before timing starts.
    grid.show();
    QCoreApplication::processEvents();
    // The untimed warm-up call already switches to 720, so an even number of runs also ends at 720
    // and an odd one at 1100.
    int width = 1100;
    const Figure relayout = measure(runs, [&] {
        width = width == 1100 ? 720 : 1100;
        grid.resize(width, 3000);
        // Every cell's own layout runs now, as it would before the next paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The first flush delivers requests posted by the resize, activate() forces the grid's own
        // layout, and the second flush delivers what that posted in turn. Left queued, that work
        // would escape the timer.
        grid.layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    });
    std::printf("relayout of 20 cells, 720 <-> 1100 wide   median %6.3f ms   p95 %6.3f ms   (%d x %d px at the end)\n",
                relayout.median, relayout.p95, grid.width(), grid.heightForWidth(grid.width()));
    return 0;
}
