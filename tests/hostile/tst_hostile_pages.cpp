/*
 * Puts one hostile value at a time into the records that widgets and pages show, draws them, and
 * fails on laid-out markup or a broken number. Dashboard sections, integration tiles, the life
 * overview and the network rows get their records straight from memory. The work, activity, ideas
 * and learning records are posted to a development server and come back through a signed-in state,
 * so they must be posted before the page loads. Both paths end in one reader that returns a list
 * of faults, and a test passes when that list is empty. The server is shared by the tests from the
 * first to the last.
 */
#include "../overview/overview_fixture.h"
#include "hostile_values.h"
#include "plain_text_guard.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"
#include "screens/activity/activity_screen.h"
#include "screens/ideas/ideas_screen.h"
#include "screens/integrations/integration_tile.h"
#include "screens/integrations/integrations_catalog.h"
#include "screens/learning/learning_screen.h"
#include "screens/network/campaign_text.h"
#include "screens/network/network_summary.h"
#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"
#include "screens/work/work_screen.h"
#include "state/app_state.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/page_stack.h"
#include "widgets/dashboard/dash_sections.h"
#include "widgets/dashboard/dashboard_layout.h"
#include "widgets/overview/davi360.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

// The hostile table on the pages built from outside records, shown whole: every text stays text
// (no markup laid out, no "&" lost to a shortcut marker) and every number out of range shows as
// missing, at both densities where a page has two.

