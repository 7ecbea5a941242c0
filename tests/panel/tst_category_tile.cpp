/*
 * Checks the category tiles of the left panel and their connector rows on data written straight
 * into the state. The connector tests build a ConnectorRow alone and read its text and menu
 * entries. The others open a PanelHarness, fill categories, work or dashboards, and then emit the
 * matching change signal, because a plain assignment tells the panel nothing. Only after that do
 * they look the tile up by its id, open it by a click or a filter, and find its rows by object
 * name or type.
 */
#include "panel_harness.h"
#include "test_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

// Builds a connector from its id, with the id in capitals as its name. By default it has no
// accounts and signs in by "oauth".
ConnectorInfo connector(const char* id, const char* status, bool connected, std::vector<ConnectedAccount> accounts = {},
                        const char* auth = "oauth")
{
    ConnectorInfo k;
    k.id = QString::fromUtf8(id);
    k.name = QString::fromUtf8(id).toUpper();
    k.status = QString::fromUtf8(status);
    k.connected = connected;
    k.accounts = std::move(accounts);
    k.auth = QString::fromUtf8(auth);
    return k;
}

// Work items of one kind as the state holds them.
std::vector<boost::json::object> items(int n, const char* key)
{
    // The texts are numbered from "item 0"; n = 0 gives an empty list, which the goals tests use
    // for a schedule with nothing in it.
    std::vector<boost::json::object> out;
    for (int i = 0; i < n; ++i)
        out.push_back(boost::json::object{{key, "item " + std::to_string(i)}});
    return out;
}

}  // namespace

