/*
 * Checks the chart's arithmetic and its drawing. The number tests call the Charts functions with
 * tables of inputs and expected results. The drawing tests paint through render() into a
 * transparent image and compare single pixels with theme colours through near(), at points worked
 * out from the plot's margins, slots and bar widths; when that geometry changes, the points here
 * have to move with it. The last test goes through buildCard() and covers the legend, the no-data
 * text and the widget's height.
 */
#include "card_test_support.h"
#include "test_registry.h"
#include "widgets/charts/chart.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

// Makes one unnamed series from each inner list and leaves the type at its default, which the bar
// tests rely on; the line and pie tests set the type afterwards.
ChartData bars(std::vector<std::vector<double>> values, QStringList labels = {})
{
    ChartData d;
    d.labels = labels;
    for (auto& v : values)
        d.series.push_back({{}, std::move(v)});
    return d;
}

QImage render(const ChartData& data, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // With a transparent ground, an alpha of 0 means that nothing was painted at that pixel.
    img.fill(Qt::transparent);
    QPainter p(&img);
    Charts::paint(p, QRectF(0, 0, w, h), data, Charts::Style::fromTokens(tokens()));
    // The painter has to let go of the image before the image is returned.
    p.end();
    return img;
}

// Each channel may differ by up to 7. The alpha limit turns away empty pixels and edge pixels that
// are only partly covered, whatever their colour.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8 && a.alpha() > 240;
}

}  // namespace

class ChartTest : public QObject {
    Q_OBJECT
private slots:
    void shortNumbers_data();
    void shortNumbers();
    void formattedValues_data();
    void formattedValues();
    void scales_data();
    void scales();
    void labelSteps_data();
    void labelSteps();
    void barsSitOnTheirScale();
    void lineAndPieOnRenderedImage();
    void columnSpansKeepEveryExtreme_data();
    void columnSpansKeepEveryExtreme();
    void denseLineShowsEveryPointAndNothingBeyond();
    void hostileDataStaysInsideThePlot_data();
    void hostileDataStaysInsideThePlot();
    void cardShowsLegendAndNoData();
};

void ChartTest::shortNumbers_data()
{
    // clang-format off
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("999") << 999.0 << "999";
    QTest::newRow("1000") << 1000.0 << "1.0k";
    // From 100,000 on the unit is L and from 10,000,000 it is Cr: 150000 / 100000 = 1.5 and
    // 25000000 / 10000000 = 2.5.
    QTest::newRow("150000") << 150000.0 << "1.5L";
    QTest::newRow("25000000") << 25000000.0 << "2.5Cr";
    // 2.25 has an exact binary form, so this is a true tie; rounding to the even digit would give
    // 2.2.
    QTest::newRow("2.25 rounds away from zero") << 2.25 << "2.3";
    QTest::newRow("-0.5") << -0.5 << "-0.5";
    QTest::newRow("-15000") << -15000.0 << "-15.0k";
    QTest::newRow("7.5") << 7.5 << "7.5";
    QTest::newRow("0") << 0.0 << "0";
    // The unit is chosen before rounding: 99999 is below 100,000, and 99.999 then rounds to 100.0
    // instead of moving on to 1.0L.
    QTest::newRow("99999 is still k") << 99999.0 << "100.0k";
    // A value that is not finite gives an empty text here, while formatValue() below writes NaN as
    // 0.
    QTest::newRow("infinite") << double(INFINITY) << "";
    // clang-format on
}

void ChartTest::shortNumbers()
{
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(Charts::shortNumber(x), text);
}

void ChartTest::formattedValues_data()
{
    // clang-format off
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Whole values are written without a decimal and all others with one. The unit stands in
    // front, even of a minus sign.
    QTest::newRow("whole") << 1.0 << "₹1";
    QTest::newRow("fraction") << 2.25 << "₹2.3";
    QTest::newRow("large, no grouping") << 28000.0 << "₹28000";
    QTest::newRow("lakhs, fraction") << -1234567.25 << "₹-1234567.3";
    // What counts is whether the value itself is whole: 2.96 is not, so it keeps its decimal after
    // rounding up to 3.0.
    QTest::newRow("rounds up to a whole") << 2.96 << "₹3.0";
    QTest::newRow("nan is 0") << double(NAN) << "₹0";
    // clang-format on
}

void ChartTest::formattedValues()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(Charts::formatValue(value, QStringLiteral("₹")), text);
}

