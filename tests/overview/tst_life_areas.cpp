/*
 * Checks the records behind the life overview and the geometry of its orbit. The first class
 * writes categories, dashboards and account fields straight into an AppState and compares what
 * areas(), summary(), Section and Records::of() make of them; areas() runs before summary()
 * because its list is an argument of the latter. The second class needs neither state nor server:
 * OrbitMetrics::of() turns a column width and a window size into measures, planOrbit() places hubs
 * and satellites from them, and the entrance functions map a clock that runs from 0 to 1. Both
 * classes are registered at the end.
 */
#include "overview_fixture.h"
#include "test_registry.h"

#include "widgets/overview/life_areas.h"
#include "widgets/overview/orbit_geometry.h"

#include <QTest>
#include <QtMath>

using namespace davi;
using namespace overviewtest;

// The records of the life overview: grouping into areas, their look and order, the lines, the
// summary's name and counts, and the "Needs you" list.
class LifeAreasTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the test functions and skips them if it fails, so the
    // fixtures below can count on a running server.
    void initTestCase() { QVERIFY(m_server.start()); }

    // The first dashboard of an area decides even when its category has no look of its own: bank
    // comes before tax, so money gets the table's "Money" and not tax's "Taxes".
    void areasTakeTheirLookFromTheFirstDashboard()
    {
        StateFixture f(m_server);
        AppState& s = *f.state;
        s.categories = {category("bank", "money", {}, {}, 3), category("kids", "home", "Family", "F", 1),
                        category("house", "home", "House", "H", 1), category("odd", "zzz"),
                        category("tax", "money", "Taxes", "T", 3)};
        // The row order is part of the input. House stands before kids here but after it in the
        // categories, which shows that the dashboards' order counts; "unknown" stands before
        // "odd", which puts life ahead of zzz.
        setDashboards(s, R"([
            {"category":"house"}, {"category":"kids"}, {"category":"unknown"}, {"category":7},
            {"category":"odd"}, {"category":"bank"}, {"category":"tax"}])");
        const QColor accent(0xFF123456);
        const std::vector<Area> list = areas(s, accent);
        // Six usable rows make four areas: home (house, kids), life (unknown), zzz (odd) and money
        // (bank, tax).
        QCOMPARE(int(list.size()), 4);
        // Orders 1, 3, 99, 99: the two of order 99 keep the order of their first dashboards.
        QCOMPARE(list[0].id, QStringLiteral("home"));
        QCOMPARE(list[0].title, QStringLiteral("House"));  // the first dashboard of the area decides
        QCOMPARE(list[0].icon, QStringLiteral("H"));
        QCOMPARE(list[0].color, QColor(0xFF3B82F6));
        QCOMPARE(list[1].id, QStringLiteral("money"));
        QCOMPARE(list[1].title, QStringLiteral("Money"));  // a group without a title: the table's
        QCOMPARE(list[1].icon, QStringLiteral("\U0001F4B0"));
        QCOMPARE(list[1].count(), 2);
        QCOMPARE(list[2].id, QStringLiteral("life"));  // a category nobody knows
        QCOMPARE(list[2].title, QStringLiteral("Life & Services"));
        QCOMPARE(list[2].icon, QStringLiteral("\U0001F9ED"));
        QCOMPARE(list[2].color, QColor(0xFFF97316));
        QCOMPARE(list[2].order, qint64(99));
        QCOMPARE(list[3].id, QStringLiteral("zzz"));  // a group the table does not know
        QCOMPARE(list[3].title, QStringLiteral("More"));
        QCOMPARE(list[3].icon, QStringLiteral("\u2022"));
        // The accent passed to areas() stands in where the table has no colour for a group; home
        // and life above have their own.
        QCOMPARE(list[3].color, accent);
        // The dashboard whose category is a number is left out.
        QCOMPARE(summary(s, list).total, 6);
    }

    // Sections with data come first, and within each half the higher count leads. So c (2) and a
    // (0) stand before b, although b has the highest count of all, 5.
    void sectionsOrderByDataThenNeeds()
    {
        StateFixture f(m_server);
        AppState& s = *f.state;
        s.categories = {category("a", "money"), category("b", "money"), category("c", "money"), category("d", "money")};
        setDashboards(s, R"([
            {"category":"a","has_data":true,"high":0},
            {"category":"b","has_data":false,"high":5},
            {"category":"c","has_data":true,"high":2.9},
            {"category":"d","has_data":"true","high":"9"}])");
        const std::vector<Area> list = areas(s, Qt::red);
        QCOMPARE(int(list.size()), 1);
        QStringList order;
        for (const Section& section : list[0].sections)
            order << section.id();
        QCOMPARE(order, (QStringList{"c", "a", "b", "d"}));
        // The fraction is dropped before anything is summed, so the area's total below is 2 + 0 +
        // 5 + 0 = 7, and b adds its 5 although it has no data.
        QCOMPARE(list[0].sections[0].high(), 2);  // 2.9 truncated
        QVERIFY(!list[0].sections[3].has());      // the text "true" is not data
        QCOMPARE(list[0].sections[3].high(), 0);  // nor is the text "9" a number
        QCOMPARE(list[0].lit(), 2);
        QCOMPARE(list[0].high(), 7);
    }

    // A count past a million is no count anybody means: it counts as missing, and the sums of
    // many large counts stay counts.
    void countsOutOfRangeCountAsMissing_data()
    {
        // The number travels as text and is pasted into the JSON as written, so that a row can
        // hold forms such as 1e300 or the largest uint64 without a C++ type changing them first.
        QTest::addColumn<QString>("high");
        QTest::addColumn<int>("sum");
        QTest::newRow("a billion each") << "1e9" << 0;
        QTest::newRow("1e300") << "1e300" << 0;
        // 2^63 is about 9.22e18, so this value no longer fits a signed 64-bit integer; the range
        // has to be checked before a conversion to one.
        QTest::newRow("past 2^63") << "9.3e18" << 0;
        QTest::newRow("largest uint64") << "18446744073709551615" << 0;
        // The limit itself still counts, here and with a minus sign: three dashboards of 1,000,000
        // give 3,000,000.
        QTest::newRow("a million each") << "1000000" << 3'000'000;
        QTest::newRow("minus a million each") << "-1000000" << -3'000'000;
    }
    void countsOutOfRangeCountAsMissing()
    {
        QFETCH(QString, high);
        QFETCH(int, sum);
        StateFixture f(m_server);
        AppState& s = *f.state;
        s.categories = {category("a", "money"), category("b", "money"), category("c", "money")};
        const QString json = QStringLiteral(R"([{"category":"a","high":%1,"actions":%1},
            {"category":"b","high":%1,"actions":%1},{"category":"c","high":%1,"actions":%1}])")
                                 .arg(high);
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid for the whole call.
        setDashboards(s, json.toUtf8().constData());
        const std::vector<Area> list = areas(s, Qt::red);
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].high(), sum);
        // Only the high counts enter this sum: the actions hold the same number, yet a million
        // each gives 3,000,000 and not 6,000,000.
        QCOMPARE(summary(s, list).needs, sum);
    }

    // The rows follow the order in which a line is chosen: the text of the first top entry, then
    // the headline if there is data, then "Start now" with the hint or its default.
    void lines_data()
    {
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<QString>("line");
        QTest::newRow("top first") << R"({"top":[{"text":"Rent &amp; bills"}],"headline":"h"})"
                                   << "Rent & bills";
        // Entities are decoded until the doubly escaped one is plain too: "&amp;lt;" becomes
        // "&lt;" and then "<". A non-breaking space comes out as an ordinary one.
        QTest::newRow("doubly escaped") << R"({"top":[{"text":"a &amp;lt; b &quot;c&quot; &#39;d&#39;&nbsp;e &gt;"}]})"
                                        << "a < b \"c\" 'd' e >";
        QTest::newRow("empty top, data") << R"({"top":[],"has_data":true,"headline":"All paid"})"
                                         << "All paid";
        // A top entry that is not an object counts as no entry, so the choice moves on to the
        // hint.
        QTest::newRow("text top, no data") << R"({"top":["x"],"empty_hint":"add a bill"})"
                                           << "Start now \u2014 add a bill";
        QTest::newRow("no hint") << R"({})"
                                 << "Start now \u2014 nothing here yet";
        QTest::newRow("data, no headline") << R"({"has_data":true})"
                                           << "";
        // An object without text still wins over the headline, and the line stays empty.
        QTest::newRow("top without text") << R"({"top":[{"x":1}],"has_data":true,"headline":"h"})"
                                          << "";
    }

    void lines()
    {
        QFETCH(QString, dashboard);
        QFETCH(QString, line);
        boost::json::object o = boost::json::parse(dashboard.toStdString()).as_object();
        // The category is added here so that the rows above can leave it out.
        o["category"] = "x";
        QCOMPARE(Section(&o).line(), line);
    }

    // A null title counts as missing and gives way to the category; a missing icon becomes a
    // bullet.
    void titleAndIconFallBack()
    {
        boost::json::object o{{"category", "groceries"}, {"title", nullptr}};
        const Section section(&o);
        QCOMPARE(section.title(), QStringLiteral("groceries"));
        QCOMPARE(section.icon(), QStringLiteral("\u2022"));
    }

    // The name is the trimmed display name, else the e-mail, else the user id, else "You". An
    // invalid QVariant stands for a field that is not set, while QVariant("") is one that is set
    // but empty.
    void names_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QVariant>("userId");
        QTest::addColumn<QString>("name");
        QTest::newRow("display name") << R"({"display_name":"  Asha  "})" << QVariant("a@x.in") << QVariant("u1")
                                      << "Asha";
        QTest::newRow("blank name, e-mail")
            << R"({"display_name":"   "})" << QVariant("a@x.in") << QVariant("u1") << "a@x.in";
        QTest::newRow("no e-mail") << R"({"display_name":"   "})" << QVariant() << QVariant("u1") << "u1";
        // An e-mail that is set but empty ends the search: the user id "u1" is not tried and the
        // name is "You".
        QTest::newRow("empty e-mail") << R"({})" << QVariant("") << QVariant("u1") << "You";
        QTest::newRow("neither") << "" << QVariant() << QVariant() << "You";
    }

    void names()
    {
        QFETCH(QString, me);
        QFETCH(QVariant, email);
        QFETCH(QVariant, userId);
        QFETCH(QString, name);
        StateFixture f(m_server);
        AppState& s = *f.state;
        // An empty text means no record at all; it must not reach the parser, which throws on
        // empty input.
        s.me = me.isEmpty() ? std::nullopt
                            : std::optional<boost::json::object>(boost::json::parse(me.toStdString()).as_object());
        s.email = email.isValid() ? std::optional<QString>(email.toString()) : std::nullopt;
        s.userId = userId.isValid() ? std::optional<QString>(userId.toString()) : std::nullopt;
        QCOMPARE(summary(s, {}).name, name);
    }

    void needsYouKeepsTheSixMostUrgent()
    {
        StateFixture f(m_server);
        AppState& s = *f.state;
        setDashboards(s, R"([
            {"category":"a","actions":4}, {"category":"b","high":1}, {"category":"c","high":3},
            {"category":"d","high":1,"actions":2}, {"category":"e"}, {"category":"f","high":2},
            {"category":"g","actions":1}, {"category":"h","high":1}])");
        const Records r = Records::of(s, Qt::red);
        QStringList order;
        for (const Card& card : r.needs)
            order << card.id;
        // Cards sort by high and then by actions: c (3), f (2), then d before b and h because it
        // has two actions beside the same high of 1. Equal cards keep the dashboards' order, as b
        // and h do. Four actions do not lift a above h, and e has neither count, so it gets no
        // card.
        QCOMPARE(order, (QStringList{"c", "f", "d", "b", "h", "a", "g"}));
        // The highs add up to 1 + 3 + 1 + 2 + 1 = 8; the total below is also 8, but it counts
        // dashboards, e included.
        QCOMPARE(r.summary.needs, 8);
        QCOMPARE(r.summary.lit, 0);
        QCOMPARE(r.summary.total, 8);
    }