// The tile's rows on plain data put into a state: the connector states and menus, the count
// badge and chips, the goals schedule and the topics a filter keeps.
class CategoryTileTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests; if the server does not start, Qt Test skips them all.
    void initTestCase() { QVERIFY(server.start()); }

    // The status is weighed before the connection: a built-in app says so even when connected. A
    // number appears only from two accounts on, so a connected app with no account or one says
    // "Connected". A status that is not known is offered as "Connect".
    void connectorStates_data()
    {
        // clang-format off
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("text");
        QTest::newRow("built in, even when connected") << "builtin" << true << 1 << "Built in";
        QTest::newRow("coming soon") << "coming_soon" << false << 0 << "Coming soon";
        QTest::newRow("connected, one account") << "available" << true << 1 << "Connected";
        QTest::newRow("connected, no account listed") << "available" << true << 0 << "Connected";
        QTest::newRow("connected, three accounts") << "available" << true << 3 << "3 accounts";
        QTest::newRow("awaiting approval") << "awaiting_approval" << false << 0 << "Awaiting approval";
        QTest::newRow("available") << "available" << false << 0 << "Connect";
        QTest::newRow("unknown status") << "weird" << false << 0 << "Connect";
        // clang-format on
    }
    void connectorStates()
    {
        QFETCH(QString, status);
        QFETCH(bool, connected);
        QFETCH(int, accounts);
        QFETCH(QString, text);
        StateFixture f(server);
        std::vector<ConnectedAccount> list;
        for (int i = 0; i < accounts; ++i)
            list.push_back({QStringLiteral("a%1").arg(i), QStringLiteral("me%1@x.org").arg(i)});
        // The row is declared after the fixture, so it is destroyed first and does not outlive the
        // state it was given.
        ConnectorRow row(*f.state, connector("app", status.toUtf8().constData(), connected, list));
        QCOMPARE(row.stateText(), text);
    }

    // With one account the value is a bare "off"; with several it carries the account's id, as in
    // "off:a1", since the entry has to tell which one to disconnect.
    void connectedMenus_data()
    {
        // clang-format off
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QStringList>("labels");  // "label=value"
        QTest::addColumn<int>("accounts");
        QTest::addColumn<bool>("labelled");
        QTest::newRow("one labelled account") << "oauth" << QStringList{"Disconnect me0@x.org=off"} << 1 << true;
        // A single account without a label needs no name in its entry, while the last row, with
        // two, falls back to their ids to keep the entries apart.
        QTest::newRow("one account without label") << "oauth" << QStringList{"Disconnect=off"} << 1 << false;
        // For this kind of sign-in the entry that adds an account comes first, before the ones
        // that disconnect.
        QTest::newRow("provider kind adds another") << "composio"
            << QStringList{"Add another account=add", "Disconnect me0@x.org=off"} << 1 << true;
        QTest::newRow("two accounts: one entry each") << "composio"
            << QStringList{"Add another account=add", "Disconnect me0@x.org=off:a0", "Disconnect me1@x.org=off:a1"} << 2 << true;
        QTest::newRow("two accounts without labels use ids") << "oauth"
            << QStringList{"Disconnect a0=off:a0", "Disconnect a1=off:a1"} << 2 << false;
        // clang-format on
    }
    void connectedMenus()
    {
        QFETCH(QString, auth);
        QFETCH(QStringList, labels);
        QFETCH(int, accounts);
        QFETCH(bool, labelled);
        StateFixture f(server);
        std::vector<ConnectedAccount> list;
        for (int i = 0; i < accounts; ++i)
            list.push_back({QStringLiteral("a%1").arg(i), labelled ? QStringLiteral("me%1@x.org").arg(i) : QString()});
        ConnectorRow row(*f.state, connector("app", "available", true, list, auth.toUtf8().constData()));
        QStringList shown;
        for (const auto& [label, value] : row.menuEntries())
            shown << label + QLatin1Char('=') + value;
        // Comparing the whole list checks the order of the entries too.
        QCOMPARE(shown, labels);
        // The chip opens the same entries as a menu.
        row.activate();
        // This has to come first: on failure it leaves the test before the next line uses the
        // menu.
        QVERIFY(row.menu());
        QCOMPARE(row.menu()->actions().size(), labels.size());
    }

    // Covers the text beside a tile's title. Travel is coming soon and shows no count, money
    // counts connected apps, and goals counts scheduled items.
    void headerChipsAndCount()
    {
        PanelHarness h(server);
        CategoryInfo soon;
        soon.id = QStringLiteral("travel");
        soon.title = QStringLiteral("Travel");
        soon.comingSoon = true;
        soon.rollout = QStringLiteral("testing");
        // Trains is connected, so the empty count checked below comes from comingSoon and not from
        // a lack of connected apps.
        soon.connectors = {connector("trains", "available", true), connector("sparkle", "builtin", true)};
        CategoryInfo money;
        money.id = QStringLiteral("money");
        money.title = QStringLiteral("Money");
        // Of these four, bank and cards count: ai is connected but built in, and shop is not
        // connected. That makes "2 on".
        money.connectors = {connector("bank", "available", true), connector("cards", "available", true),
                            connector("ai", "builtin", true), connector("shop", "available", false)};
        CategoryInfo goals;
        goals.id = QStringLiteral("goals");
        goals.title = QStringLiteral("Goals");
        h.state().categories = {soon, money, goals};
        // The goals tile adds both kinds of work, two goals and one task, which gives "3 active".
        h.state().work = {{QStringLiteral("goals"), items(2, "title")}, {QStringLiteral("tasks"), items(1, "title")}};
        // The state was changed directly, so both signals are sent by hand; the tiles are read
        // right after, with no event loop in between.
        emit h.state().connectorsChanged();
        emit h.state().workChanged();

        CategoryTile* travel = h.panel->tile(QStringLiteral("travel"));
        // The cast is not checked at run time: it relies on the tile building its header as a
        // TileHeader, whose look() holds the two chip flags.
        const auto* header = static_cast<TileHeader*>(travel->header());
        // Coming soon: both chips, no count even with a connected app; it still opens.
        QVERIFY(header->look().soon);
        QVERIFY(header->look().admin);
        QCOMPARE(travel->countText(), QString());
        travel->header()->click();
        QVERIFY(travel->expanded());
        // Built-in apps do not count towards " on".
        QCOMPARE(h.panel->tile(QStringLiteral("money"))->countText(), QStringLiteral("2 on"));
        QCOMPARE(h.panel->tile(QStringLiteral("goals"))->countText(), QStringLiteral("3 active"));
        // A category without connectors, topics or dashboard says it is built in.
        CategoryInfo plain;
        plain.id = QStringLiteral("plain");
        plain.title = QStringLiteral("Plain");
        // The panel is already built here, so the new category needs another signal before its
        // tile can be looked up.
        h.state().categories.push_back(plain);
        emit h.state().connectorsChanged();
        h.panel->tile(QStringLiteral("plain"))->header()->click();
        QVERIFY(h.panel->tile(QStringLiteral("plain"))->body()->findChild<QLabel*>(QStringLiteral("builtInNote")));
    }

    // At most five rows are shown. Four goals and three tasks make seven, so the link names the
    // full number; with exactly five nothing is hidden and the link reads "Manage schedule".
    void goalsSchedule_data()
    {
        // clang-format off
        QTest::addColumn<int>("goals");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("link");
        QTest::newRow("seven items") << 4 << 3 << 5 << "All 7 scheduled items";
        QTest::newRow("exactly five") << 2 << 3 << 5 << "Manage schedule";
        QTest::newRow("none") << 0 << 0 << 0 << "";
        // clang-format on
    }
    void goalsSchedule()
    {
        QFETCH(int, goals);
        QFETCH(int, tasks);
        QFETCH(int, rows);
        QFETCH(QString, link);
        PanelHarness h(server);
        CategoryInfo g;
        g.id = QStringLiteral("goals");
        g.title = QStringLiteral("Goals");
        h.state().categories = {g};
        auto goalItems = items(goals, "title");
        if (!goalItems.empty())
            goalItems[0]["cadence"] = "weekly";  // no next check: no subtitle, not even the cadence
        // The work is in place before the categories are announced, so the tile finds it when it
        // is opened and no workChanged is needed.
        h.state().work = {{QStringLiteral("goals"), goalItems}, {QStringLiteral("tasks"), items(tasks, "title")}};
        emit h.state().connectorsChanged();
        CategoryTile* tile = h.panel->tile(QStringLiteral("goals"));
        tile->header()->click();
        const auto workRows = tile->body()->findChildren<QAbstractButton*>(QStringLiteral("workRow"));
        QCOMPARE(workRows.size(), rows);
        const auto links = tile->body()->findChildren<QAbstractButton*>(QStringLiteral("linkRow"));
        // With nothing scheduled there is a note instead of rows and a link. The early return
        // keeps the code below from taking the first or last element of an empty list.
        if (link.isEmpty()) {
            QVERIFY(links.isEmpty());
            QVERIFY(tile->body()->findChild<QLabel*>(QStringLiteral("workEmpty")));
            return;
        }
        // The count is checked first because links[0] is used from here on.
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0]->accessibleName(), link);
        if (goals > 0)
            QVERIFY(!workRows[0]->findChild<QLabel*>(QStringLiteral("workSubtitle")));
        // Items open the work page on their tab; the link on tab 0.
        QSignalSpy work(h.panel, &LeftPanel::workRequested);
        // With four goals and three tasks the five rows end after the first task, so this is a row
        // other than the first.
        workRows.last()->click();
        links[0]->click();
        QCOMPARE(work.size(), 2);
        // The first index picks the second signal, the one from the link, and the second index its
        // first argument, the tab.
        QCOMPARE(work[1][0].toInt(), 0);
    }

    // A filter that matches a topic narrows the topics alone, while one that matches the tile's
    // title keeps them all. Connectors and prompts stay in the first case although neither
    // contains the word.
    void filterShowsMatchingTopicsOnly()
    {
        PanelHarness h(server);
        CategoryInfo c;
        c.id = QStringLiteral("home");
        c.title = QStringLiteral("Home");
        TopicChip lights{QStringLiteral("💡"), QStringLiteral("Lights"), QStringLiteral("Turn off the lights")};
        TopicChip heat{QStringLiteral("🔥"), QStringLiteral("Heating"), QStringLiteral("Warm the house")};
        c.topics = {lights, heat};
        c.connectors = {connector("hue", "available", false)};
        c.prompts = {QStringLiteral("What is on?")};
        h.state().categories = {c};
        emit h.state().connectorsChanged();
        // The capitals and the trailing space are deliberate input: the filter has to ignore case
        // and surrounding blanks to match "Lights".
        h.panel->filterField()->setText(QStringLiteral("LIGHTS "));
        CategoryTile* tile = h.panel->tile(QStringLiteral("home"));
        // Nothing has clicked the header; the filter itself opens the tile.
        QVERIFY(tile->expanded());
        const auto topics = tile->body()->findChildren<QAbstractButton*>(QStringLiteral("topicRow"));
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics[0]->accessibleName(), QStringLiteral("Lights"));
        // Connectors and prompts still show.
        QCOMPARE(tile->body()->findChildren<ConnectorRow*>().size(), 1);
        QCOMPARE(tile->body()->findChildren<QAbstractButton*>(QStringLiteral("promptRow")).size(), 1);
        // Matched by its title: every topic.
        h.panel->filterField()->setText(QStringLiteral("hom"));
        // "hom" occurs in neither topic, not even in "Warm the house", so both can only be here
        // because of the tile's title.
        QCOMPARE(tile->body()->findChildren<QAbstractButton*>(QStringLiteral("topicRow")).size(), 2);
    }

    // Values of the wrong kind must cost no more than the detail they belong to: the tile still
    // opens, lists its rows and paints.
    void badInputDoesNotBreakTheTile()
    {
        PanelHarness h(server);
        // Fields missing: the record defaults stand in (no title, icon "•", no lists).
        h.state().categories = {CategoryInfo::fromJson(boost::json::object{{"id", "bare"}, {"title", ""}})};
        // The sign-in kind is unknown as well, yet the row still has to offer "Connect" below.
        ConnectorInfo odd = connector("odd", "available", false, {}, "carrier-pigeon");
        odd.logo = server.baseUrl() + QStringLiteral("/dev/logos/odd.txt");  // not an image
        h.state().categories[0].connectors = {odd};
        emit h.state().connectorsChanged();
        CategoryTile* tile = h.panel->tile(QStringLiteral("bare"));
        QVERIFY(tile);
        // A dashboard whose counts are not numbers: its row stays, without a count.
        h.state().dashboards = {
            boost::json::object{{"category", "bare"}, {"has_data", true}, {"actions", "3"}, {"high", {1}}}};
        emit h.state().dashboardsChanged();
        // Opened only after both signals, so the body is checked with the odd connector and the
        // odd dashboard together.
        tile->header()->click();
        QCOMPARE(tile->body()->findChildren<ConnectorRow*>().size(), 1);
        QCOMPARE(tile->body()->findChildren<ConnectorRow*>()[0]->stateText(), QStringLiteral("Connect"));
        QVERIFY(tile->body()->findChild<QWidget*>(QStringLiteral("dashboardRow")));
        // Grabbing renders the tile with its children into a pixmap, so their paint code runs on
        // this data too.
        QVERIFY(!tile->grab().isNull());
    }

private:
    // Shared by all tests of the class, while each test builds its own state or panel and so
    // starts from fresh data.
    DevServer server;
};

LUMAQ_TEST(CategoryTileTest)
#include "tst_category_tile.moc"
