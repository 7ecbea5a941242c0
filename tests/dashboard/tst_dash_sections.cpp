/*
 * Checks the dashboard sections by building them from small JSON payloads and reading back the
 * widgets they produce. Most tests put a section into Held, which gives it a density and a width,
 * shows it, and then finds its parts by object name, so those names are part of what the tests
 * rely on. Rules that need no widget, such as month names, summary lines and peaks, are checked by
 * calling the functions directly. Chart durations are zeroed once for the whole run, while the
 * clock is set by the tests that need a date and reset after each test.
 */
#include "test_registry.h"
#include "json_literal.h"

#include "api/clock.h"
#include "api/timings.h"
#include "widgets/cards/card_view.h"
#include "widgets/charts/dash_charts.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/fill_bar.h"
#include "widgets/dashboard/dash_blocks.h"
#include "widgets/dashboard/dash_sections.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// A section inside a scope of the given density, shown so that it lays out.
struct Held {
    // The density is set on the scope before the section becomes its child, so the section meets
    // the right density from the start. Showing the scope and processing events lets the layouts
    // run, so sizes and positions can be read as soon as the constructor returns.
    Held(DashSection* section, bool dense, int width = 900)
    {
        scope = std::make_unique<QWidget>();
        DashDensity::set(scope.get(), dense);
        auto* column = new QVBoxLayout(scope.get());
        column->setContentsMargins(0, 0, 0, 0);
        section->setParent(scope.get());
        column->addWidget(section);
        view = section;
        scope->resize(width, 800);
        scope->show();
        QCoreApplication::processEvents();
    }
    // Looks the children up afresh on each call, which matters because sections replace their
    // widgets when they rebuild. With the default type it matches any widget of that name, useful
    // where one name is shared by different classes.
    template <typename T = QWidget>
    QList<T*> all(const QString& name) const
    {
        return view->findChildren<T*>(name);
    }
    // Gives null when there is no such child; many tests use that to check that a part was left
    // out.
    template <typename T = QWidget>
    T* one(const QString& name) const
    {
        return view->findChild<T*>(name);
    }
    // Owns the section too, since the section is its child. view is a plain pointer that stays
    // valid only as long as the scope lives.
    std::unique_ptr<QWidget> scope;
    DashSection* view;
};

QStringList texts(const QList<QLabel*>& labels)
{
    QStringList out;
    for (QLabel* l : labels)
        out << l->text();
    return out;
}

}  // namespace