// The rows follow one rule: the bottom is the lowest value or 0, whichever is less, and the top is
// the highest value. When both meet, the top becomes bottom + 1, so the range is never 0 to divide
// by: 0 0 gives 0 to 1, and a lone -4 gives -4 to -3.
void ChartTest::scales_data()
{
    // clang-format off
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::newRow("10 20 30") << QVariantList{10, 20, 30} << 0.0 << 30.0;
    QTest::newRow("5 5") << QVariantList{5, 5} << 0.0 << 5.0;
    QTest::newRow("0 0") << QVariantList{0, 0} << 0.0 << 1.0;
    // The top stays at -3; it is not raised to 0 for negative data.
    QTest::newRow("-5 -3") << QVariantList{-5, -3} << -5.0 << -3.0;
    QTest::newRow("single negative") << QVariantList{-4} << -4.0 << -3.0;
    QTest::newRow("none") << QVariantList{} << 0.0 << 1.0;
    // clang-format on
}

void ChartTest::scales()
{
    QFETCH(QVariantList, values);
    QFETCH(double, bottom);
    QFETCH(double, top);
    std::vector<double> v;
    for (const auto& x : values)
        v.push_back(x.toDouble());
    const auto scale = Charts::scaleFor(bars({v}));
    QCOMPARE(scale.bottom, bottom);
    QCOMPARE(scale.top, top);
}

// The step is n / 8 rounded up, so that at most 8 labels are written: 12 gives 2 and 100 gives 13.
// It stops growing at 100.
void ChartTest::labelSteps_data()
{
    // clang-format off
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("step");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("8") << 8 << 1;
    QTest::newRow("12") << 12 << 2;
    QTest::newRow("100") << 100 << 13;
    QTest::newRow("800") << 800 << 100;
    // 1000 / 8 would be 125, but the limit of 100 holds, which leaves 10 labels.
    QTest::newRow("1000") << 1000 << 100;
    // clang-format on
}

void ChartTest::labelSteps()
{
    QFETCH(int, n);
    QFETCH(int, step);
    QCOMPARE(Charts::labelStep(n), step);
    // Counts the labels as n / step rounded up; for 100 that is 112 / 13 = 8. Above 800 the limit
    // on the step lets the count pass 8.
    if (n <= 800)
        QVERIFY((n + step - 1) / step <= 8);
}

void ChartTest::barsSitOnTheirScale()
{
    // 300 x 220: plot from x 44 to 292 (W 248), y 8 to 194 (H 186); slots of 248 / 3.
    const auto data = bars({{10, 20, 30}}, {"A", "B", "C"});
    const QImage img = render(data, 300, 220);
    const QColor accent = tokens().accent;
    const double s = 248.0 / 3;
    const double B = 194;
    for (int j = 0; j < 3; ++j) {
        // A bar takes the middle 70% of its slot, less a gap of 2. With slots of 82.67 the first
        // bar runs from 56.4 to 112.3.
        const double left = 44 + j * s + 0.15 * s;
        const double right = left + 0.7 * s - 2;
        // The tops for 10, 20 and 30 are 132, 70 and 8, the last one being the top of the plot.
        const double top = B - (10.0 * (j + 1)) / 30 * 186;
        const int cx = int((left + right) / 2);
        // The samples keep a few pixels away from the bar's top, so a blended edge row cannot
        // decide the result.
        QVERIFY2(near(img.pixelColor(cx, int(top + 4)), accent), qPrintable(QString("bar %1 inside").arg(j)));
        QVERIFY2(!near(img.pixelColor(cx, int(top - 3)), accent), qPrintable(QString("bar %1 above").arg(j)));
        QVERIFY(near(img.pixelColor(int(left + 2), int(B - 2)), accent));
        QVERIFY(!near(img.pixelColor(int(right + 1.5), int(B - 20)), accent));  // the 2 gap
    }
    // Axis numbers: 0, 7.5, 15, 22.5, 30 beside the five grid lines, with the unit in front.
    QCOMPARE(Charts::shortNumber(0 + 30.0 * 1 / 4), QStringLiteral("7.5"));
    // Something was written left of the plot at the top grid line (the "30").
    bool inked = false;
    // Stops at x 37, short of the plot's left edge at 44, so a bar cannot be taken for the number.
    for (int x = 0; x < 38; ++x)
        inked = inked || img.pixelColor(x, 8).alpha() > 0 || img.pixelColor(x, 9).alpha() > 0;
    QVERIFY(inked);

    // Two series of different lengths: the shorter one draws only what it has.
    const QImage two = render(bars({{10, 10, 10}, {10}}, {"A", "B", "C"}), 300, 220);
    const QColor success = tokens().success;
    // Two series share the 70% of the slot, 28.9 each. The second bar of the first slot is centred
    // near x 99; the same place in the second slot must stay free, since that series has one value
    // only.
    const double b = 0.7 * s / 2;
    QVERIFY(near(two.pixelColor(int(44 + 0.15 * s + b + b / 2), int(B - 10)), success));
    QVERIFY(!near(two.pixelColor(int(44 + s + 0.15 * s + b + b / 2), int(B - 10)), success));
}

