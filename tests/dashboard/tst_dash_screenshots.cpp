/*
 * Builds a page of sample charts and blocks from fixed figures and saves it as an image at two
 * widths for the theme of the current data row. gallery() assembles the page, wrapping most bodies
 * with sectionWith(), and render() lays it out, hovers over the journey chart and saves the
 * result. The theme and the zero chart durations are put in place before gallery() creates the
 * widgets, and the page needs its final size before the chart is asked for a point to hover over.
 */
#include "screenshots.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/charts/dash_charts.h"
#include "widgets/dashboard/dash_blocks.h"
#include "widgets/dashboard/dash_dates.h"
#include "widgets/dashboard/dash_format.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Returns a cell without a parent, so the caller has to hand it on, as gallery() does through
// addCell. Inside the cell, the layouts make the widgets added to them children of the widget they
// belong to.
QWidget* sectionWith(const QString& title, const QString& subtitle, QWidget* body, const QString& caption = {},
                     const QString& sentence = {})
{
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(title, subtitle));
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(6);
    innerColumn->addWidget(body);
    if (!caption.isEmpty())
        innerColumn->addWidget(new DashCaption(caption));
    innerColumn->addWidget(new DashSentence(sentence));
    column->addWidget(new DashCard(inner));
    return cell;
}

// Every chart and block of the dashboards in one grid, as a page would lay them out.
QWidget* gallery()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    auto* grid = new DashGrid;
    column->addWidget(grid);
    column->addStretch(1);

    // Last month has a value for all 30 days, but this month stops at day 18, so the two lines
    // differ in length. Day 1 gives 2350 for last month and 2900 for this one.
    JourneyData journey;
    for (int d = 1; d <= 30; ++d) {
        journey.days.push_back(d);
        journey.lastMonth.push_back(d * 1450.0 + (d % 4) * 900);
        if (d <= 18)
            journey.thisMonth.push_back(d * 1700.0 + (d % 3) * 1200);
    }
    auto* hero = new QWidget;
    auto* heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(new ToneLabel(Dash::rupees(34812), &LumaqTokens::text, 28, QFont::Bold));
    amountRow->addWidget(new DeltaPill(12.5, QStringLiteral("vs November"), true, true));
    amountRow->addStretch(1);
    heroColumn->addLayout(amountRow);
    auto* line = new JourneyLineChart(journey, 180);
    line->setObjectName(QStringLiteral("journey"));
    heroColumn->addWidget(line);
    grid->addCell(QStringLiteral("hero"),
                  sectionWith(QStringLiteral("This month"), QStringLiteral("Groceries and eating out"), hero,
                              QStringLiteral("Running total by day; the dashed line is November."),
                              QStringLiteral("You are spending a little faster than last month, mostly on weekends.")));

    auto* compare = new QWidget;
    auto* compareColumn = new QVBoxLayout(compare);
    compareColumn->setContentsMargins(0, 0, 0, 0);
    // The list needs one tuple type throughout, so the flag is spelled as an optional in each
    // entry. Transfers passes an empty one, which covers a change that is neither good nor bad.
    for (auto [label, change, fallGood] : {std::tuple{"Groceries", -8.0, std::optional<bool>(true)},
                                           std::tuple{"Eating out", 21.4, std::optional<bool>(true)},
                                           std::tuple{"Savings", 4.6, std::optional<bool>(false)},
                                           std::tuple{"Transfers", -0.4, std::optional<bool>()}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(new ToneLabel(QString::fromLatin1(label), &LumaqTokens::text, 14));
        row->addStretch(1);
        row->addWidget(new DeltaPill(change, {}, fallGood));
        compareColumn->addLayout(row);
    }
    auto* chips = new QHBoxLayout;
    const auto due = Dash::dueLabel(-2);
    chips->addWidget(new ToneChip(due.text, due.role, Icon::Clock));
    const auto soon = Dash::dueLabel(2);
    chips->addWidget(new ToneChip(soon.text, soon.role));
    chips->addStretch(1);
    compareColumn->addLayout(chips);
    grid->addCell(QStringLiteral("compare"), sectionWith(QStringLiteral("Against last month"), {}, compare));

    MonthBarsData months;
    for (int m = 0; m < 12; ++m) {
        // The locale is fixed so that the labels don't follow the machine's language. monthName
        // counts from 1, hence m + 1.
        months.labels << QLocale(QLocale::English, QLocale::UnitedStates).monthName(m + 1, QLocale::ShortFormat);
        // The remainder spreads the values between 30000 and 54999 without random numbers, so
        // repeated runs draw the same bars: m = 1 gives 37919 and m = 4 gives 36676.
        months.values.push_back(30000 + (m * 7919) % 25000);
    }
    months.highlighted = 11;
    grid->addCell(QStringLiteral("monthly"),
                  sectionWith(QStringLiteral("By month"), QStringLiteral("The last twelve months"),
                              new MonthBarChart(months, 170), QStringLiteral("December so far.")));

    const auto palette = dashPalette();
    auto* donutRow = new QWidget;
    auto* donutLayout = new QHBoxLayout(donutRow);
    donutLayout->setContentsMargins(0, 0, 0, 0);
    auto* donut =
        new ShareDonut({{42, 18, 12, 9, 7, 5, 4, 3}, std::vector<QColor>(palette.begin(), palette.end())}, 170);
    // Index 1 is the second slice, 18 of the 100 the shares add up to; the centre built below is
    // filled in by hand to go with it.
    donut->setSelected(1);
    auto* centre = new QWidget;
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(0);
    auto* amount = new ToneLabel(Dash::rupees(48210), &LumaqTokens::text, 16, QFont::Bold);
    amount->setAlignment(Qt::AlignCenter);
    auto* what = new ToneLabel(QStringLiteral("Eating out"), &LumaqTokens::subtleText, 11);
    what->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(amount);
    centreColumn->addWidget(what);
    donut->setCentre(centre);
    donutLayout->addWidget(donut);
    grid->addCell(QStringLiteral("breakdown"), sectionWith(QStringLiteral("Where it went"), {}, donutRow));

    // The 5 in the bars' data is a zero-based index: Saturday, which also has the highest count,
    // 14, and is the day the caption names.
    grid->addCell(
        QStringLiteral("pattern"),
        sectionWith(
            QStringLiteral("When you order"), {},
            new WeekdayBars({{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, {3, 5, 2, 6, 9, 14, 11}, {}, 5}, 64),
            QStringLiteral("Saturdays are the busiest.")));
    grid->addCell(QStringLiteral("quality"), new DashEmpty(QStringLiteral("No ratings yet.")));
    return page;
}

}  // namespace