// The section kinds, each built from its payload as the back end sends it.
class DashSectionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test runs this once before the first test, so charts built later in the class start
        // with zero durations and their state can be checked without waiting.
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;
    }
    // Qt Test calls this after each test and each data row, also after a failed one, so a date set
    // with Clock::set doesn't leak into the next.
    void cleanup() { Clock::reset(); }

    void previousMonth_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("previous");  // empty: none
        QTest::newRow("March") << "March"
                               << "February";
        // Spaces around the name and its case are ignored; the full name and its first three
        // letters are both understood.
        QTest::newRow("spaces, lower case") << " march "
                                            << "February";
        QTest::newRow("short") << "Mar"
                               << "February";
        // January wraps round to December.
        QTest::newRow("jan") << "jan"
                             << "December";
        // A label with a year is not taken as a month name, so no previous month results. The hero
        // then has no name to compare with and falls back on other wording.
        QTest::newRow("with a year") << "March 2025"
                                     << "";
        // Four letters are neither the short form nor the full name, so this gives nothing, unlike
        // "Mar" above.
        QTest::newRow("Sept") << "Sept"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void previousMonth()
    {
        QFETCH(QString, label);
        QFETCH(QString, previous);
        // An absent result is turned into an empty string so that one column can hold both
        // outcomes.
        QCOMPARE(previousMonthName(label).value_or(QString()), previous);
    }

    void heroReadsItsPayload_data()
    {
        // In the first row the amount text is shown as sent, the sign of -12 becomes a down arrow,
        // and "March" supplies the "February" in the pill. The chart appears because the journey
        // has totals for this month.
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("pill");  // empty: none
        QTest::addColumn<QString>("facts");
        QTest::addColumn<bool>("chart");
        // clang-format off
        QTest::newRow("March") << R"({"month_label":"March","spent":"₹4,210","vs_last_month_pct":-12,"journey":{"days":[1,2],"this":[1,2],"last":[]}})"
            << "March so far" << "₹4,210" << "▼ 12% vs February" << "" << true;
        // Without a ready text the amount comes from paise: 1234500 / 100 = 12345, shown as
        // ₹12,345. Without a month label both the heading and the pill use general wording, and a
        // count of 1 takes the singular.
        QTest::newRow("no label, paise") << R"({"spent_paise":1234500,"vs_last_month_pct":12,"orders":1,"avg_order":"₹450","days_left":1})"
            << "This month so far" << "₹12,345" << "▲ 12% vs last month" << "1 order · avg ₹450 per order · 1 day left" << false;
        // A missing amount shows a dash instead of zero, a missing change leaves the pill out, and
        // days alone don't bring up a chart when both series are empty.
        QTest::newRow("nothing spent, days but no totals") << R"({"month_label":"March 2025","journey":{"days":[1,2],"this":[],"last":[]}})"
            << "March 2025 so far" << "—" << "" << "" << false;
        // clang-format on
    }
    void heroReadsItsPayload()
    {
        QFETCH(QString, payload);
        QFETCH(QString, heading);
        QFETCH(QString, amount);
        QFETCH(QString, pill);
        QFETCH(QString, facts);
        QFETCH(bool, chart);
        // The UTF-8 bytes are a temporary that lasts until the end of this statement, so the
        // parsing has to be finished by then; the JSON object keeps its own copy of the text.
        Held h(new HeroCard(jsonObject(payload.toUtf8().constData())), false);
        QCOMPARE(h.one<QLabel>(QStringLiteral("heroHeading"))->text(), heading);
        QCOMPARE(h.one<QLabel>(QStringLiteral("hero-amount"))->text(), amount);
        auto* delta = h.one<DeltaPill>(QStringLiteral("hero-delta"));
        // A missing pill counts as an empty string, which is how the data rows write "none". The
        // facts line below is treated the same way.
        QCOMPARE(delta ? delta->text() : QString(), pill);
        auto* factLine = h.one<QLabel>(QStringLiteral("heroFacts"));
        QCOMPARE(factLine ? factLine->text() : QString(), facts);
        QCOMPARE(h.one(QStringLiteral("heroJourney")) != nullptr, chart);
        // The legend goes with the chart: both are there or neither is.
        QCOMPARE(h.one(QStringLiteral("heroLegend")) != nullptr, chart);
    }

    void heroIsSmallerWhenDense()
    {
        const auto payload = jsonObject(R"({"spent":"₹1","journey":{"days":[1],"this":[1]}})");
        for (bool dense : {false, true}) {
            Held h(new HeroCard(payload), dense);
            auto* amount = h.one<QLabel>(QStringLiteral("hero-amount"));
            QCOMPARE(amount->font().pixelSize(), dense ? 32 : 40);
            // Tight figures: letter spacing −1 and a line 1.1 times the size; the heading spaced 0.2.
            QCOMPARE(amount->font().letterSpacing(), -1.0);
            QCOMPARE(amount->font().letterSpacingType(), QFont::AbsoluteSpacing);
            // The line height is 1.1 times the font size in whole pixels: 32 gives 35.2, so 35,
            // and 40 gives 44.
            QCOMPARE(amount->height(), dense ? 35 : 44);
            // Qt keeps letter spacing in 64ths of a pixel.
            QVERIFY(qAbs(h.one<QLabel>(QStringLiteral("heroHeading"))->font().letterSpacing() - 0.2) < 1.0 / 64);
            QCOMPARE(h.one(QStringLiteral("heroJourney"))->height(), dense ? 130 : 180);
        }
        // The same section moved into a dense grid builds itself again.
        QWidget scope;
        // Held is not used here because the density has to change after the section was built. The
        // section is a child of the scope on the stack and is deleted with it.
        DashDensity::set(&scope, false);
        auto* hero = new HeroCard(payload, &scope);
        DashDensity::set(&scope, true);
        QVERIFY(hero->builtDense());
        // The label is looked up after the switch, since the rebuild makes new widgets and a
        // pointer taken earlier could be stale.
        QCOMPARE(hero->findChild<QLabel*>(QStringLiteral("hero-amount"))->font().pixelSize(), 32);
    }

    void monthlyHighlightsAndReadsBars()
    {
        // The date makes 2026-12 the current month. That entry stands in the middle of the list,
        // so the highlight is shown to follow the month and not the position.
        Clock::set(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
        const auto payload = jsonObject(R"({"months":[
            {"ym":"2026-11","spent":"₹4,210","orders":"3"},
            {"ym":"2026-12","label":"Dec","spent_paise":250000,"orders":"3.5","delta_pct":8},
            {"ym":"2026-10","label":"Oct","delta_pct":-8}]})");
        Held h(new MonthlySection(payload), false);
        auto* bars = h.one<MonthBarChart>(QStringLiteral("monthBars"));
        QCOMPARE(bars->data().highlighted, 1);
        // An entry without a label falls back on its year and month.
        QCOMPARE(bars->data().labels, (QStringList{"2026-11", "Dec", "Oct"}));
        // An amount is read from its text (₹4,210 gives 4210) or from paise (250000 gives 2500). A
        // month with neither still gets a bar, of value 0, so the bars stay in step with the
        // labels.
        QCOMPARE(bars->data().values, (std::vector<double>{4210, 2500, 0}));
        QCOMPARE(bars->data().tooltips.at(0), QStringLiteral("₹4,210 · 3 orders"));
        // The order count of "3.5" is not a whole number and is left out, while the text "3"
        // counts as 3 in the tooltip above. The label opens the tooltip only where the payload
        // gave one.
        QCOMPARE(bars->data().tooltips.at(1), QStringLiteral("Dec · ₹2,500"));
        const auto chips = h.all(QStringLiteral("month-chip"));
        QCOMPARE(chips.size(), 3);
        // Three chips but two changes: the November entry has no delta_pct and gets no change
        // label. So deltas[0] belongs to December and deltas[1] to October.
        const auto deltas = h.all<QLabel>(QStringLiteral("monthChipDelta"));
        QCOMPARE(texts(deltas), (QStringList{"▲ 8%", "▼ 8%"}));
        // Spending more is the bad direction, so a rise takes the danger colour and a fall the
        // success colour.
        QVERIFY(static_cast<ToneLabel*>(deltas[0])->role() == &LumaqTokens::danger);
        QVERIFY(static_cast<ToneLabel*>(deltas[1])->role() == &LumaqTokens::success);

        // Without this month among them, the last is highlighted.
        Clock::set(QDateTime(QDate(2027, 3, 1), QTime(12, 0)));
        Held later(new MonthlySection(payload), false);
        QCOMPARE(later.one<MonthBarChart>(QStringLiteral("monthBars"))->data().highlighted, 2);

        // An empty list is a valid payload: the section still exists, but its content is the
        // empty-state block and not a chart.
        Held empty(new MonthlySection(jsonObject(R"({"months":[]})")), false);
        QVERIFY(qobject_cast<DashEmpty*>(empty.view->content()));
    }

    void breakdownRowsAndRemainder_data()
    {
        QTest::addColumn<QString>("others");
        QTest::addColumn<int>("rows");
        // The payload always has ten slices, of which eight get a row. A ninth row appears when
        // "others" carries something to show.
        QTest::newRow("no others") << "null" << 8;
        // An amount of zero doesn't hide the remainder as long as it has a share; with neither, as
        // in the next row, it is dropped.
        QTest::newRow("paise 0, a share") << R"({"paise":0,"share_pct":4})" << 9;
        QTest::newRow("paise 0, no share") << R"({"paise":0})" << 8;
        QTest::newRow("an amount text") << R"({"amount":"₹1,200"})" << 9;
        // A value of the wrong type is treated as if it were missing.
        QTest::newRow("not an object") << "\"lots\"" << 8;
    }
    void breakdownRowsAndRemainder()
    {
        QFETCH(QString, others);
        QFETCH(int, rows);
        boost::json::array slices;
        for (int i = 0; i < 10; ++i)
            slices.push_back(boost::json::object{{"name", "Shop " + std::to_string(i)}, {"paise", 10000}});
        boost::json::object payload{{"slices", slices}, {"others", boost::json::parse(others.toStdString())}};
        Held h(new BreakdownSection(payload), false);
        auto* section = static_cast<BreakdownSection*>(h.view);
        // The section's own count and the legend rows really present are both checked, so the two
        // can't drift apart.
        QCOMPARE(section->rowCount(), rows);
        QCOMPARE(h.all(QStringLiteral("legend-row")).size(), rows);
    }

    void breakdownSelection()
    {
        const auto payload = jsonObject(R"({"window":"in 2024","slices":[
            {"name":"Blinkit","amount":"₹6,120","paise":612000,"share_pct":12.5,"orders":1},
            {"name":"Zepto","amount":"₹3,880","paise":388000}]})");
        Held h(new BreakdownSection(payload), false);
        auto* section = static_cast<BreakdownSection*>(h.view);
        // The donut's centre is replaced when the selection changes, and the old one may still be
        // waiting for its deferred deletion. Sending those events first keeps its labels out of
        // the result; the lookup starts again from the donut each time.
        auto centreTexts = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return texts(h.one(QStringLiteral("breakdownDonut"))
                             ->findChild<QWidget*>(QStringLiteral("donutCentre"))
                             ->findChildren<QLabel*>());
        };
        // With nothing selected the centre shows the sum of the slices: 612000 + 388000 = 1000000
        // paise, so ₹10,000, with the payload's window text below it.
        QCOMPARE(centreTexts(), (QStringList{"₹10,000", "in 2024"}));
        // 12.5 is rounded up to 13.
        QCOMPARE(h.one<QLabel>(QStringLiteral("legendDetails"))->text(), QStringLiteral("13% · 1 order"));
        auto rows = h.all<ClickableSurface>(QStringLiteral("legend-row"));
        QTest::mouseClick(rows[0], Qt::LeftButton);
        QCOMPARE(section->selected(), std::optional<int>(0));
        // The no-break spaces hold "of the total" together, so the line can break only after the
        // percentage.
        QCOMPARE(centreTexts(), (QStringList{"₹6,120", "13% of\u00A0the\u00A0total"}));
        auto* name = h.one<ElidedLabel>(QStringLiteral("donutName"));
        QCOMPARE(name->text(), QStringLiteral("Blinkit"));
        QCOMPARE(name->horizontalAlignment(), Qt::AlignHCenter);
        // Clicking another row moves the selection there; clicking the selected row again clears
        // it, as the next click shows.
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QCOMPARE(section->selected(), std::optional<int>(1));
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QCOMPARE(section->selected(), std::nullopt);
        // Shares only: the centre counts the shops.
        Held shares(
            new BreakdownSection(jsonObject(R"({"slices":[{"name":"a","share_pct":60},{"name":"b","share_pct":40}]})")),
            false);
        // Without amounts there is no total to show, so the centre falls back on the number of
        // slices.
        QCOMPARE(texts(shares.one(QStringLiteral("donutCentre"))->findChildren<QLabel*>()),
                 (QStringList{"2", "shops"}));
    }

    // What the hole says of a slice the keys chose is read whole inside the hole, in the small
    // donut of a dense page too: no line is wider than its label, no label shorter than its lines.
    void donutCentreFitsItsHole_data()
    {
        // The share is varied because "100%" is the widest percentage the line has to hold.
        QTest::addColumn<bool>("dense");
        QTest::addColumn<int>("share");
        // clang-format off
        QTest::newRow("dense, 33%") << true << 33;
        QTest::newRow("dense, 100%") << true << 100;
        QTest::newRow("wide, 33%") << false << 33;
        QTest::newRow("wide, 100%") << false << 100;
        // clang-format on
    }
    void donutCentreFitsItsHole()
    {
        QFETCH(bool, dense);
        QFETCH(int, share);
        boost::json::object payload{
            {"slices",
             boost::json::array{boost::json::object{
                                    {"name", "Blinkit"}, {"amount", "₹6,120"}, {"paise", 612000}, {"share_pct", share}},
                                boost::json::object{{"name", "Zepto"}, {"paise", 388000}}}}};
        Held h(new BreakdownSection(payload), dense);
        auto* donut = h.one<ShareDonut>(QStringLiteral("breakdownDonut"));
        // The slice is chosen from the keyboard, as the centre must fit in this case too: Home
        // selects the first slice once the donut has the focus.
        donut->setFocus(Qt::TabFocusReason);
        QTest::keyClick(donut, Qt::Key_Home);
        QCOMPARE(static_cast<BreakdownSection*>(h.view)->selected(), std::optional<int>(0));
        // Clears away the replaced centre first; otherwise findChild could return the old one and
        // the sizes below would be those of the wrong widget.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* centre = donut->findChild<QWidget*>(QStringLiteral("donutCentre"));
        QVERIFY(centre);
        // The bound is 0.62 of the donut's full diameter, cut to whole pixels: a radius of 100
        // would allow 124.
        QVERIFY(centre->width() <= int(0.62 * 2 * donut->radius()));
        const auto labels = centre->findChildren<QLabel*>();
        // The label joins its words with no-break spaces, so these are turned into ordinary ones
        // in a copy of the texts before the search.
        QVERIFY(texts(labels)
                    .replaceInStrings(QStringLiteral("\u00A0"), QStringLiteral(" "))
                    .contains(QString::number(share) + QStringLiteral("% of the total")));
        for (QLabel* label : labels) {
            // Measured with the label's own font, since the lines of the centre may differ in
            // size.
            const QFontMetrics metrics(label->font());
            // A wrapping label breaks only at its spaces; each piece must fit its width.
            const QStringList pieces = label->wordWrap() ? label->text().split(u' ') : QStringList{label->text()};
            // Splitting at ordinary spaces alone leaves the parts joined by no-break spaces in one
            // piece: "33%" and "of the total" are measured separately, the latter as a whole.
            for (const QString& piece : pieces)
                QVERIFY2(metrics.horizontalAdvance(piece) <= label->width(), qPrintable(piece));
            // A label that wraps also needs the height its text takes at this width, or its last
            // line would be cut off.
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
    }

    // The pointer in the donut's hole clears a slice chosen from the legend, also when the donut
    // last told "none" before the legend was used.
    void donutHoleClearsALegendChoice()
    {
        const auto payload = jsonObject(R"({"slices":[{"name":"a","paise":300},{"name":"b","paise":100}]})");
        Held h(new BreakdownSection(payload), false);
        auto* section = static_cast<BreakdownSection*>(h.view);
        auto* donut = h.one<ShareDonut>(QStringLiteral("breakdownDonut"));
        // The hole is tested at the donut's centre. The point on a slice lies 0.8 of the radius to
        // the right, on the ring, where the first slice, with 300 of 400, is found.
        const QPoint hole(donut->width() / 2, donut->height() / 2);
        const QPoint onSlice(donut->width() / 2 + int(0.8 * donut->radius()), donut->height() / 2);
        QTest::mouseMove(donut, onSlice);
        // Pointer moves arrive through the event loop, so the selection is polled until it changes
        // instead of being compared at once.
        QTRY_COMPARE(section->selected(), std::optional<int>(0));
        QTest::mouseMove(donut, hole);
        QTRY_COMPARE(section->selected(), std::nullopt);
        // The pointer was last in the hole, so the donut has already reported "none". This
        // selection comes from the legend, behind the donut's back.
        QTest::mouseClick(h.all<ClickableSurface>(QStringLiteral("legend-row"))[1], Qt::LeftButton);
        QCOMPARE(section->selected(), std::optional<int>(1));
        // Two pixels off the earlier position, because moving the pointer to where it already is
        // might bring no move event. It is still well inside the hole.
        QTest::mouseMove(donut, hole + QPoint(2, 2));
        QTRY_COMPARE(section->selected(), std::nullopt);
    }

    // The hour bands: boxes of radius 10, padding 10 by 6, 12.5 semi-bold; the peak tinted with
    // the accent, the others on the raised surface in muted text.
    void patternHourChips()
    {
        const auto payload = jsonObject(R"({"hours":[{"label":"9–12","orders":3},{"label":"7–10 pm","orders":9}]})");
        Held h(new PatternSection(payload), true);
        // The peak has an object name of its own, so the two lists don't overlap: 9 orders make
        // the second band the peak and leave one ordinary chip.
        const auto others = h.all<DashCard>(QStringLiteral("hourChip"));
        const auto peaks = h.all<DashCard>(QStringLiteral("peakHour"));
        QCOMPARE(others.size(), 1);
        QCOMPARE(peaks.size(), 1);
        const LumaqTokens& t = tokens();
        for (DashCard* chip : {others[0], peaks[0]}) {
            const bool peak = chip == peaks[0];
            QCOMPARE(chip->radius(), 10.0);
            QCOMPARE(chip->shownPadding(), QMargins(10, 6, 10, 6));
            QCOMPARE(chip->shownFill(), peak ? withAlpha(t.accent, 0.12) : t.secondSurface);
            auto* label = chip->findChild<ToneLabel*>(QStringLiteral("hourText"));
            QCOMPARE(label->text(), peak ? QStringLiteral("7–10 pm · 9 orders") : QStringLiteral("9–12 · 3 orders"));
            QVERIFY(label->role() == (peak ? &LumaqTokens::accent : &LumaqTokens::mutedText));
            // Font pixel sizes are whole numbers, so the 12.5 of the design is 13 here.
            QCOMPARE(label->font().pixelSize(), 13);
            QCOMPARE(label->font().weight(), QFont::DemiBold);
        }
    }

    void breakdownSitsBesideItsLegendWhenWide_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        // The switch is at 560 pixels, or 330 when dense, and the limit itself already puts the
        // legend beside the donut. The rows test one pixel on either side of it.
        QTest::newRow("559") << false << 559 << false;
        QTest::newRow("560") << false << 560 << true;
        QTest::newRow("dense 329") << true << 329 << false;
        QTest::newRow("dense 330") << true << 330 << true;
    }
    void breakdownSitsBesideItsLegendWhenWide()
    {
        QFETCH(bool, dense);
        QFETCH(int, width);
        QFETCH(bool, beside);
        // The card's padding (16 across, 12 when dense) lies between the section and its content.
        Held h(new BreakdownSection(jsonObject(R"({"slices":[{"name":"a","paise":100}]})")), dense,
               width + (dense ? 24 : 32));
        QWidget* body = h.one(QStringLiteral("breakdownBody"));
        // Makes sure the padding was added correctly before the direction is judged: 560 needs a
        // section of 592, and 330 when dense needs 354. If the card's padding changes, this line
        // fails first.
        QCOMPARE(body->width(), width);
        auto* box = static_cast<QBoxLayout*>(body->layout());
        QCOMPARE(box->direction() == QBoxLayout::LeftToRight, beside);
    }

    void compareTable()
    {
        // The rows cover the ways a change can be judged: a fall where down is good, a rise where
        // down is good, a change with no stated direction, and a change that is not a number.
        const auto payload = jsonObject(R"({"this_label":"April","rows":[
            {"label":"Spent","this":1234,"last":"₹1,000","delta_pct":-10,"good_when":"down"},
            {"label":"Orders","this":"3","last":"2","delta_pct":10,"good_when":"down"},
            {"label":"Refunds","this":"0","last":"1","delta_pct":-10},
            {"label":"Other","this":"x","last":"y","delta_pct":"lots"}]})");
        Held h(new CompareSection(payload), false);
        QCOMPARE(h.one<QLabel>(QStringLiteral("compareThis"))->text(), QStringLiteral("APRIL"));
        // The payload has no label for this column, so the default heading appears, in capitals
        // like the given one.
        QCOMPARE(h.one<QLabel>(QStringLiteral("compareLast"))->text(), QStringLiteral("LAST MONTH"));
        // Fetched as plain widgets because the name is shared by two kinds: the first three are
        // pills, while the fourth, without a usable number, is a label with a dash.
        const auto changes = h.all(QStringLiteral("compareChange"));
        QCOMPARE(changes.size(), 4);
        QVERIFY(static_cast<DeltaPill*>(changes[0])->role() == &LumaqTokens::success);
        QVERIFY(static_cast<DeltaPill*>(changes[1])->role() == &LumaqTokens::danger);
        QVERIFY(static_cast<DeltaPill*>(changes[2])->role() == &LumaqTokens::subtleText);
        QCOMPARE(static_cast<QLabel*>(changes[3])->text(), QStringLiteral("—"));
        // A bare number is shown with neither a rupee sign nor grouping, so 1234 must appear
        // exactly so in some label of the table.
        bool shownUnchanged = false;
        for (QLabel* l : h.view->findChildren<QLabel*>())
            shownUnchanged = shownUnchanged || l->text() == u"1234";
        QVERIFY(shownUnchanged);
    }

    // A row without a change pill stands as high as one with it, and the closing sentence keeps
    // off the table's last row.
    void compareRowsStandAlikeAndTheSentenceKeepsOff()
    {
        // The third row has no delta_pct and therefore no pill, which makes it the one that could
        // end up lower than the others.
        const auto payload = jsonObject(R"({"sentence":"More, smaller orders: quick-commerce top-ups add up.","rows":[
            {"label":"Spent","this":"₹18,420","last":"₹16,390","delta_pct":12},
            {"label":"Average order","this":"₹801","last":"₹863","delta_pct":-7,"good_when":"down"},
            {"label":"Refunds","this":"₹1,299","last":"₹0"}]})");
        for (bool dense : {false, true}) {
            Held h(new CompareSection(payload), dense, 412);
            // At its own height: a taller scope would share its room out among the rows.
            h.scope->resize(412,
                            h.view->hasHeightForWidth() ? h.view->heightForWidth(412) : h.view->sizeHint().height());
            // The resize above only takes effect on the children once the layouts have run, so the
            // events come before any height is read.
            QCoreApplication::processEvents();
            const auto labels = h.all<QLabel>(QStringLiteral("compareLabel"));
            QCOMPARE(labels.size(), 3);
            for (QLabel* label : labels)
                QCOMPARE(label->height(), labels.first()->height());
            auto* sentence = h.view->findChild<DashSentence*>();
            QVERIFY(sentence && sentence->isVisible());
            // Both positions are converted to the section's coordinates, as the label and the
            // sentence may have different parents. At least 4 pixels must lie between them.
            const int lastRowEnd = labels.last()->mapTo(h.view, QPoint(0, labels.last()->height())).y();
            QVERIFY2(sentence->mapTo(h.view, QPoint()).y() >= lastRowEnd + 4,
                     qPrintable(QStringLiteral("the sentence starts at %1, the last row ends at %2")
                                    .arg(sentence->mapTo(h.view, QPoint()).y())
                                    .arg(lastRowEnd)));
        }
    }

    // In a dense grid's narrow card a legend name shows whole beside its amount: the detail line
    // under the amount takes none of the name's line.
    void legendNamesShowWholeBesideTheirAmounts()
    {
        const auto payload = jsonObject(R"({"window":"this month","slices":[
            {"name":"Blinkit","amount":"₹6,120","paise":612000,"share_pct":33,"orders":9},
            {"name":"Zepto","amount":"₹3,870","paise":387000,"share_pct":21,"orders":6},
            {"name":"Myntra","amount":"₹1,499","paise":149900,"share_pct":8,"orders":1}],
            "others":{"amount":"₹1,541","paise":154100,"share_pct":8,"orders":1}})");
        // 412 is the width of the whole section; the card's padding and the donut leave the legend
        // less than that.
        Held h(new BreakdownSection(payload), true, 412);
        QList<ElidedLabel*> names;
        for (ClickableSurface* row : h.all<ClickableSurface>(QStringLiteral("legend-row")))
            names << row->findChild<ElidedLabel*>();
        // Three slices and the remainder make four rows. The count is checked first, so that an
        // empty list can't let the loop below pass without testing anything.
        QCOMPARE(names.size(), 4);
        for (ElidedLabel* name : names)
            QVERIFY2(!name->isElided(), qPrintable(name->text() + QStringLiteral(" shows as ") + name->shownText()));
        // The remainder comes last and has no name in the payload, so the section supplies this
        // one.
        QCOMPARE(names.last()->text(), QStringLiteral("Everything else"));
    }

    // The closing sentence of the items starts with the note above it and the rows' badges, not
    // at the card's narrow padding.
    void itemsSentenceStartsWithItsNote()
    {
        const boost::json::object payload{
            {"items", boost::json::array{boost::json::object{{"name", "Milk"}, {"times", 3}}}},
            {"unit_note", "Prices are per pack as ordered."},
            {"sentence", "Milk and eggs are the steadiest."}};
        Held h(new ItemsSection(payload, [](const QString&) {}), true, 525);
        QLabel* note = nullptr;
        // The note is found by the start of its text.
        for (QLabel* l : h.view->findChildren<QLabel*>())
            if (l->text().startsWith(u"Prices"))
                note = l;
        QVERIFY(note);
        auto* sentence = h.view->findChild<DashSentence*>();
        QVERIFY(sentence);
        // Takes the left edge of the note's contents, not of the label itself, so that any inner
        // margin counts and the sentence is compared with where the text begins.
        const int noteStart = note->mapTo(h.view, QPoint(note->contentsRect().left(), 0)).x();
        QCOMPARE(sentence->mapTo(h.view, QPoint()).x(), noteStart);
    }

    void sourceSummaryLine_data()
    {
        // In the first row the blank address is skipped and the others keep at most three
        // characters before the @: "priya" becomes "pri…" and "ab" becomes "ab…". The last sync at
        // 09:00 against a clock at 12:00 gives "3 h ago".
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("line");
        // clang-format off
        QTest::newRow("every part") << R"({"mailboxes":[{"email":"priya@gmail.com"},{"email":""},{"email":"ab@x.io"}],"months":6,"from":"2026-06-01","to":"2026-12-13","purchases":240,"last_synced_at":"2026-12-15T09:00:00Z"})"
            << "From your Gmail pri…@gmail.com, ab…@x.io · 6 months of mails (1 Jun → 13 Dec) · 240 purchases · synced 3 h ago";
        // Without a number of months the dates stand as a part of their own instead of in brackets
        // after the count.
        QTest::newRow("from and to only") << R"({"from":"2026-06-01","to":"2026-12-13"})"
            << "From your Gmail · mails from 1 Jun to 13 Dec";
        QTest::newRow("months as text") << R"({"months":"6","purchases":1})" << "From your Gmail · 6 months of mails · 1 purchase";
        // A date without a time counts as midnight. Two weeks back is too far for an age in hours,
        // so the date itself is shown.
        QTest::newRow("a date alone, a week back") << R"({"last_synced_at":"2026-12-01"})" << "From your Gmail · synced Dec 1 12:00 AM";
        // Values that can't be read as a number or a date drop their part, and the rest of the
        // line still stands.
        QTest::newRow("months in words") << R"({"months":"six","last_synced_at":"yesterday"})" << "From your Gmail";
        // A ready text wins over the other fields; the 6 months are ignored.
        QTest::newRow("a text replaces all") << R"({"text":"Read from your bank","months":6})" << "Read from your bank";
        // clang-format on
    }
    void sourceSummaryLine()
    {
        QFETCH(QString, payload);
        QFETCH(QString, line);
        // The clock is set in UTC to match the Z in the sync time, so the age doesn't depend on
        // the machine's time zone.
        Clock::set(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
        QCOMPARE(sourceSummary(jsonObject(payload.toUtf8().constData())), line);
    }

    void sourceBannerNoteAndChip()
    {
        QString asked;
        const auto payload = jsonObject(R"({"note":"Only order mails","more_prompt":"Read more"})");
        // The callback stores what the banner asks for in a local variable by reference, so asked
        // is declared before the banner and outlives it.
        Held wide(new SourceBanner(payload, [&](const QString& t) { asked = t; }), false);
        QVERIFY(wide.one(QStringLiteral("sourceNote")));
        QVERIFY(!wide.one(QStringLiteral("sourceNoteIcon")));
        // "Get more history": its label 12 high and semibold, the label and its 14-pixel history
        // mark in the accent colour, on no tint.
        auto* more = wide.one<Chip>(QStringLiteral("sourceMore"));
        QCOMPARE(more->font().pixelSize(), 12);
        QCOMPARE(more->font().weight(), QFont::DemiBold);
        QVERIFY(!more->tone());
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("Read more"));
        // When dense, the note gives way to an icon that carries the same text as its tooltip, so
        // the text stays reachable.
        Held dense(new SourceBanner(payload, [](const QString&) {}), true);
        QVERIFY(!dense.one(QStringLiteral("sourceNote")));
        QCOMPARE(dense.one(QStringLiteral("sourceNoteIcon"))->toolTip(), QStringLiteral("Only order mails"));
        // Empty strings count as missing: neither the note nor the button is made.
        Held bare(new SourceBanner(jsonObject(R"({"note":"","more_prompt":""})"), [](const QString&) {}), false);
        QVERIFY(!bare.one(QStringLiteral("sourceMore")));
        QVERIFY(!bare.one(QStringLiteral("sourceNote")));
    }

    void itemsShowAllToggles()
    {
        boost::json::array items;
        // Thirteen is one more than the 12 rows shown at first, the smallest list that gets a
        // button at this density.
        for (int i = 1; i <= 13; ++i)
            items.push_back(boost::json::object{{"name", "Item " + std::to_string(i)}});
        QString asked;
        Held h(new ItemsSection(boost::json::object{{"items", items}}, [&](const QString& t) { asked = t; }), false);
        QCOMPARE(h.all(QStringLiteral("itemRow")).size(), 12);
        auto* toggle = h.one<QPushButton>(QStringLiteral("itemsToggle"));
        QCOMPARE(toggle->text(), QStringLiteral("Show all 13"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(h.all(QStringLiteral("itemRow")).size(), 13);
        // The button is looked up again after a click and not reused through toggle, as the
        // rebuild may have replaced it.
        QCOMPARE(h.one<QPushButton>(QStringLiteral("itemsToggle"))->text(), QStringLiteral("Show top 12"));
        // Index 2 is the third row. Clicking it passes on a question made from the item's name.
        QTest::mouseClick(h.all<ClickableSurface>(QStringLiteral("itemRow")).at(2), Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("Show my purchase history of Item 3"));
        QTest::mouseClick(h.one<QPushButton>(QStringLiteral("itemsToggle")), Qt::LeftButton);
        QCOMPARE(h.all(QStringLiteral("itemRow")).size(), 12);

        // 12 items: no button; 7 items dense: 6 rows and the button, all 7 in one column.
        items.erase(items.begin());
        Held twelve(new ItemsSection(boost::json::object{{"items", items}}, [](const QString&) {}), false);
        QVERIFY(!twelve.one(QStringLiteral("itemsToggle")));
        // Keeps the first seven of the remaining items, one more than the six rows a dense section
        // starts with.
        items.resize(7);
        Held dense(new ItemsSection(boost::json::object{{"items", items}}, [](const QString&) {}), true);
        QCOMPARE(dense.all(QStringLiteral("itemRow")).size(), 6);
        QCOMPARE(dense.one<QPushButton>(QStringLiteral("itemsToggle"))->text(), QStringLiteral("Show all 7"));
        // Changing the density of a section already on show rebuilds it. Seven is below the limit
        // of 12, so the button goes as well.
        DashDensity::set(dense.scope.get(), false);
        QCOMPARE(dense.all(QStringLiteral("itemRow")).size(), 7);
        QVERIFY(!dense.one(QStringLiteral("itemsToggle")));
    }

    void itemRowReadsItsItem_data()
    {
        // In the first row a trend of 12.4 is rounded to 12 in the hint, and the status "soon" is
        // turned into "Buy soon".
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("counts");  // empty: none
        QTest::addColumn<QString>("status");  // empty: no chip
        QTest::addColumn<QString>("hint");    // empty: no price line
        // clang-format off
        QTest::newRow("all") << R"({"name":"Milk","times":3,"qty":6,"spent":"₹300","avg_price":"₹50","price_trend_pct":12.4,"status":"soon"})"
            << "3 times · 6 units" << "Buy soon" << "Price went up 12% since you started buying it";
        // A trend of zero is no change worth telling, so the hint just explains the price. Without
        // a quantity the counts stop after the number of times.
        QTest::newRow("flat trend, ok") << R"({"name":"Eggs","times":1,"avg_price":"₹96","price_trend_pct":0,"status":"ok"})"
            << "1 time" << "Stocked" << "Average price per unit";
        // The status is matched by exact case, so "Soon" gives no chip. A trend alone gives no
        // price line, since there is no price for it to belong to.
        QTest::newRow("trend without price, Soon") << R"({"name":"Tea","price_trend_pct":-5,"status":"Soon"})"
            << "" << "" << "";
        // clang-format on
    }
    void itemRowReadsItsItem()
    {
        QFETCH(QString, item);
        QFETCH(QString, counts);
        QFETCH(QString, status);
        QFETCH(QString, hint);
        // Each data row is one item; it is wrapped in a list here because the section reads a
        // whole payload.
        boost::json::object payload{{"items", boost::json::array{boost::json::parse(item.toStdString())}}};
        Held h(new ItemsSection(payload, [](const QString&) {}), false);
        auto* countLine = h.one<QLabel>(QStringLiteral("itemCounts"));
        QCOMPARE(countLine ? countLine->text() : QString(), counts);
        auto* chip = h.one<QAbstractButton>(QStringLiteral("itemStatus"));
        QCOMPARE(chip ? chip->text() : QString(), status);
        QWidget* price = h.one(QStringLiteral("itemPrice"));
        QCOMPARE(price ? price->toolTip() : QString(), hint);
    }

    void reorderRow_data()
    {
        // The days used are the interval less the days left. In the first row 14 - 3 = 11, and 11
        // / 14 = 0.786 fills the bar to 79 percent.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("due");
        QTest::addColumn<int>("barPercent");  // -1: no bar
        QTest::addColumn<QString>("used");
        // clang-format off
        QTest::newRow("3 of 14") << R"({"name":"a","days_left":3,"every_days":14})" << "Due in 3 days" << 79 << "11 of about 14 days used";
        // Past the due date the days used go on counting, 10 + 2 = 12, but the bar stops at 100
        // percent.
        QTest::newRow("overdue") << R"({"name":"a","days_left":-2,"every_days":10})" << "2 days overdue" << 100 << "12 of about 10 days used";
        QTest::newRow("today") << R"({"name":"a","days_left":0,"every_days":7})" << "Due today" << 100 << "7 of about 7 days used";
        // More days left than the interval would give 14 - 20 = -6; both the bar and the text stop
        // at 0.
        QTest::newRow("fresh") << R"({"name":"a","days_left":20,"every_days":14})" << "Due in 20 days" << 0 << "0 of about 14 days used";
        // An interval of 0 can't be divided by, so the bar and the usage line are left out and the
        // due label stays.
        QTest::newRow("no interval") << R"({"name":"a","days_left":5,"every_days":0})" << "Due in 5 days" << -1 << "";
        // clang-format on
    }
    void reorderRow()
    {
        QFETCH(QString, item);
        QFETCH(QString, due);
        QFETCH(int, barPercent);
        QFETCH(QString, used);
        boost::json::object payload{{"items", boost::json::array{boost::json::parse(item.toStdString())}}};
        Held h(new ReorderSection(payload, [](const QString&) {}), false);
        QCOMPARE(h.one<QAbstractButton>(QStringLiteral("reorderDue"))->text(), due);
        auto* bar = h.one<FillBar>(QStringLiteral("reorderBar"));
        // -1 can't come from a bar, whose lowest value is 0, so it stands for a missing one.
        QCOMPARE(bar ? int(std::round(bar->fraction() * 100)) : -1, barPercent);
        auto* usedLine = h.one<QLabel>(QStringLiteral("reorderUsed"));
        QCOMPARE(usedLine ? usedLine->text() : QString(), used);
    }

    void reorderMerchantsAndButton()
    {
        QString asked;
        const auto payload = jsonObject(R"({"order_prompt":"List it","merchants":[
            {"merchant":"Acme","next_on":"2026-12-16","every_days":14,"avg":"₹1,240"},
            {"merchant":"Shop","next_on":"soon","every_days":7.9},
            {"merchant":"One","every_days":1}]})");
        // A date that can be read is written out with its weekday, while "soon" is shown as sent.
        // The interval of 7.9 is cut to 7, not rounded, an interval of 1 takes the singular, and a
        // missing average drops its part.
        Held h(new ReorderSection(payload, [&](const QString& t) { asked = t; }), false);
        QCOMPARE(texts(h.all<QLabel>(QStringLiteral("reorderMerchant"))),
                 (QStringList{"Acme order likely around Wed 16 Dec · about every 14 days · usually ₹1,240",
                              "Shop order likely around soon · about every 7 days",
                              "One order likely around  · about every 1 day"}));
        QTest::mouseClick(h.one<QPushButton>(QStringLiteral("reorderList")), Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("List it"));
    }

    void patternPeaks_data()
    {
        // In the first row the named peak day beats the counts: "Saturday" matches the label
        // "Sat", although Friday has more orders. Of the two hours with 5 orders the first wins,
        // index 1.
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("busiest");  // -1: none
        QTest::addColumn<int>("peak");
        // clang-format off
        QTest::newRow("peak day wins") << R"({"peak_day":"Saturday","weekdays":[{"label":"Fri","orders":9},{"label":"Sat","orders":2}],"hours":[{"orders":3},{"orders":5},{"orders":5}]})" << 1 << 1;
        // The text "4" counts as the number 4 and ties with Sunday, and the earlier day wins.
        // There are no hours, so there is no peak hour.
        QTest::newRow("most orders") << R"({"weekdays":[{"label":"Fri","orders":2},{"label":"Sat","orders":"4"},{"label":"Sun","orders":4}]})" << 1 << -1;
        // A missing count is taken as 0, and with no orders at all no day is called the busiest.
        QTest::newRow("all zero") << R"({"weekdays":[{"label":"Fri"},{"label":"Sat","orders":0}]})" << -1 << -1;
        // clang-format on
    }
    void patternPeaks()
    {
        QFETCH(QString, payload);
        QFETCH(int, busiest);
        QFETCH(int, peak);
        const auto p = jsonObject(payload.toUtf8().constData());
        QCOMPARE(PatternSection::busiestDay(p).value_or(-1), busiest);
        QCOMPARE(PatternSection::peakHour(p).value_or(-1), peak);
    }

    void qualityLine_data()
    {
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing") << R"({})"
                                 << "No problems";
        QTest::newRow("clean") << R"({"orders":12})"
                               << "No problems in 12 orders";
        // Kinds with a count of zero are left out, and the rate of 9.5 is rounded to 10.
        QTest::newRow("problems") << R"({"refunds":1,"cancelled":0,"failed":2,"orders":30,"rate_pct":9.5})"
                                  << "1 refund, 2 failed in 30 orders (10%)";
        // Out of range counts as missing: a rate of 1e300, counts past a billion.
        QTest::newRow("rate of 1e300") << R"({"refunds":1,"orders":30,"rate_pct":1e300})"
                                       << "1 refund in 30 orders";
        QTest::newRow("rate as a huge text") << R"({"failed":1,"rate_pct":"-1e300"})"
                                             << "1 failed";
        // With the refunds and the orders both out of range, only the failed count is left, and
        // without a usable order count the "in … orders" part goes too.
        QTest::newRow("counts past a billion") << R"({"refunds":9.3e18,"failed":1,"orders":18446744073709551615})"
                                               << "1 failed";
    }
    void qualityLine()
    {
        QFETCH(QString, merchant);
        QFETCH(QString, line);
        QCOMPARE(QualitySection::qualityLine(jsonObject(merchant.toUtf8().constData())), line);
    }

    void qualityRatingChips()
    {
        // A known rating may have other wording, as "Watch" does; an unknown one is shown as sent,
        // and a merchant without one is "Unrated". Seven merchants are needed to see the dense
        // limit of five rows below.
        const auto payload = jsonObject(R"({"merchants":[{"rating":"Reliable"},{"rating":"Watch"},{"rating":"Poor"},
            {"rating":"reliable"},{},{},{}]})");
        Held h(new QualitySection(payload), false);
        QStringList shown;
        for (auto* chip : h.all<QAbstractButton>(QStringLiteral("qualityRating")))
            shown << chip->text();
        QCOMPARE(shown, (QStringList{"Reliable", "Keep an eye", "Poor", "reliable", "Unrated", "Unrated", "Unrated"}));
        Held dense(new QualitySection(payload), true);
        QCOMPARE(dense.all(QStringLiteral("qualityRow")).size(), 5);
    }

    void insightsColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // The limits are 1000 and 700, both inclusive. The step goes from four columns straight to
        // two, which splits four tiles evenly.
        QTest::newRow("1200") << 1200.0 << 4;
        QTest::newRow("1000") << 1000.0 << 4;
        QTest::newRow("999") << 999.0 << 2;
        QTest::newRow("700") << 700.0 << 2;
        QTest::newRow("699") << 699.0 << 1;
    }
    void insightsColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(InsightsSection::columnsFor(width), columns);
        const auto payload = jsonObject(R"({"items":[{"title":"a"},{"title":"b"},{"title":"c"},{"title":"d"}]})");
        // Checks the real layout as well as columnsFor(), so a section that calculates the columns
        // correctly but places its tiles otherwise still fails.
        Held h(new InsightsSection(payload), false, int(width));
        const auto tiles = h.all(QStringLiteral("insight-tile"));
        QCOMPARE(tiles.size(), 4);
        int onFirstLine = 0;
        // Adds 1 for each tile at the same height as the first. With four tiles the first line is
        // full at any of the column counts, so the sum equals the number of columns.
        for (QWidget* t : tiles)
            onFirstLine += t->y() == tiles.first()->y();
        QCOMPARE(onFirstLine, columns);
    }

    // An insight tile's own inner padding: 11 all round when dense, 14 otherwise.
    void insightTilePadding_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::addColumn<int>("padding");
        QTest::newRow("dense") << true << 11;
        QTest::newRow("roomy") << false << 14;
    }
    void insightTilePadding()
    {
        QFETCH(bool, dense);
        QFETCH(int, padding);
        const auto payload = jsonObject(R"({"items":[{"icon":"x","title":"a","body":"b","tone":"good"}]})");
        Held h(new InsightsSection(payload), dense);
        DashDensity::notify(h.scope.get());  // as a dashboard's grid tells the cells it holds
        auto* tile = qobject_cast<DashCard*>(h.one(QStringLiteral("insight-tile")));
        QVERIFY(tile);
        QCOMPARE(tile->shownPadding(), QMargins(padding, padding, padding, padding));
    }

    void dispatchAndCardFallback()
    {
        // Section kinds are matched by exact case: "Source" is unknown and falls back on a card,
        // while "source" gives the banner. The sections have no parent here, so the unique_ptr
        // deletes them.
        const std::unique_ptr<DashSection> capital(makeSectionBody(QStringLiteral("Source"), {}, {}));
        QVERIFY(qobject_cast<CardSection*>(capital.get()));
        const std::unique_ptr<DashSection> banner(makeSectionBody(QStringLiteral("source"), {}, {}));
        QVERIFY(qobject_cast<SourceBanner*>(banner.get()));
        boost::json::array items;
        for (int i = 0; i < 10; ++i)
            items.push_back(boost::json::object{{"title", "Row " + std::to_string(i)}});
        const boost::json::object payload{{"title", "T"}, {"subtitle", "S"}, {"items", items}, {"note", "n"}};
        // When dense the list is cut to six items; title and subtitle are taken out, and other
        // fields such as the note remain.
        const auto dense = CardSection::cardPayload(payload, true);
        QCOMPARE(dense.at("items").as_array().size(), std::size_t(6));
        QVERIFY(!dense.contains("title") && !dense.contains("subtitle") && dense.contains("note"));
        QCOMPARE(CardSection::cardPayload(payload, false).at("items").as_array().size(), std::size_t(10));
        QCOMPARE(payload.at("items").as_array().size(), std::size_t(10));  // the page's document is untouched
        // A null callback is accepted here, as nothing is clicked; the check is that the fallback
        // really holds a card.
        Held h(new CardSection(QStringLiteral("list"), payload, nullptr), true);
        QVERIFY(h.view->findChild<CardView*>());
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it, as the next line does.
LUMAQ_TEST(DashSectionsTest)
#include "tst_dash_sections.moc"