void ChartTest::lineAndPieOnRenderedImage()
{
    auto line = bars({{0, 30}}, {"A", "B"});
    line.type = ChartData::Type::Line;
    const QImage l = render(line, 300, 220);
    // Points at slot centres: (44 + 62, 194) and (44 + 186, 8).
    QVERIFY(near(l.pixelColor(106, 193), tokens().accent));
    QVERIFY(near(l.pixelColor(230, 9), tokens().accent));
    // Both ends averaged: (106 + 230) / 2 = 168 and (194 + 8) / 2 = 101.
    QVERIFY(near(l.pixelColor(168, 101), tokens().accent));  // on the stroke half way

    // Shares of 1, 1 and 2 out of 4 give slices of 90, 90 and 180 degrees, clockwise from the top.
    ChartData pie = bars({{1, 1, 2}}, {"A", "B", "C"});
    pie.type = ChartData::Type::Pie;
    const QImage p = render(pie, 300, 200);
    // Centre (150, 100), radius 94, hole 51.7: sample the ring at 75.
    auto at = [&](double degreesClockwiseFromNoon) {
        // Taking off 90 moves the zero from three o'clock to noon. Because y grows downwards in an
        // image, a growing angle runs clockwise: 45 lands at (203, 46), in the upper right.
        const double a = (degreesClockwiseFromNoon - 90) * M_PI / 180;
        return p.pixelColor(int(150 + 75 * std::cos(a)), int(100 + 75 * std::sin(a)));
    };
    QVERIFY(near(at(45), tokens().accent));       // first quarter
    QVERIFY(near(at(135), tokens().success));     // second quarter
    QVERIFY(near(at(270), tokens().warning));     // the half
    QCOMPARE(p.pixelColor(150, 100).alpha(), 0);  // the hole shows what is below
    // 45 from the centre is still inside the hole's radius of 51.7.
    QCOMPARE(p.pixelColor(150 + 45, 100).alpha(), 0);

    // A pie whose values sum to 0 draws nothing.
    ChartData zero = bars({{0, 0}}, {"A", "B"});
    zero.type = ChartData::Type::Pie;
    const QImage z = render(zero, 300, 200);
    // A sample every 7 pixels is dense enough to meet a ring or a slice of the size drawn above.
    for (int x = 0; x < 300; x += 7)
        for (int y = 0; y < 200; y += 7)
            QCOMPARE(z.pixelColor(x, y).alpha(), 0);
}

void ChartTest::columnSpansKeepEveryExtreme_data()
{
    // clang-format off
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("slot");
    // 588 is what a width of 640 leaves between the 44 on the left and the 8 on the right. Each
    // column then takes three or four values.
    QTest::newRow("2,000 values in 588 columns") << 2000 << 588.0 / 2000;
    QTest::newRow("a column a value") << 300 << 1.0;
    // With slots wider than a column some columns stay empty: the first values fall in columns 0,
    // 2, 4 and 6.
    QTest::newRow("a value every other column") << 300 << 1.9;
    // Only the first 50 of the 2000 values count, and they fall in columns 0 to 4.
    QTest::newRow("fewer values than given") << 50 << 0.1;
    // clang-format on
}