namespace HostilePages {

// Crossed with the whole value table: eleven kinds give eleven rows for each value, and each row
// is drawn twice, once per density. A new entry here is therefore a full new set of cases.
const std::vector<const char*> kDashKinds{"source",  "hero",    "monthly",  "breakdown", "items",  "reorder",
                                          "pattern", "quality", "insights", "compare",   "unknown"};

// Every key a dashboard section reads, and the keys that hold lists.
const std::vector<const char*> kDashKeys{"_others",
                                         "amount",
                                         "best_month_label",
                                         "body",
                                         "cancelled",
                                         "confidence",
                                         "days_left",
                                         "delta_pct",
                                         "email",
                                         "every_days",
                                         "failed",
                                         "from",
                                         "good_when",
                                         "icon",
                                         "label",
                                         "last_label",
                                         "last_synced_at",
                                         "merchant",
                                         "month_label",
                                         "more_prompt",
                                         "name",
                                         "next_on",
                                         "note",
                                         "order_prompt",
                                         "orders",
                                         "others",
                                         "paise",
                                         "peak_day",
                                         "price_trend_pct",
                                         "purchases",
                                         "qty",
                                         "rate_pct",
                                         "rating",
                                         "refunds",
                                         "sentence",
                                         "share_pct",
                                         "spent",
                                         "spent_paise",
                                         "status",
                                         "text",
                                         "this_label",
                                         "times",
                                         "title",
                                         "subtitle",
                                         "to",
                                         "tone",
                                         "top_merchant",
                                         "unit_note",
                                         "vs_last_month_pct",
                                         "vs_typical_pct",
                                         "window",
                                         "worst_month_label",
                                         "ym",
                                         "avg_order",
                                         "url",
                                         "image"};
// No key stands both here and in kDashKeys, so each one gets a single shape from everyKey. `days`,
// `this` and `last` also occur inside the `journey` object, which the test builds by hand with
// lists of other lengths.
const std::vector<const char*> kDashLists{"days", "hours",  "items",    "mailboxes", "merchants", "months",
                                          "rows", "slices", "weekdays", "this",      "last"};

// Every key the work, activity, ideas and learning records are read by, and those that hold lists.
const std::vector<const char*> kFeedKeys{"at",          "attempts",      "cadence",     "cadence_minutes",
                                         "category",    "condition",     "content",     "decision",
                                         "description", "due",           "expires_at",  "goal",
                                         "input",       "instructions",  "kind",        "label",
                                         "last_result", "last_run_at",   "last_value",  "limit",
                                         "name",        "next_check_at", "next_run_at", "note",
                                         "prompt",      "question",      "repeat",      "result_summary",
                                         "scope",       "severity",      "source",      "state",
                                         "status",      "target",        "task",        "task_id",
                                         "text",        "thread_id",     "title",       "tool",
                                         "ts",          "uses",          "when",        "why",
                                         "summary",     "created_at",    "updated_at",  "url"};
// One pair of key lists serves the feeds of four pages, so a record can carry keys that its page
// has no use for. A key newly read by one of these pages has to be added to one of the two lists,
// or it is left untested.
const std::vector<const char*> kFeedLists{"evidence", "insights", "skipped", "steps", "items"};

// Every key of a network record (a person, a campaign, a review item, a trip).
const std::vector<const char*> kNetworkKeys{"name",
                                            "headline",
                                            "company",
                                            "title",
                                            "location",
                                            "city",
                                            "country",
                                            "seniority_label",
                                            "level",
                                            "note",
                                            "profile_url",
                                            "url",
                                            "status",
                                            "mode",
                                            "people",
                                            "reached",
                                            "replied",
                                            "interested",
                                            "daily_limit",
                                            "reply_rate",
                                            "state",
                                            "sent",
                                            "last_error",
                                            "text",
                                            "summary",
                                            "goal",
                                            "to",
                                            "from",
                                            "when",
                                            "date",
                                            "reason",
                                            "email",
                                            "role",
                                            "degree",
                                            "initials",
                                            "avatar",
                                            "photo",
                                            "added",
                                            "skipped",
                                            "error",
                                            "messages_in",
                                            "messages_out",
                                            "days_since_contact",
                                            "they_wrote_last"};
// Used for the outer record alone: the nested `facts` object is built from the plain keys with no
// list keys.
const std::vector<const char*> kNetworkLists{"contacts", "enrollments", "steps", "messages", "by_seniority", "items"};

// A list of two records of `value`, each with an id of its own so that none is taken for the other.
boost::json::array feedOf(const boost::json::value& value)
{
    boost::json::array out;
    for (const char* id : {"h1", "h2"}) {
        // `id` is in neither key list, so it is added afterwards and stays well formed. The table
        // tests what a record says, not how a record is told apart.
        boost::json::object entry = Hostile::everyKey(kFeedKeys, kFeedLists, value);
        entry["id"] = id;
        out.push_back(entry);
    }
    return out;
}

// Gives the development server the list it is to serve for `kind`. Callers do this before they
// sign in, so that the list is in place before any load can start.
void setFeed(DevServer& server, const char* kind, const boost::json::array& items)
{
    server.request("POST", QStringLiteral("/__dev/feed"), boost::json::object{{"kind", kind}, {"items", items}});
}

// Shows `view` in a window of `width` and reads every fault of what it shows.
QStringList shownFaults(QWidget& window, int width)
{
    // The size is set before the window is shown, so the first layout already uses the wanted
    // width. The event round then delivers what showing has queued, before anything is drawn or
    // read.
    window.resize(width, 900);
    window.show();
    QCoreApplication::processEvents();
    // Drawing into a pixmap runs the paint code of the window and its children, so a value that
    // breaks painting does so here. A null pixmap ends the check at once, because clean texts in a
    // window that drew nothing would otherwise count as a pass.
    if (window.grab().isNull())
        return {QStringLiteral("nothing drawn")};
    QStringList faults = PlainTextGuard::faults(&window);
    // The search goes down through all levels and includes hidden labels, so a broken number in a
    // collapsed part is found too. The quoted text is cut to 80 characters to keep the failure
    // message readable when the value itself is long.
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (Hostile::showsABrokenNumber(label->text()))
            faults << QStringLiteral("a broken number: ") + label->text().left(80);
    // Accessible names are read out by screen readers and do not appear in the drawing, so they
    // are checked on their own, for widgets of every type.
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (Hostile::showsABrokenNumber(w->accessibleName()))
            faults << QStringLiteral("a broken number in a name: ") + w->accessibleName().left(80);
    return faults;
}

}  // namespace HostilePages

// QtTest runs the private slots: a slot `x` is called once for each row that `x_data` adds, and
// `cleanup` follows each row. The static helpers stand outside the slots section, so they are not
// taken for tests.
class HostilePagesTest : public QObject {
    Q_OBJECT

    // The table without the megabyte: each row of a page goes through the back end and back.
    static void valueRows()
    {
        // A row carries an index, not the JSON value, and its name comes from the table so that a
        // failure names the value. The test turns the index back into the value with valueAt.
        QTest::addColumn<int>("row");
        const auto values = Hostile::values(false);
        for (int i = 0; i < int(values.size()); ++i)
            QTest::addRow("%s", qPrintable(values[size_t(i)].first)) << i;
    }
    // `row` must come from valueRows: both ask for the table with `false`, so an index means the
    // same entry in each. There is no range check. The dashboard test uses the table with its
    // default argument and so looks its values up itself.
    static boost::json::value valueAt(int row) { return Hostile::values(false)[size_t(row)].second; }

