#include "dash_test_util.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/charts/chart.h"
#include "widgets/charts/dash_charts.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using DashTest::at;
using DashTest::near;
using DashTest::over;
using DashTest::render;

namespace {
std::vector<int> dayRange(int from, int to)
{
    std::vector<int> out;
    for (int d = from; d <= to; ++d)
        out.push_back(d);
    return out;
}

// The number of pixels along the row at y, between x0 and x1, that are near `c`.
int runOf(const QImage& image, int y, int x0, int x1, const QColor& c)
{
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        n += near(image.pixelColor(x, y), c, 6) ? 1 : 0;
    return n;
}

// A point at radius `fraction` × r and `degrees` clockwise from twelve o'clock.
QPointF polar(const ShareDonut& donut, double fraction, double degrees)
{
    const double r = donut.radius();
    const double a = degrees * std::numbers::pi / 180;
    return {r + fraction * r * std::sin(a), r - fraction * r * std::cos(a)};
}
}  // namespace

// The dashboard charts, checked on images rendered offscreen (bar sizes, line points, donut
// slices, pill colours) and through real mouse movement for their bubbles and selection.
class DashChartsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The transitions are not under test here: every change draws its end state at once.
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;
        qRegisterMetaType<std::optional<int>>();
    }

    void niceMax_data()
    {
        // clang-format off
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("top");
        QTest::newRow("nothing") << 0.0 << 100.0;
        QTest::newRow("negative") << -5.0 << 100.0;
        QTest::newRow("under one") << 0.5 << 1.0;
        QTest::newRow("7") << 7.0 << 10.0;
        QTest::newRow("12") << 12.0 << 20.0;
        QTest::newRow("21") << 21.0 << 25.0;
        QTest::newRow("26") << 26.0 << 50.0;
        QTest::newRow("100") << 100.0 << 100.0;
        QTest::newRow("251") << 251.0 << 500.0;
        QTest::newRow("1080") << 1080.0 << 2000.0;
        QTest::newRow("54,000 × 1.1") << 59400.0 << 100000.0;
        // clang-format on
    }
    void niceMax()
    {
        QFETCH(double, x);
        QFETCH(double, top);
        QCOMPARE(Charts::niceMax(x), top);
    }

    void journeyAxes()
    {
        JourneyLineChart zeros({dayRange(1, 21), std::vector<double>(21, 0.0), {}}, 180);
        QCOMPARE(zeros.axisMax(), 100.0);
        QCOMPARE(zeros.valueLabels(), (QStringList{"₹0", "₹25", "₹50", "₹75", "₹100"}));
        QCOMPARE(zeros.dayLabels(), (std::vector<int>{5, 10, 15, 20}));
        JourneyLineChart twenty({dayRange(1, 20), std::vector<double>(20, 1.0), {}}, 180);
        QCOMPARE(twenty.dayLabels(), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
        // Nothing to draw takes no room.
        JourneyLineChart none({{}, {1, 2}, {1, 2}}, 180);
        QVERIFY(none.isBlank());
        QCOMPARE(none.sizeHint().height(), 0);
        QVERIFY(JourneyLineChart({{1, 2}, {}, {}}, 180).isBlank());
    }

    // This month's line stops where its values stop; last month's runs on, dashed.
    void journeyLinesOnImage()
    {
        std::vector<double> thisMonth;
        std::vector<double> lastMonth;
        for (int d = 1; d <= 30; ++d) {
            lastMonth.push_back(d * 1000.0);
            if (d <= 12)
                thisMonth.push_back(d * 2000.0);
        }
        JourneyLineChart chart({dayRange(1, 30), thisMonth, lastMonth}, 200);
        const QImage image = render(chart, QSize(1100, 200));
        const LumaqTokens& t = tokens();
        QCOMPARE(chart.axisMax(), 50000.0);  // 30,000 × 1.08 = 32,400
        const QPointF onThis = chart.pointAt(6, 12000);
        QVERIFY(near(at(image, onThis), t.accent, 20));
        // The area under the line is tinted, fading towards the bottom.
        const QColor below = at(image, onThis + QPointF(0, 20));
        QVERIFY(!near(below, t.surface, 3));
        QVERIFY(near(at(image, QPointF(onThis.x(), chart.plotRect().bottom() - 3)), t.surface, 8));
        // Past day 12 there is no accent line, only last month's.
        const QPointF wouldBe = chart.pointAt(20, 40000);
        QVERIFY(!near(at(image, wouldBe), t.accent, 40));
        // Last month's line: dashed, so along it some pixels carry ink and some none.
        int inked = 0;
        int bare = 0;
        for (double d = 14; d < 28; d += 0.05) {
            const QColor c = at(image, chart.pointAt(d, d * 1000));
            (near(c, t.surface, 10) ? bare : inked) += 1;
        }
        QVERIFY2(inked > 20 && bare > 20, qPrintable(QStringLiteral("%1 inked, %2 bare").arg(inked).arg(bare)));
    }

    void journeyBubbleFollowsTheMouse()
    {
        std::vector<double> thisMonth(12, 0.0);
        std::vector<double> lastMonth(30, 0.0);
        for (int i = 0; i < 30; ++i) {
            lastMonth[std::size_t(i)] = (i + 1) * 1500.5;
            if (i < 12)
                thisMonth[std::size_t(i)] = (i + 1) * 2000.0;
        }
        JourneyLineChart chart({dayRange(1, 30), thisMonth, lastMonth}, 200);
        chart.resize(1100, 200);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QRectF plot = chart.plotRect();

        QTest::mouseMove(&chart, chart.pointAt(6, 0).toPoint() - QPoint(0, int(plot.height() / 2)));
        QCOMPARE(chart.tooltipText(), QString::fromUtf8("Day 6 · ₹12,000 vs ₹9,003"));
        // The bubble is drawn: the text colour behind it, above the touched point.
        const QImage image = chart.grab().toImage();
        const QRectF bubble = Charts::bubbleRect(QRectF(chart.rect()), chart.pointAt(6, 12000), chart.tooltipText());
        QVERIFY(near(image.pixelColor(int(bubble.left() + 4), int(bubble.center().y())), tokens().text, 10));
        QVERIFY(bubble.bottom() <= chart.pointAt(6, 12000).y() - 15);

        // Day 20 has no value this month.
        QTest::mouseMove(&chart, chart.pointAt(20, 0).toPoint() - QPoint(0, 30));
        QCOMPARE(chart.tooltipText(), QString::fromUtf8("Day 20 · — vs ₹30,010"));
        // Between two days, further than 10 from either point, nothing is touched.
        QTest::mouseMove(&chart, QPointF((chart.pointAt(20, 0).x() + chart.pointAt(21, 0).x()) / 2, 100).toPoint());
        QCOMPARE(chart.tooltipText(), QString());
    }

    void journeyRepeatedDayUsesItsFirstPosition()
    {
        JourneyLineChart chart({{1, 2, 2, 3}, {100, 200, 999, 300}, {}}, 160);
        chart.resize(600, 160);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTest::mouseMove(&chart, chart.pointAt(2, 0).toPoint() - QPoint(0, 40));
        QCOMPARE(chart.tooltipText(), QString::fromUtf8("Day 2 · ₹200 vs —"));
    }

    void monthBarWidths_data()
    {
        // clang-format off
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("width");
        QTest::newRow("5 bars") << 5 << 30;
        QTest::newRow("6 bars") << 6 << 22;
        QTest::newRow("8 bars") << 8 << 22;
        QTest::newRow("9 bars") << 9 << 14;
        // clang-format on
    }
    void monthBarWidths()
    {
        QFETCH(int, bars);
        QFETCH(int, width);
        MonthBarsData data;
        for (int i = 0; i < bars; ++i) {
            data.labels << QStringLiteral("M%1").arg(i);
            data.values.push_back(1000.0 * (i + 1));
        }
        data.highlighted = 0;
        MonthBarChart chart(data, 200);
        const QImage image = render(chart, QSize(900, 200));
        const QRectF bar = chart.barRect(0);
        QCOMPARE(bar.width(), double(width));
        const int drawn =
            runOf(image, int(bar.center().y()), int(bar.left()) - 6, int(bar.right()) + 6, tokens().accent);
        QVERIFY2(std::abs(drawn - width) <= 1, qPrintable(QStringLiteral("%1 pixels drawn").arg(drawn)));
    }

    void monthBarHeightsAndLabels()
    {
        // The faint bars stay under the first grid line, so that no line shows through them.
        MonthBarChart chart({{"Jan", "Feb", "Mar", "Apr"}, {54000, 20000, 0, 10000}, {}, 0}, 220);
        QCOMPARE(chart.axisMax(), 100000.0);
        QCOMPARE(chart.valueLabels(), (QStringList{"₹0", "₹25k", "₹50k", "₹75k", "₹1L"}));
        const QImage image = render(chart, QSize(800, 220));
        const LumaqTokens& t = tokens();
        const QRectF plot = chart.plotRect();
        // Walk up from the base of each bar while the bar's colour lasts.
        // (The base grid line runs under the bars' lowest rows, so the walk starts just above it.)
        auto measured = [&](int i, const QColor& c) {
            const int x = int(chart.barRect(i).center().x());
            int y = int(plot.bottom()) - 3;
            while (y > 0 && near(image.pixelColor(x, y), c, 10))
                --y;
            return plot.bottom() - (y + 1);
        };
        QVERIFY(std::abs(measured(0, t.accent) - 0.54 * plot.height()) <= 2);
        QVERIFY(std::abs(measured(1, over(t.accent, 0.38)) - 0.20 * plot.height()) <= 2);
        QVERIFY(std::abs(measured(3, over(t.accent, 0.38)) - 0.10 * plot.height()) <= 2);
        QCOMPARE(chart.barRect(2).height(), 0.0);
        // The top corners are rounded: the corner pixel of the tallest bar is not filled.
        const QRectF top = chart.barRect(0);
        QVERIFY(!near(at(image, top.topLeft() + QPointF(0.5, 0.5)), t.accent, 10));
        QVERIFY(near(at(image, top.bottomLeft() + QPointF(1.5, -3.5)), t.accent, 10));
    }

    void monthBarBubble()
    {
        MonthBarChart chart({{"Jan", "Feb", "Mar"}, {100, 200, 300}, {"January ₹100", "February ₹200"}, 2}, 200);
        chart.resize(600, 200);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTest::mouseMove(&chart, chart.barRect(0).center().toPoint());
        QCOMPARE(chart.tooltipText(), QString::fromUtf8("January ₹100"));
        // The third bar has no tooltip of its own: its label stands in.
        QTest::mouseMove(&chart, chart.barRect(2).center().toPoint());
        QCOMPARE(chart.tooltipText(), QStringLiteral("Mar"));
        // Within 4 of a bar still counts; well beside it does not.
        QTest::mouseMove(&chart, (chart.barRect(2).center() + QPointF(chart.barRect(2).width() / 2 + 3, 0)).toPoint());
        QCOMPARE(chart.tooltipText(), QStringLiteral("Mar"));
        QTest::mouseMove(&chart, (chart.barRect(2).center() + QPointF(chart.barRect(2).width() / 2 + 12, 0)).toPoint());
        QCOMPARE(chart.tooltipText(), QString());
    }

    void weekdayColumns()
    {
        const LumaqTokens& t = tokens();
        WeekdayBars flat({{"M", "T", "W"}, {0, 0, 0}, {}, std::nullopt}, 60);
        const QImage flatImage = render(flat, QSize(300, flat.sizeHint().height()));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(flat.barRect(i).height(), 4.0);
            // No highlighted column: every bar is faint.
            QVERIFY(near(at(flatImage, flat.barRect(i).center() + QPointF(0, 1)), over(t.accent, 0.30), 10));
        }

        WeekdayBars bars({{"Mon", "Tue", "Wed", "Thu"}, {2, 8, 4}, {"Two on Monday"}, 1}, 60);
        QCOMPARE(bars.barRect(1).height(), 60.0);
        QCOMPARE(bars.barRect(0).height(), 4 + 2 * 56 / 8.0);
        QCOMPARE(bars.barRect(3).height(), 4.0);  // no count: counts as 0
        // The bars share one base line and fill their column less 4 on each side.
        QCOMPARE(bars.barRect(0).bottom(), bars.barRect(3).bottom());
        bars.resize(400, bars.sizeHint().height());
        QCOMPARE(bars.barRect(2).width(), 100.0 - 8);
        const QImage image = render(bars, QSize(400, bars.sizeHint().height()));
        QVERIFY(near(at(image, bars.barRect(1).center()), t.accent, 10));
        QVERIFY(near(at(image, bars.barRect(0).center()), over(t.accent, 0.30), 10));

        bars.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bars));
        QTest::mouseMove(&bars, bars.barRect(0).center().toPoint());
        QCOMPARE(bars.tooltipText(), QStringLiteral("Two on Monday"));
        QTest::mouseMove(&bars, bars.barRect(2).center().toPoint());
        QCOMPARE(bars.tooltipText(), QStringLiteral("Wed"));
    }

    void donutSlicesOnImage()
    {
        const auto palette = dashPalette(Brightness::Light);
        const std::vector<QColor> colours(palette.begin(), palette.end());
        ShareDonut donut({{1, 1, 2}, colours}, 200);
        donut.setSelected(2);
        const QImage image = render(donut, QSize(200, 200));
        // Quarter, quarter, half, clockwise from the top.
        QCOMPARE(donut.sliceAngles(0), (std::pair<double, double>(0, 90)));
        QCOMPARE(donut.sliceAngles(2), (std::pair<double, double>(180, 180)));
        const double ring = 0.62 + 0.14;
        QVERIFY(near(at(image, polar(donut, ring, 45)), colours[0]));
        QVERIFY(near(at(image, polar(donut, ring, 135)), colours[1]));
        QVERIFY(near(at(image, polar(donut, ring, 270)), colours[2]));
        // The hole stays empty; only the selected slice reaches past 0.9 r.
        QVERIFY(near(at(image, polar(donut, 0.5, 45)), tokens().surface, 2));
        QVERIFY(near(at(image, polar(donut, 0.94, 270)), colours[2]));
        QVERIFY(near(at(image, polar(donut, 0.94, 45)), tokens().surface, 2));
        // A gap of background between neighbours, at the quarter mark.
        QVERIFY(near(at(image, polar(donut, ring, 90)), tokens().surface, 40));
    }

    void donutColoursWrapAndBlankData()
    {
        const auto palette = dashPalette(Brightness::Dark);
        const std::vector<QColor> colours(palette.begin(), palette.end());
        ShareDonut ten({std::vector<double>(10, 1.0), colours}, 200);
        QCOMPARE(ten.colourOf(8), colours[0]);
        const QImage image = render(ten, QSize(200, 200));
        QVERIFY(near(at(image, polar(ten, 0.76, 8 * 36 + 18)), colours[0]));

        for (const std::vector<double>& values : {std::vector<double>{}, std::vector<double>{0, 0, 0}}) {
            ShareDonut blank({values, colours}, 120);
            QVERIFY(blank.isBlank());
            const QImage empty = render(blank, QSize(120, 120));
            for (int y = 0; y < 120; y += 3)
                for (int x = 0; x < 120; x += 3)
                    QVERIFY(near(empty.pixelColor(x, y), tokens().surface, 0));
        }
    }

    void donutHitTest_data()
    {
        // clang-format off
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<int>("slice");  // -1: none
        QTest::newRow("first, just after the top") << 0.75 << 1.0 << 0;
        QTest::newRow("last, just before the top") << 0.75 << 359.0 << 3;
        QTest::newRow("in the hole") << 0.5 << 100.0 << -1;
        QTest::newRow("outside an unselected slice") << 0.95 << 100.0 << -1;
        QTest::newRow("outer band of the selected slice") << 0.95 << 200.0 << 2;
        QTest::newRow("beyond everything") << 1.2 << 200.0 << -1;
        // clang-format on
    }
    void donutHitTest()
    {
        QFETCH(double, fraction);
        QFETCH(double, degrees);
        QFETCH(int, slice);
        ShareDonut donut({{1, 1, 1, 1}, {}}, 200);
        donut.setSelected(2);
        const auto hit = donut.sliceAt(polar(donut, fraction, degrees));
        QCOMPARE(hit.value_or(-1), slice);
    }

    // The donut tells which slice the pointer is on, and none when it leaves or lifts; it never
    // changes its own selection.
    void donutPointer()
    {
        QWidget window;
        window.resize(300, 300);
        auto* donut = new ShareDonut({{3, 1}, {}}, 200, &window);
        donut->move(50, 50);
        auto* centre = new QLabel(QStringLiteral("₹4,000"));
        donut->setCentre(centre);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(centre->width() <= int(1.1 * 100));
        QVERIFY((centre->geometry().center() - QPoint(100, 100)).manhattanLength() <= 2);

        QSignalSpy told(donut, &ShareDonut::selectRequested);
        QTest::mouseMove(donut, polar(*donut, 0.75, 300).toPoint());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.last().at(0).value<std::optional<int>>(), std::optional<int>(1));
        QVERIFY(!donut->selected());
        QTest::mouseMove(donut, polar(*donut, 0.75, 90).toPoint());
        QCOMPARE(told.last().at(0).value<std::optional<int>>(), std::optional<int>(0));
        // Over the centre view the hole answers: no slice.
        QTest::mouseMove(donut, QPoint(100, 100));
        QCOMPARE(told.last().at(0).value<std::optional<int>>(), std::nullopt);
        QTest::mousePress(donut, Qt::LeftButton, {}, polar(*donut, 0.75, 90).toPoint());
        QCOMPARE(told.last().at(0).value<std::optional<int>>(), std::optional<int>(0));
        QTest::mouseRelease(donut, Qt::LeftButton, {}, polar(*donut, 0.75, 90).toPoint());
        QCOMPARE(told.last().at(0).value<std::optional<int>>(), std::nullopt);
    }

    void deltaPills_data()
    {
        // clang-format off
        QTest::addColumn<double>("change");
        QTest::addColumn<int>("fallIsGood");  // 1 yes, 0 no, -1 none
        QTest::addColumn<QString>("role");
        QTest::newRow("rise when a fall is good") << 5.0 << 1 << "danger";
        QTest::newRow("fall when a fall is good") << -5.0 << 1 << "success";
        QTest::newRow("rise when a rise is good") << 5.0 << 0 << "success";
        QTest::newRow("fall when a rise is good") << -5.0 << 0 << "danger";
        QTest::newRow("neutral") << -5.0 << -1 << "subtle";
        QTest::newRow("no change, fall good") << 0.0 << 1 << "subtle";
        QTest::newRow("no change, rise good") << 0.0 << 0 << "subtle";
        // clang-format on
    }
    void deltaPills()
    {
        QFETCH(double, change);
        QFETCH(int, fallIsGood);
        QFETCH(QString, role);
        const std::optional<bool> good = fallIsGood < 0 ? std::nullopt : std::optional<bool>(fallIsGood == 1);
        const ColorRole expected = role == u"danger"    ? &LumaqTokens::danger
                                   : role == u"success" ? &LumaqTokens::success
                                                        : &LumaqTokens::subtleText;
        DeltaPill pill(change, {}, good);
        QVERIFY(pill.role() == expected);
        // Painted: the colour at 14 % behind the text, rounded ends.
        const QImage image = render(pill, pill.sizeHint());
        const LumaqTokens& t = tokens();
        QVERIFY(near(image.pixelColor(3, image.height() / 2), over(t.*expected, 0.14), 6));
        QVERIFY(near(image.pixelColor(0, 0), t.surface, 6));
    }

    void largePillText()
    {
        DeltaPill pill(12.5, QStringLiteral("vs March"), true, true);
        QCOMPARE(pill.text(), QString::fromUtf8("▲ 13% vs March"));
        QCOMPARE(pill.accessibleName(), pill.text());
        DeltaPill small(12.5, QStringLiteral("vs March"), true, false);
        QVERIFY(pill.sizeHint().height() > small.sizeHint().height());
        QVERIFY(pill.sizeHint().width() > small.sizeHint().width());
    }

    void palettes()
    {
        QCOMPARE(dashPalette(Brightness::Light)[0], QColor::fromRgba(0xFF2A78D6));
        QCOMPARE(dashPalette(Brightness::Dark)[6], QColor::fromRgba(0xFF9085E9));
        QCOMPARE(dashPalette(Brightness::Light)[5], dashPalette(Brightness::Dark)[5]);
    }
};

LUMAQ_TEST(DashChartsTest)
#include "tst_dash_charts.moc"