void ChartTest::columnSpansKeepEveryExtreme()
{
    QFETCH(int, count);
    QFETCH(double, slot);
    // Noise with a lone peak and a lone trough, a NaN and an infinity among them.
    std::vector<double> values;
    // 37 and 100 share no factor, so the noise runs through all of 0 to 99 and is the same on
    // every run.
    for (int j = 0; j < 2000; ++j)
        values.push_back(double((j * 37) % 100));
    // At 777 the peak is drawn only in the row of 2000 values. The trough at 123 is also in the
    // rows of 300, while the NaN and the infinity at 40 and 41 are in every row.
    values[777 % values.size()] = 5000;
    values[123] = -4000;
    values[40] = double(NAN);
    values[41] = double(INFINITY);
    const auto spans = Charts::columnSpans(values, count, slot);
    // Every value drawn lies in the span of the column it falls in, and each span's first, last,
    // lowest and highest are values of that column.
    std::size_t k = 0;
    // Start values beyond the 1e300 that an infinity is cut to, so the first value replaces both.
    double highest = -1e301, lowest = 1e301;
    const int drawn = std::min<int>(count, int(values.size()));
    for (int j = 0; j < drawn; ++j) {
        // A value belongs to the column under the centre of its slot. With a slot of 0.294 values
        // 0 to 2 fall in column 0, and value 3 at 3.5 * 0.294 = 1.03 in column 1.
        const int column = int(std::floor((j + 0.5) * slot));
        // The spans must be in rising column order: k only moves forward while the values are
        // walked.
        while (k < spans.size() && spans[k].column < column)
            ++k;
        QVERIFY2(k < spans.size() && spans[k].column == column, qPrintable(QString("value %1").arg(j)));
        // The value as the spans should hold it: NaN counts as 0 and infinity as 1e300. That makes
        // the infinity the highest of all, so the peak of 5000 is proved by the check on its own
        // column.
        const double v = std::isnan(values[std::size_t(j)]) ? 0 : std::min(values[std::size_t(j)], 1e300);
        QVERIFY(spans[k].low <= v && v <= spans[k].high);
        // A value is the first of its column when the one before it, centred at j - 0.5, falls in
        // another column; the last is found the same way at j + 1.5.
        const bool first = j == 0 || int(std::floor((j - 0.5) * slot)) != column;
        const bool last = j == drawn - 1 || int(std::floor((j + 1.5) * slot)) != column;
        if (first)
            QCOMPARE(spans[k].first, v);
        if (last)
            QCOMPARE(spans[k].last, v);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
    }
    QCOMPARE(k + 1, spans.size());  // no span without a value
    double spanHigh = -1e301, spanLow = 1e301;
    for (const auto& c : spans) {
        spanHigh = std::max(spanHigh, c.high);
        spanLow = std::min(spanLow, c.low);
    }
    QCOMPARE(spanHigh, highest);
    QCOMPARE(spanLow, lowest);
}

void ChartTest::denseLineShowsEveryPointAndNothingBeyond()
{
    // 640 wide: 588 columns for 2,000 values. A flat line at 40 with a lone peak at 100 and a
    // lone trough at 0: both show, with their dots, and nothing is drawn above the peak or
    // between the flat line and the peak elsewhere.
    ChartData data;
    data.type = ChartData::Type::Line;
    std::vector<double> values(2000, 40.0);
    values[1000] = 100;
    values[1500] = 0;
    data.series = {{{}, values}};
    const QImage img = render(data, 640, 220);
    const double s = 588.0 / 2000;
    const double B = 194, H = 186;
    // The values span 0 to 100, so the points are easy to follow: 100 is at y 8, 70 at 63, 40 at
    // 119 and 0 at 194; value 1000 is at x 338.
    auto xOf = [&](int j) { return int(44 + (j + 0.5) * s); };
    auto yOf = [&](double v) { return int(B - v / 100 * H); };
    const QColor accent = tokens().accent;
    QVERIFY(near(img.pixelColor(xOf(1000), yOf(100) + 1), accent));   // the peak's dot
    QVERIFY(near(img.pixelColor(xOf(1000), yOf(70)), accent));        // the stroke up to it
    QVERIFY(!near(img.pixelColor(xOf(1000), yOf(100) - 6), accent));  // nothing above it
    QVERIFY(near(img.pixelColor(xOf(1500), yOf(0) - 1), accent));     // the trough
    QVERIFY(!near(img.pixelColor(xOf(1500), yOf(0) + 6), accent));
    // Places away from both spikes, with the first and the last value among them. The stroke must
    // be there, and 8 pixels above and below it must be free.
    for (int j : {0, 300, 700, 1250, 1999}) {
        QVERIFY2(near(img.pixelColor(xOf(j), yOf(40)), accent), qPrintable(QString("value %1").arg(j)));
        QVERIFY2(!near(img.pixelColor(xOf(j), yOf(40) - 8), accent), qPrintable(QString("above %1").arg(j)));
        QVERIFY2(!near(img.pixelColor(xOf(j), yOf(40) + 8), accent), qPrintable(QString("below %1").arg(j)));
    }
}