    // `page` pushed on a stack of its own and shown; the faults of what it shows once `settled`.
    template <typename Settled>
    static QStringList pageFaults(Page* page, Settled settled)
    {
        // The stack lives only for this call, so callers use nothing but the returned faults
        // afterwards and make a new page for each call.
        PageStack stack;
        // The size in force while the page loads. shownFaults later keeps the width at 1000 but
        // makes the height 900, so the page is also laid out again with its records in place.
        stack.resize(1000, 800);
        stack.setHome(new QWidget);
        stack.push(page);
        stack.show();
        // Runs the event loop and asks `settled` again and again, for ten seconds at most; a
        // condition that already holds ends the wait at once. A timeout is returned as a fault
        // because QVERIFY2 leaves its function with a bare return, which does not fit one that
        // returns a list.
        if (!QTest::qWaitFor(settled, 10'000))
            return {QStringLiteral("the page did not load")};
        // The condition can turn true while work queued by the arriving records is still waiting,
        // so one more round of events runs before the texts are read.
        QCoreApplication::processEvents();
        QStringList faults = HostilePages::shownFaults(stack, 1000);
        return faults;
    }

    // Kept for the whole class and not per test, so lists posted by one test are made on the same
    // server that the next one uses. Each page test posts its own lists first.
    DevServer m_server;

private slots:
    // When this check fails QtTest runs none of the test slots, so they can take a started server
    // for granted.
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }
    // Runs after each row, also after one that failed. It undoes the one-millisecond tooltip delay
    // of the tile test, which is set in shared timings and would otherwise last into later tests.
    void cleanup() { Timings::current() = Timings(); }

    void dashboardSectionsShowTextAndNumbersAsSuch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        // Must be the same table as the one the test below indexes, with the same default
        // argument. These payloads go straight to the widget and make no trip through the server.
        const auto values = Hostile::values();
        for (const char* kind : HostilePages::kDashKinds)
            for (int i = 0; i < int(values.size()); ++i)
                QTest::addRow("%s, %s", kind, qPrintable(values[size_t(i)].first)) << QString::fromLatin1(kind) << i;
    }
    void dashboardSectionsShowTextAndNumbersAsSuch()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        const boost::json::value value = Hostile::values()[size_t(row)].second;
        boost::json::object payload = Hostile::everyKey(HostilePages::kDashKeys, HostilePages::kDashLists, value);
        // Added by hand because `journey` is in neither key list and holds lists within an object.
        // For a value v, `days` is [v, 1, 2], `this` is [v, 1] and `last` is [v]: the hostile
        // entry comes first, beside good numbers, and the three lengths differ.
        payload["journey"] = boost::json::object{{"days", boost::json::array{value, 1, 2}},
                                                 {"this", boost::json::array{value, 1}},
                                                 {"last", boost::json::array{value}}};
        // Each density gets a window of its own, so nothing laid out for the first is carried into
        // the second. The dense round is also the narrow one, 420 wide against 960.
        for (const bool dense : {false, true}) {
            QWidget window;
            // Set before the section is added, so the density is already on the window when the
            // section becomes its child.
            DashDensity::set(&window, dense);
            auto* column = new QVBoxLayout(&window);
            // The callback does nothing, since only what is shown is under test. Adding the
            // section to the layout makes the window its parent, and it is deleted with the window
            // at the end of the round.
            column->addWidget(makeSectionBody(kind, payload, [](const QString&) {}));
            const QStringList faults = HostilePages::shownFaults(window, dense ? 420 : 960);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
    }

