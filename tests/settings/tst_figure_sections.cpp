/*
 * Checks the usage, storage and analytics settings pages against a running test server, and the
 * static rules behind their texts and bars by direct calls. A page test posts its figures first,
 * opens the section through the fixture and then polls labels, bars and empty boxes, because
 * replies arrive through the event loop. New figures are also posted while a page is open; a
 * reload or a change of period then fetches them. One fixture serves the whole class: it is
 * started once, made fresh before each test and restored at the end, so no test may build on what
 * another one stored.
 */
#include "account_fixture.h"
#include "test_registry.h"

#include "settings/analytics_section.h"
#include "settings/section_loaders.h"
#include "settings/storage_section.h"
#include "settings/usage_section.h"
#include "widgets/charts/count_bars.h"
#include "widgets/common/fill_bar.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QDateTime>

// The pages of figures over the real back end: usage (the limit left, the month's statistics),
// storage (the quota bar, the groups, deleting a stored file) and analytics (the period, the
// charts and their empty texts); the pure rules behind their texts and bars as tables.
class FigureSectionsTest : public QObject {
    Q_OBJECT

    void setFigures(const char* json)
    {
        // A literal that is not valid JSON throws in the parse, before anything is sent. Posting
        // does not touch a page that is already open, so callers open, reload or switch the period
        // afterwards.
        f.server.request("POST", QStringLiteral("/__dev/data-figures"), boost::json::parse(json));
    }
    template <typename T>
    static QString labelText(QWidget* within, const char* objectName)
    {
        auto* label = within->findChild<T*>(QString::fromLatin1(objectName));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Visibility is asked relative to the given widget, so boxes that are hidden inside it do not
    // count. The order is that of the widget tree, and the comparisons below depend on it.
    static QStringList emptyTexts(QWidget* within)
    {
        QStringList out;
        for (auto* box : within->findChildren<EmptyBox*>())
            if (box->isVisibleTo(within))
                out << box->text();
        return out;
    }
    // Finds a figure by its direct child named "statValue" and reads the accessible name, such as
    // "Turns: 12". Without the direct-child limit the figure's own parents would match as well and
    // add lines to the list.
    static QStringList stats(QWidget* within)
    {
        QStringList out;
        for (auto* w : within->findChildren<QWidget*>())
            if (w->findChild<ToneLabel*>(QStringLiteral("statValue"), Qt::FindDirectChildrenOnly))
                out << w->accessibleName();
        return out;
    }
    // The title must match exactly, and a hidden row counts as absent. Null therefore serves as
    // the "row is gone" answer in the polling checks.
    static SettingsRow* row(QWidget* within, const QString& title)
    {
        for (auto* r : within->findChildren<SettingsRow*>())
            if (r->title() == title && r->isVisibleTo(within))
                return r;
        return nullptr;
    }
    // A null row gives a readable text, so a poll survives the moment when the rows are being
    // replaced. A row that is found must have a description label.
    static QString description(SettingsRow* r)
    {
        return r ? r->findChild<ElidedLabel*>(QStringLiteral("settingsRowDescription"))->text()
                 : QStringLiteral("<no row>");
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Toasts are cut to 60 ms for the test; cleanup() puts the saved times back, so the short time
    // does not leak into other test classes.
    void init()
    {
        QVERIFY(f.fresh());
        Timings::current().toastMs = 60;
    }
    void cleanup() { Timings::current() = timings.saved; }
    void cleanupTestCase() { f.restore(); }

    // ---- the rules

    void theLimitLeftRoundsHalvesUpAndNeverDividesByZero_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("limit");  // -1: no limit
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QString>("left");
        // 199 of 200 left is 99.5 %, the exact half that has to go up to 100.
        QTest::newRow("99.5 rounds up") << qint64(200) << qint64(1) << "100% left";
        QTest::newRow("two thirds") << qint64(3) << qint64(1) << "67% left";
        QTest::newRow("half") << qint64(50) << qint64(25) << "50% left";
        // One more than the limit leaves -1, which has to be held at 0 and not shown as a negative
        // share.
        QTest::newRow("over the limit") << qint64(100) << qint64(101) << "0% left";
        // Nothing used of nothing allowed counts as used up, not as untouched.
        QTest::newRow("a limit of zero") << qint64(0) << qint64(0) << "0% left";
        // Without a limit the used count plays no part: 7 used still leaves the full share.
        QTest::newRow("no limit") << qint64(-1) << qint64(7) << "100% left";
        // clang-format on
    }
    void theLimitLeftRoundsHalvesUpAndNeverDividesByZero()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, used);
        QFETCH(QString, left);
        // The table cannot hold an absent limit directly, so a negative number becomes nullopt
        // here. Zero has to pass as a real limit, hence "< 0" and not "<= 0".
        const double fraction =
            UsageSection::fractionLeft(limit < 0 ? std::nullopt : std::optional<qint64>(limit), used);
        // A division of 0 by 0 would give NaN, which fails both comparisons and so is caught here,
        // before the text is looked at.
        QVERIFY(fraction >= 0 && fraction <= 1);
        QCOMPARE(UsageSection::percentLeftText(fraction), left);
    }

    void countsAndSpansReadShort()
    {
        // Numbers below a thousand stay whole, then one decimal with a unit follows: 1500 is 1.5k
        // and 2,345,678 is 2.3M. An absent number reads as 0.
        QCOMPARE(UsageSection::tokensText(999.0), QStringLiteral("999"));
        QCOMPARE(UsageSection::tokensText(1500.0), QStringLiteral("1.5k"));
        QCOMPARE(UsageSection::tokensText(2'345'678.0), QStringLiteral("2.3M"));
        QCOMPARE(UsageSection::tokensText(std::nullopt), QStringLiteral("0"));
        // The span is in seconds: 50 hours 30 minutes is two days and two hours, and the minutes
        // are dropped. That is also why 59 minutes reads "0d 0h", while a span below zero reads
        // "now".
        QCOMPARE(UsageSection::spanText((50 * 60 + 30) * 60), QStringLiteral("2d 2h"));
        QCOMPARE(UsageSection::spanText(59 * 60), QStringLiteral("0d 0h"));
        QCOMPARE(UsageSection::spanText(-1), QStringLiteral("now"));
        // A fixed current time keeps the result independent of the clock. From 5 March 10:00 to 1
        // April 00:00 is 26 days and 14 hours.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-05T10:00:00Z"), Qt::ISODate);
        const boost::json::value past("2026-03-01T00:00:00Z"), later("2026-04-01T00:00:00Z"), junk("soon"), number(5);
        QCOMPARE(UsageSection::resetText(&past, now), QStringLiteral("now"));
        QCOMPARE(UsageSection::resetText(&later, now), QStringLiteral("26d 14h"));
        // Text that is no date, a value of another type and a missing value give an empty text,
        // which keeps them apart from a date that has passed ("now").
        QCOMPARE(UsageSection::resetText(&junk, now), QString());
        QCOMPARE(UsageSection::resetText(&number, now), QString());
        QCOMPARE(UsageSection::resetText(nullptr, now), QString());
    }

    void theStorageBarAndGroupsReadRight_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<double>("fraction");
        // Zero used is raised to 0.01, so the bar keeps a visible sliver.
        QTest::newRow("nothing used") << qint64(0) << qint64(1000) << 0.01;
        QTest::newRow("a quarter") << qint64(250) << qint64(1000) << 0.25;
        // 2000 of 1000 would be 2.0 and is held at 1.0, the full bar.
        QTest::newRow("over the quota") << qint64(2000) << qint64(1000) << 1.0;
        // A quota of zero is answered with a full bar instead of a division by zero.
        QTest::newRow("a quota of zero") << qint64(10) << qint64(0) << 1.0;
        // clang-format on
    }
    void theStorageBarAndGroupsReadRight()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, quota);
        QFETCH(double, fraction);
        QCOMPARE(StorageSection::usedFraction(used, quota), fraction);
        // These lines do not depend on the row's data. The singular is used for exactly one item,
        // so 0 takes the plural, and the last argument chooses between files and images.
        QCOMPARE(StorageSection::groupLine(2048, 1, false), QStringLiteral("2 KB \u00b7 1 file"));
        QCOMPARE(StorageSection::groupLine(0, 0, true), QStringLiteral("0 B \u00b7 0 images"));
        QCOMPARE(StorageSection::groupLine(0, 1, true), QStringLiteral("0 B \u00b7 1 image"));
    }

    void theChartsScaleToTheLargestCount()
    {
        // The heights fit 2 + 100 * count / largest: 5 of 10 gives 2 + 50 = 52, and a count of 0
        // still leaves a bar 2 high.
        QCOMPARE(DayBars::barHeight(0, 10), 2.0);
        QCOMPARE(DayBars::barHeight(5, 10), 52.0);
        QCOMPARE(DayBars::barHeight(10, 10), 102.0);
        // With nothing but zeros the largest count is reported as 1, which keeps the scaling from
        // dividing by zero; the bars then get the bare height of 2.
        DayBars quiet({{QStringLiteral("2026-03-01"), 0}, {QStringLiteral("2026-03-02"), 0}});
        QCOMPARE(quiet.largest(), qint64(1));
        quiet.resize(200, 160);
        QCOMPARE(quiet.barRect(1).height(), 2.0);
        QCOMPARE(DayBars::dayLabel(QStringLiteral("2026-03-05")), QStringLiteral("05"));
        // The longest bar is the full width and the others are shares of it: 3 of 6 is 0.5.
        LabelBars bars({{QStringLiteral("a"), 3}, {QStringLiteral("b"), 6}});
        QCOMPARE(bars.fraction(0), 0.5);
        QCOMPARE(bars.fraction(1), 1.0);
        QCOMPARE(AnalyticsSection::mindLabel(QStringLiteral("deep")), QStringLiteral("Deep"));
        // An id without a label of its own is shown as it came, not dropped.
        QCOMPARE(AnalyticsSection::mindLabel(QStringLiteral("turbo")), QStringLiteral("turbo"));
        const auto reply =
            boost::json::parse(R"({"tool_activity":[{"tool":"web_search","n":4.9},"junk",{"tool":"x"}]})");
        // The entry that is no object is skipped, so two of three remain. The count 4.9 is cut to
        // 4, not rounded, and the entry without "n" stays with 0.
        const CountPairs tools = AnalyticsSection::pairs(reply.as_object(), "tool_activity", "tool", true);
        QCOMPARE(tools.size(), size_t(2));
        QCOMPARE(tools[0].first, QStringLiteral("web search"));
        QCOMPARE(tools[0].second, qint64(4));
        QCOMPARE(tools[1].second, qint64(0));
    }

    // ---- the pages

    void usageShowsTheLimitOrTheMonth()
    {
        // The values reach the edges of the rules tested above: one over the limit, a null count
        // that reads 0, and a reset date so far back that it reads "now" on any clock.
        setFigures(R"({"usage":{"daily":{"limit":100,"used":101},"month":{"turns":12,"input_tokens":1500,
                       "output_tokens":null,"resets_at":"2001-01-01T00:00:00Z"},"background_tasks":2}})");
        auto* section = f.openSection<UsageSection>(QStringLiteral("usage"));
        QVERIFY(section);
        QTRY_VERIFY(section->loader()->loaded());
        QTRY_COMPARE(labelText<ToneLabel>(section, "usageAmount"), QStringLiteral("0% left"));
        QCOMPARE(labelText<ToneLabel>(section, "usageLine"), QStringLiteral("Rolling 24 hours \u00b7 101 of 100 used"));
        // The bar shows what is left, not what is used, so going over the limit empties it.
        QCOMPARE(section->findChild<FillBar*>(QStringLiteral("usageBar"))->fraction(), 0.0);
        QTRY_COMPARE(stats(section), (QStringList{"Turns: 12", "Input tokens: 1.5k", "Output tokens: 0",
                                                  "Background tasks: 2", "Resets in: now"}));

        // No limit: the month's turns, a full bar, the reset line.
        setFigures(R"({"usage":{"daily":{"limit":null,"used":3},"month":{"turns":40}}})");
        section->loader()->reload();
        QTRY_COMPARE(labelText<ToneLabel>(section, "usageAmount"), QStringLiteral("40 turns"));
        QCOMPARE(labelText<ToneLabel>(section, "usageLine"), QStringLiteral("Resets in "));
        QCOMPARE(section->findChild<FillBar*>(QStringLiteral("usageBar"))->fraction(), 1.0);

        // A failed load puts its reason in place of the body.
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/usage"), 500,
                          QStringLiteral(R"({"detail":"usage is resting"})"));
        // The failure is set before the reload because it applies to the next matching request.
        section->loader()->reload();
        // Comparing the whole list also shows that no other empty text is left visible beside the
        // reason.
        QTRY_COMPARE(emptyTexts(section), QStringList{QStringLiteral("usage is resting")});
    }

    void aStoredFileIsDeletedFromItsGroup()
    {
        setFigures(R"({"quota_bytes":0})");
        auto* section = f.openSection<StorageSection>(QStringLiteral("storage"));
        QVERIFY(section);
        QTRY_VERIFY(row(section, QStringLiteral("Files")));
        QCOMPARE(section->findChild<FillBar*>(QStringLiteral("storageBar"))->fraction(), 1.0);  // a quota of 0 is full
        // The expected line is built from the sizes of the two seeded files, 2,496,512 bytes
        // together, so a change to the seeded library has to be followed here.
        QCOMPARE(description(row(section, QStringLiteral("Files"))),
                 StorageSection::groupLine(2'411'520 + 84'992, 2, false));
        QCOMPARE(description(row(section, QStringLiteral("Images"))), StorageSection::groupLine(1'572'864, 1, true));
        QVERIFY(labelText<ToneLabel>(section, "storageTotal").endsWith(QStringLiteral(" of 0 B used")));

        QTest::mouseClick(row(section, QStringLiteral("Files")), Qt::LeftButton);
        QTRY_VERIFY(f.dialog() && row(f.dialog(), QStringLiteral("Budget 2026.xlsx")));
        QWidget* dialog = f.dialog();
        // Looks the row up again on each call, since a row found earlier may be gone after a
        // deletion.
        auto deleteOf = [&](const char* name) {
            return SettingsFixture::control<QAbstractButton>(row(dialog, QString::fromUtf8(name)),
                                                             QStringLiteral("Delete"));
        };

        // Refused: the file stays, the page is not reloaded, the reason is told.
        const int loads = f.count("GET", "/api/me/storage");
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/files/f_lib_budget"), 500,
                          QStringLiteral(R"({"detail":"the library is read-only"})"));
        QTest::mouseClick(deleteOf("Budget 2026.xlsx"), Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("the library is read-only"));
        QVERIFY(row(dialog, QStringLiteral("Budget 2026.xlsx")));
        // Both counts are taken from the request log, so an unwanted reload after the refusal
        // would show as one more GET.
        QCOMPARE(f.count("GET", "/api/me/storage"), loads);

        // Deleted: gone from the dialog, the figures behind it loaded again.
        QTest::mouseClick(deleteOf("Budget 2026.xlsx"), Qt::LeftButton);
        QTRY_VERIFY(!row(dialog, QStringLiteral("Budget 2026.xlsx")));
        // 84,992 bytes went with the deleted file, which leaves the other file's 2,411,520 and the
        // singular "1 file". It is polled because the figures come with a further reply.
        QTRY_COMPARE(description(row(section, QStringLiteral("Files"))),
                     StorageSection::groupLine(2'411'520, 1, false));
        QTest::mouseClick(deleteOf("Quarterly report.pdf"), Qt::LeftButton);
        QTRY_COMPARE(emptyTexts(dialog), QStringList{QStringLiteral("No files yet")});
        // Deleting the last file leaves the dialog open with its empty text, so the test closes it
        // itself before it ends.
        f.top()->reject();
        QTRY_VERIFY(f.onlySettings());
    }

    void analyticsSwitchesPeriodAndShowsItsEmptyTexts()
    {
        auto* section = f.openSection<AnalyticsSection>(QStringLiteral("analytics"));
        QVERIFY(section);
        QTRY_VERIFY(section->findChild<DayBars*>());
        QCOMPARE(section->findChild<DayBars*>()->days().size(), size_t(7));
        // One request for the first period; switching must add its own.
        QCOMPARE(f.count("GET", "/api/me/analytics"), 1);

        // 30 days: "Loading…" and the three empty texts until the reply is there.
        f.server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/me/analytics"), 300);
        // The 300 ms delay set above holds the reply back long enough for the loading state to be
        // seen.
        auto* period = section->findChild<SegmentedControl*>();
        QVERIFY(period);
        QTest::mouseClick(period, Qt::LeftButton, {}, period->segmentRect(1).center());
        QTRY_COMPARE(emptyTexts(section),
                     (QStringList{"Loading\u2026", "No turns during this period", "No activity during this period",
                                  "No tool calls during this period"}));
        // The chart is searched anew in each poll, because the one found before the switch has
        // given way to the loading state. A list of 30 days tells the new reply from the old one
        // of 7.
        QTRY_VERIFY(section->findChild<DayBars*>() && section->findChild<DayBars*>()->days().size() == 30);
        QCOMPARE(section->period(), 30);
        QVERIFY(section->findChild<SegmentedControl*>()->value() == 30);
        // The last logged request has to be the one for the new period, so no other request may
        // follow it.
        const auto log = f.server.requestLog();
        QCOMPARE(log.back().as_object().at("target").as_string(), "/api/me/analytics?days=30");

        // No turns: the history reads so even with days listed; the tools show with spaces.
        setFigures(R"({"analytics":{"turns":0,"turns_by_day":[{"day":"2026-03-01","n":0}],
                       "tool_activity":[{"tool":"web_search","n":3}]}})");
        // The switch back to the first period is itself what fetches the figures posted above; no
        // reload is needed.
        QTest::mouseClick(section->findChild<SegmentedControl*>(), Qt::LeftButton, {},
                          section->findChild<SegmentedControl*>()->segmentRect(0).center());
        // "No turns" comes twice because two places on the page report it. The text about tool
        // calls is missing since one tool is listed.
        QTRY_COMPARE(emptyTexts(section), (QStringList{"No turns during this period", "No turns during this period",
                                                       "No activity during this period"}));
        QCOMPARE(section->findChild<LabelBars*>()->pairs().front().first, QStringLiteral("web search"));

        // A failed load replaces the whole body, the period picker too.
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/analytics"), 500,
                          QStringLiteral(R"({"detail":"figures are late"})"));
        section->loader()->reload();
        QTRY_COMPARE(emptyTexts(section), QStringList{QStringLiteral("figures are late")});
        // Either outcome is accepted: the picker removed, or still there but hidden.
        QVERIFY(!section->findChild<SegmentedControl*>() ||
                !section->findChild<SegmentedControl*>()->isVisibleTo(section));
    }

private:
    AccountFixture f;
    TimingsScope timings;
};

// A Q_OBJECT class defined in a .cpp needs its generated moc code included after the class, which
// is what the line below does.
LUMAQ_TEST(FigureSectionsTest)
#include "tst_figure_sections.moc"