void ChartTest::hostileDataStaysInsideThePlot_data()
{
    // clang-format off
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("width");
    QTest::newRow("all negative") << QVariantList{-5, -3} << 300;
    QTest::newRow("single value") << QVariantList{7} << 300;
    QTest::newRow("zeros") << QVariantList{0, 0, 0} << 300;
    QTest::newRow("huge") << QVariantList{1e308, -1e308, 1.0} << 300;
    QTest::newRow("nan and inf") << QVariantList{double(NAN), double(INFINITY), 3} << 300;
    // The margins take 44 + 8 = 52 pixels, so a width of 40 leaves less than nothing for the plot,
    // 52 leaves 0 and 53 leaves a single pixel for six values.
    QTest::newRow("narrower than the gutter") << QVariantList{1, 2} << 40;
    QTest::newRow("just the gutter") << QVariantList{1, 2} << 52;
    QTest::newRow("one pixel of plot") << QVariantList{1, 2, 3, 4, 5, 6} << 53;
    QTest::newRow("zero width") << QVariantList{1, 2} << 0;
    // clang-format on
}

void ChartTest::hostileDataStaysInsideThePlot()
{
    QFETCH(QVariantList, values);
    QFETCH(int, width);
    std::vector<double> v;
    for (const auto& x : values)
        v.push_back(x.toDouble());
    for (auto type : {ChartData::Type::Bar, ChartData::Type::Line, ChartData::Type::Pie}) {
        ChartData data = bars({v});
        data.type = type;
        // An image of width 0 is a null image that cannot be painted on, so the row for zero width
        // draws into one pixel.
        const int w = std::max(width, 1);
        const QImage img = render(data, w, 220);
        // For the line and the pie, getting through the painting is the whole check; the rows
        // sampled below are the limits of the bar plot.
        if (type != ChartData::Type::Bar)
            continue;
        // Nothing in the series colour above the plot or below its bottom edge.
        for (int x = 0; x < w; ++x) {
            // The plot runs from y 8 to 194: three rows above it and three below.
            for (int y : {0, 4, 7, 195, 200, 219})
                QVERIFY2(!near(img.pixelColor(x, y), tokens().accent), qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }
}

void ChartTest::cardShowsLegendAndNoData()
{
    const Built none = buildCard(cardOf("chart", R"({"title": "Spend", "series": []})"));
    QCOMPARE(allTexts(none.card), (QStringList{"Spend", "No data"}));
    // Without data there is no chart widget at all, only the text.
    QVERIFY(!none.card->findChild<ChartWidget*>());
    // A single series given as an object and not in a list counts as no data, although it holds a
    // value.
    const Built wrong = buildCard(cardOf("chart", R"({"series": {"values": [1]}, "labels": "A"})"));
    QCOMPARE(allTexts(wrong.card), QStringList{"No data"});

    const Built pie = buildCard(cardOf("chart", R"({"type": "pie", "unit": "₹", "labels": ["A", "B", "C"],
                                                    "series": [{"values": [1, 1, 2]}]})"));
    // A pie's legend has an entry per label with its value, written as formatValue() does; the
    // other types list the series instead.
    QCOMPARE(textsNamed(pie.card, "legend"), (QStringList{"A · ₹1", "B · ₹1", "C · ₹2"}));
    const Built spend = buildCard(cardOf("chart", R"({"type": "pie", "unit": "₹", "labels": ["Rent", "Food"],
                                                      "series": [{"values": [28000, 1234.56]}]})"));
    QCOMPARE(textsNamed(spend.card, "legend"), (QStringList{"Rent · ₹28000", "Food · ₹1234.6"}));
    QCOMPARE(pie.card->findChild<ChartWidget*>()->height(), 200);
    QCOMPARE(pie.card->findChild<ChartWidget*>()->data().type, ChartData::Type::Pie);

    const Built two = buildCard(cardOf("chart", R"({"type": "Pie", "labels": ["A", "B", "C"],
        "series": [{"name": "Rent", "values": [1, null, "x"]}, {"values": [2]}]})"));
    // A series without a name is called by its position, counted from 1.
    QCOMPARE(textsNamed(two.card, "legend"), (QStringList{"Rent", "Series 2"}));
    auto* chart = two.card->findChild<ChartWidget*>();
    QCOMPARE(chart->height(), 220);
    QCOMPARE(chart->data().type, ChartData::Type::Bar);  // "Pie" is not "pie"
    // Entries that are not numbers become 0 and keep their place, so later values stay under their
    // labels.
    QCOMPARE(chart->data().series[0].values, (std::vector<double>{1, 0, 0}));
}

LUMAQ_TEST(ChartTest)
#include "tst_charts.moc"