    // The catalogue's name and description reach the tile's title and its hover tooltip as text.
    void integrationTilesShowTheCatalogueAsText_data()
    {
        // The tile takes its name and description as strings, so only the texts of the table apply
        // here, and the row carries the text itself instead of an index.
        QTest::addColumn<QString>("text");
        for (const auto& [name, text] : Hostile::texts())
            QTest::addRow("%s", name) << text;
    }
    void integrationTilesShowTheCatalogueAsText()
    {
        QFETCH(QString, text);
        // Set before the tile is made, so the short delay holds whenever the tile reads it. The
        // wait for the tooltip then takes next to no time.
        Timings::current().tileTooltipMs = 1;
        IntegrationApp app;
        app.slug = QStringLiteral("evil");
        app.name = text;
        app.description = text;
        // The tile is built anew for each state, with the same text, so both looks of the tile are
        // read.
        for (const bool connected : {false, true}) {
            app.connected = connected;
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            auto* tile = new IntegrationTile(app, QStringLiteral("http://127.0.0.1:1"), false, false);
            column->addWidget(tile);
            const QStringList faults = HostilePages::shownFaults(window, 400);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
            // Hovered: the tooltip shows the description's characters, not what they would mark up.
            tile->setAttribute(Qt::WA_UnderMouse, true);
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)));
            QCoreApplication::sendEvent(tile, &enter);
            // The tooltip comes after a delay, so this keeps the event loop running until it is up
            // instead of checking once.
            QTRY_VERIFY(QToolTip::isVisible());
            const QString tip = QToolTip::text();
            // QToolTip lays a text out as rich text when mightBeRichText says so. A tip fails only
            // if it carries markup and Qt would also lay it out: "a < b" is not taken for rich
            // text, so it passes whatever the guard answers.
            QVERIFY2(!PlainTextGuard::carriesMarkup(tip) || !Qt::mightBeRichText(tip), qPrintable(tip.left(200)));
            QToolTip::hideText();
        }
    }

    // The life overview: the titles and lines of the dashboards, the areas and the user's name.
    void lifeOverviewShowsRecordsAsText_data() { valueRows(); }
    void lifeOverviewShowsRecordsAsText()
    {
        QFETCH(int, row);
        const boost::json::value value = valueAt(row);
        // This test does not sign in: the state's fields are filled by hand below, and the server
        // is there only because the fixture needs one.
        StateFixture f(m_server);
        AppState& s = *f.state;
        // Category fields are strings, so a value that is a number, a list or an object cannot go
        // there and "x" takes its place. The dashboards and the display name still get the raw
        // value.
        const QString text = value.is_string() ? JsonRead::toQString(value.get_string()) : QStringLiteral("x");
        // The first two categories have a fixed word as second argument and the third has the
        // hostile text there as well, so both a fixed and an arbitrary one are shown.
        s.categories = {overviewtest::category(QStringLiteral("a"), QStringLiteral("money"), text, text, 1),
                        overviewtest::category(QStringLiteral("b"), QStringLiteral("home"), text, text, 2),
                        overviewtest::category(QStringLiteral("c"), text, text, text, 3)};
        s.dashboards.clear();
        for (const char* category : {"a", "b", "c"}) {
            boost::json::object d = Hostile::everyKey(
                {"title", "icon", "headline", "empty_hint", "has_data", "high", "actions", "text"}, {}, value);
            // Ties the dashboard to the category with the same id, so it is set to a good value
            // after everyKey. With a hostile value here the record would belong to none of the
            // three categories.
            d["category"] = category;
            // One entry is an object with the value as its text, the other is the bare value, so a
            // list whose entries are not all objects is covered too.
            d["top"] = boost::json::array{boost::json::object{{"text", value}}, value};
            s.dashboards.push_back(d);
        }
        s.dashboardsLoaded = true;
        s.me = boost::json::object{{"display_name", value}, {"avatar", value}};
        // Sent before Davi360 exists, so it reaches only listeners that the state already has. The
        // widget is made afterwards and finds the state filled from the start.
        emit s.dashboardsChanged();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new Davi360(s, &window));
        const QStringList faults = HostilePages::shownFaults(window, 1100);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The network's records as the rows, sheets and lines that show them.
    void networkRecordsShowAsText_data() { valueRows(); }
    void networkRecordsShowAsText()
    {
        QFETCH(int, row);
        const boost::json::value value = valueAt(row);
        // One record stands for a person and a campaign alike: the text functions, the row and the
        // summary below each take the keys they know from it.
        boost::json::object record = Hostile::everyKey(HostilePages::kNetworkKeys, HostilePages::kNetworkLists, value);
        record["facts"] = Hostile::everyKey(HostilePages::kNetworkKeys, {}, value);
        record["reply"] = boost::json::object{{"summary", value}};
        // These functions return bare strings, which are checked for broken numbers only. Whether
        // markup is laid out depends on the widget that shows a string, so that is left to the
        // widgets further down.
        QStringList lines{factsLine(record),
                          roleLine(record),
                          personLevel(record),
                          CampaignText::summaryLine(record),
                          CampaignText::figuresLine(record),
                          CampaignText::stateLine(record),
                          CampaignText::addedText(record)};
        for (const QString& line : lines)
            QVERIFY2(!Hostile::showsABrokenNumber(line), qPrintable(line.left(200)));
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new PersonRow(record));
        column->addWidget(new NetworkSummary(record));
        const QStringList faults = HostilePages::shownFaults(window, 700);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The work page's lists (tasks, goals, watches, reminders), each tab in turn.
    void workPageShowsRecordsAsText_data() { valueRows(); }
    void workPageShowsRecordsAsText()
    {
        QFETCH(int, row);
        const boost::json::array items = HostilePages::feedOf(valueAt(row));
        // All four lists are posted before the first tab opens, because the state may already hold
        // a later tab's list by the time that tab is shown.
        for (const char* kind : {"tasks", "goals", "watches", "reminders"})
            HostilePages::setFeed(m_server, kind, items);
        StateFixture f(m_server);
        f.signIn(m_server);
        // The tabs are walked as consecutive numbers, so one added between the two ends is covered
        // without a change here. The signed-in state is kept across tabs while each tab gets a new
        // page.
        for (int tab = WorkScreen::Tasks; tab <= WorkScreen::Reminders; ++tab) {
            // Made before the page, so a load started by the page's constructor is counted, and
            // made again for each tab, so a change seen by the previous tab does not end this wait
            // early.
            QSignalSpy changed(f.state.get(), &AppState::workChanged);
            auto* page = new WorkScreen(*f.state, tab);
            // A tab whose list the state already holds shows it without a load of its own.
            const QStringList faults = pageFaults(page, [&] {
                // Only a visible list counts, since one that belongs to another tab says nothing
                // about this one. With no change signalled and no list found, any_of over the
                // empty range is false and the wait goes on.
                const auto lists = page->findChildren<ListStateView*>();
                return changed.count() > 0 || std::any_of(lists.begin(), lists.end(), [](ListStateView* list) {
                           return list->isVisible() && list->state() != ListStateView::State::Loading;
                       });
            });
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("tab %1: ").arg(tab) + faults.join(u'\n')));
        }
    }

    // The activity page: what it did, the permissions and the planned runs.
    void activityPageShowsRecordsAsText_data() { valueRows(); }
    void activityPageShowsRecordsAsText()
    {
        QFETCH(int, row);
        const boost::json::array items = HostilePages::feedOf(valueAt(row));
        for (const char* kind : {"activity", "grants", "proposals"})
            HostilePages::setFeed(m_server, kind, items);
        StateFixture f(m_server);
        f.signIn(m_server);
        for (int tab = ActivityScreen::WhatItDid; tab <= ActivityScreen::Planned; ++tab) {
            auto* page = new ActivityScreen(*f.state, tab);
            // The spy needs an existing page, so it counts from after the constructor. The wait
            // relies on `loaded` being sent later than that; one sent during construction would be
            // missed and end in the timeout.
            QSignalSpy loads(page, &ActivityScreen::loaded);
            const QStringList faults = pageFaults(page, [&] { return loads.count() > 0; });
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("tab %1: ").arg(tab) + faults.join(u'\n')));
        }
    }

    void ideasPageShowsRecordsAsText_data() { valueRows(); }
    void ideasPageShowsRecordsAsText()
    {
        QFETCH(int, row);
        HostilePages::setFeed(m_server, "ideas", HostilePages::feedOf(valueAt(row)));
        StateFixture f(m_server);
        // Placed between the state and the sign-in, so a load that signing in sets off is counted
        // too. If it ends before the page is made, the wait is over at once and the page has the
        // state's ideas to show.
        QSignalSpy changed(f.state.get(), &AppState::ideasChanged);
        f.signIn(m_server);
        const QStringList faults = pageFaults(new IdeasScreen(*f.state), [&] { return changed.count() > 0; });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void learningPageShowsRecordsAsText_data() { valueRows(); }
    void learningPageShowsRecordsAsText()
    {
        QFETCH(int, row);
        const boost::json::array items = HostilePages::feedOf(valueAt(row));
        // The page gets all three lists in one go, so a single visit covers them and no loop over
        // tabs is needed.
        for (const char* kind : {"skills", "insights", "learnable"})
            HostilePages::setFeed(m_server, kind, items);
        StateFixture f(m_server);
        f.signIn(m_server);
        auto* page = new LearningScreen(*f.state);
        QSignalSpy loads(page, &LearningScreen::loaded);
        // The first `loaded` ends the wait, so the check depends on the page sending it once its
        // lists are in place.
        const QStringList faults = pageFaults(page, [&] { return loads.count() > 0; });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

// The include after this has to stay below the class: a Q_OBJECT class defined in a source file
// needs its generated code compiled in that same file, where the class is already known.
LUMAQ_TEST(HostilePagesTest)
#include "tst_hostile_pages.moc"