private:
    DevServer m_server;
};

// Where the orbit puts things and how they enter.
class OrbitGeometryTest : public QObject {
    Q_OBJECT

private slots:
    // The height is 420 for the short window and 680 for the others, and the width is 1.95 times
    // the height unless the column is narrower: 420 gives 819, 680 gives 1326, cut to 700 in the
    // last row. The scale is height / 720 but not below 0.6, since 420 / 720 would be 0.583.
    void metrics_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("h");
        QTest::addColumn<qreal>("w");
        QTest::addColumn<qreal>("s");
        QTest::newRow("short window") << 1000.0 << 500.0 << 420.0 << 819.0 << 0.6;
        QTest::newRow("tall window") << 1600.0 << 1000.0 << 680.0 << 1326.0 << 680.0 / 720;
        QTest::newRow("narrow column") << 700.0 << 900.0 << 680.0 << 700.0 << 680.0 / 720;
    }

    void metrics()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, window);
        QFETCH(qreal, h);
        QFETCH(qreal, w);
        QFETCH(qreal, s);
        const OrbitMetrics m = OrbitMetrics::of(width, window);
        QCOMPARE(m.height, h);
        QCOMPARE(m.width, w);
        QCOMPARE(m.scale, s);
        QCOMPARE(m.centre, QPointF(w / 2, h / 2));
        QCOMPARE(m.hubRadius, 31 * s);
        QCOMPARE(m.satelliteRadius, 21 * s);
    }

    // The orbit needs both a width of at least 560 and at least three areas; each of the first two
    // rows misses one of these.
    void layoutChoice_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("areas");
        QTest::addColumn<bool>("orbit");
        QTest::newRow("559, 5 areas") << 559 << 5 << false;
        QTest::newRow("900, 2 areas") << 900 << 2 << false;
        QTest::newRow("560, 3 areas") << 560 << 3 << true;
    }

    void layoutChoice()
    {
        QFETCH(int, width);
        QFETCH(int, areas);
        QFETCH(bool, orbit);
        QCOMPARE(useOrbit(width, areas), orbit);
    }

    // An area with one section gets as wide a span as those with two, because small areas share a
    // minimum weight.
    void threeEqualAreas()
    {
        const OrbitMetrics m = OrbitMetrics::of(1000, 900);
        const OrbitPlan plan = planOrbit(m, {1, 2, 2});
        QCOMPARE(int(plan.hubs.size()), 3);
        QCOMPARE(int(plan.satellites.size()), 5);
        for (const HubPoint& hub : plan.hubs)
            QVERIFY(qFuzzyCompare(hub.span, 2 * M_PI / 3));
        // The first hub stands straight above the centre; its lone satellite on its mid-angle.
        QVERIFY(qAbs(plan.hubs[0].point.x() - m.centre.x()) < 1e-9);
        // Screen y grows downwards, so "above" means subtracting; ky is the vertical factor
        // applied to the ring.
        QVERIFY(qFuzzyCompare(plan.hubs[0].point.y(), m.centre.y() - kHubRing * m.ky));
        QCOMPARE(plan.satellites[0].ring, kOuterRing);
        QVERIFY(qFuzzyCompare(plan.satellites[0].angle, -M_PI / 2));
        QCOMPARE(plan.satellites[0].hub, plan.hubs[0].point);
    }

    void sixSectionsAlternateRings()
    {
        const OrbitPlan plan = planOrbit(OrbitMetrics::of(1000, 900), {6, 1, 3});
        // The lone section weighs 2.8 instead of 1, so the weights add up to 11.8 and the first
        // area takes 6 / 11.8 of the circle, about 183 degrees.
        QCOMPARE(plan.hubs[0].span, 6 * 2 * M_PI / (6 + 2.8 + 3));
        QList<qreal> rings;
        for (int i = 0; i < 6; ++i)
            rings << plan.satellites[i].ring;
        QCOMPARE(rings, (QList<qreal>{280, 322, 280, 322, 280, 322}));
        // Satellites are stored hub by hub: 0 to 5 belong to the first area, 6 to the second, and
        // 7 is the first of the third.
        QCOMPARE(plan.satellites[7].ring, kInnerRing);  // an area of 3
        // Spread over 0.82 of the span, evenly.
        QVERIFY(qFuzzyCompare(plan.satellites[5].angle - plan.satellites[0].angle, 0.82 * plan.hubs[0].span));
    }

    // The larger counts need a shorter delay between items than the 0.018 used for ten: 66 such
    // steps alone would make 1.188, longer than the whole clock.
    void entranceSettlesEveryItem_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("10") << 10;
        QTest::newRow("45") << 45;
        QTest::newRow("67") << 67;
    }

    void entranceSettlesEveryItem()
    {
        QFETCH(int, count);
        // QCOMPARE allows no tolerance around zero, so the scale has to be exactly 0 here.
        QCOMPARE(entranceScale(0.25, 0, count), 0.0);  // nothing grows before a quarter of the clock
        for (int n = 0; n < count; ++n) {
            QCOMPARE(entranceScale(1.0, n, count), 1.0);
            // Just before the clock ends the last items are already (about) full size, not at 0.
            QVERIFY2(entranceScale(0.999, n, count) > 0.95, qPrintable(QString::number(n)));
        }
        // The ease-out back overshoots before it settles.
        bool overshoots = false;
        for (qreal v = 0.3; v < 1; v += 0.01)
            overshoots |= entranceScale(v, 0, count) > 1.0;
        QVERIFY(overshoots);
        QCOMPARE(entranceStagger(10), 0.018);
    }

    void introCurve()
    {
        QCOMPARE(introT(0), 0.0);
        QCOMPARE(introT(1), 1.0);
        QVERIFY(introT(0.5) > 0.8);  // ease-out: most of the way by half time
    }

    // Both sides of each breakpoint are tested; the first width of a step already has the larger
    // number of columns.
    void columns()
    {
        QCOMPARE(panelColumns(639), 2);
        QCOMPARE(panelColumns(640), 3);
        QCOMPARE(panelColumns(399), 1);
        QCOMPARE(panelColumns(400), 2);
        QCOMPARE(compactColumns(359), 1);
        QCOMPARE(compactColumns(360), 2);
    }
};

// The .moc include at the end is needed because the Q_OBJECT classes are defined in this source
// file and not in a header.
LUMAQ_TEST(LifeAreasTest)
LUMAQ_TEST(OrbitGeometryTest)

#include "tst_life_areas.moc"