// Writes the dashboard gallery (every chart and block, in a dense grid and in one column) to
// build/screenshots when ORIVEL_SCREENSHOTS is set.
class DashScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // These settings are shared, so they are zeroed before the charts exist; the picture is
        // taken soon after showing, with no wait for a chart to finish.
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;
        const Screenshots::Theme theme(dark);
        const QString dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        for (int width : {1200, 640}) {
            std::unique_ptr<QWidget> page(gallery());
            page->resize(width, 1400);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            // The height of 1400 was provisional. The page's height depends on its width, so it is
            // worked out from the layout here, and the events are processed so that the children
            // have moved before pointAt() is used.
            page->resize(width, page->layout()->totalHeightForWidth(width));
            QCoreApplication::processEvents();
            // The hover bubble over day 10 of the journey.
            auto* line = page->findChild<JourneyLineChart*>(QStringLiteral("journey"));
            QTest::mouseMove(line, line->pointAt(10, 0).toPoint() - QPoint(0, 40));
            // Proves that the hover took effect before the picture is saved; otherwise an image
            // without the bubble would pass unnoticed.
            QVERIFY(!line->tooltipText().isEmpty());
            QVERIFY(Screenshots::save(*page, dir, QStringLiteral("dashboard-gallery-%1").arg(width), dark));
        }
    }
};

LUMAQ_TEST(DashScreenshotsTest)
#include "tst_dash_screenshots.moc"
