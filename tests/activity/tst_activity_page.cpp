/*
 * Runs the activity page against a DevServer and checks what its rows say and which requests went
 * out. Before each test init() resets the server and feeds it the same audit rows and grants; a
 * test may add feeds or failures of its own, then opens the page on one tab and waits for a load
 * before it reads the results. Feeds have to be in place before the page opens, and failNext() has
 * to come before the action whose request it should hit.
 */
#include "activity_fixture.h"
#include "test_registry.h"

#include "screens/activity/activity_text.h"
#include "screens/work/work_text.h"
#include "screens/work/work_screen.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"

namespace {
// Each entry sets up a case: spaces round the summary, a summary of five lines without a decision,
// markup in a tool name, and an element that is a plain string.
const char* kAudit = R"([
  {"ts":"2030-01-02T09:05:00Z","decision":"granted","tool":"calendar.create_event","result_summary":"  Created Dentist  "},
  {"ts":"2030-01-02T08:00:00Z","tool":"web.search","result_summary":"one\ntwo\nthree\nfour\nfive"},
  {"ts":"2030-01-02T07:00:00Z","decision":"flagged","tool":"<b>web.read</b>"},
  "not a record"
])";
// The first id holds a space and a slash, so it has to be encoded in a path. The second grant has
// no description and no use count.
const char* kGrants = R"([
  {"id":"g 1/x","tool":"mail.send","description":"Send replies","scope":"chat","uses":2},
  {"id":"g2","tool":"calendar.create_event","scope":"always"}
])";

QString tailOf(ClickableRow* row)
{
    auto* tail = row->findChild<ToneLabel*>(QStringLiteral("rowTail"));
    return tail ? tail->text() : QString();
}
}  // namespace

// The activity page against the development back end: the audit rows, the permissions list and
// its revokes, the planned entries, and the failures that each of them swallows.
class ActivityPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        // A revoke takes grants away on the server, so both feeds are put back before each test.
        server.reset();
        setFeed(server, "activity", kAudit);
        setFeed(server, "grants", kGrants);
    }

    void auditRowsShowHowEachCallWasDecided()
    {
        ActivityFixture f(server);
        f.open(ActivityScreen::WhatItDid);
        // Nothing has waited since open(), so no reply can have been taken in and the list must
        // still be loading.
        QCOMPARE(f.page->auditList()->state(), ListStateView::State::Loading);
        QVERIFY(f.loaded());
        QCOMPARE(f.page->title(), QStringLiteral("Activity"));
        ListStateView* audit = f.page->auditList();
        QCOMPARE(audit->rowCount(), 3);  // the element that is not a record is left out

        // The expected time goes through WorkText::time as well, so the test does not depend on
        // the time zone or the format.
        const auto time = [](const char* iso) {
            return WorkText::time(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
        };
        auto* granted = f.row(audit, 0);
        QCOMPARE(granted->title(), QStringLiteral("calendar.create_event"));
        QCOMPARE(granted->subtitle(), QStringLiteral("Created Dentist"));
        QCOMPARE(tailOf(granted),
                 QString::fromUtf8("allowed by a standing permission \u00B7 ") + time("2030-01-02T09:05:00Z"));
        // No decision: no label, only the time.
        QCOMPARE(tailOf(f.row(audit, 1)), time("2030-01-02T08:00:00Z"));
        // Server text stays text.
        auto* flagged = f.row(audit, 2);
        QCOMPARE(flagged->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(flagged->title(), QStringLiteral("<b>web.read</b>"));
        QVERIFY(ActivityText::decisionLook(QStringLiteral("flagged")).warn);
    }

    void failedAuditReadsAsEmptyAndPermissionsStillReload()
    {
        ActivityFixture f(server);
        f.open(ActivityScreen::Permissions);
        QVERIFY(f.loaded());
        QVERIFY(f.grants());
        // Taken once the first list has loaded; the check further down expects exactly one more
        // request than this.
        const int grantLoads = countRequests(server, "GET", "/api/grants");
        // Turns null when the list is deleted, which is how the test sees that reload() replaced
        // the list and did not refill it.
        QPointer<GrantsList> first = f.page->grantsList();

        server.failNext("GET", QStringLiteral("/api/activity"), 500);
        f.page->reload();
        QVERIFY(f.loaded(2));
        // A new list, which loads the grants afresh.
        QVERIFY(QTest::qWaitFor([&] { return !first; }, 5'000));
        QVERIFY(f.grants());
        QCOMPARE(countRequests(server, "GET", "/api/grants"), grantLoads + 1);
        QCOMPARE(f.page->grantsList()->list()->rowCount(), 2);

        f.page->setCurrentTab(ActivityScreen::WhatItDid);
        QCOMPARE(f.page->auditList()->state(), ListStateView::State::Empty);
        QCOMPARE(f.page->auditList()->message(), QStringLiteral("No tool calls yet."));
        QVERIFY(!FloatingMessageHost::of(f.page) || FloatingMessageHost::of(f.page)->shownText().isEmpty());
    }

    void revokeSendsTheEncodedIdThenReloads()
    {
        ActivityFixture f(server);
        f.open(ActivityScreen::Permissions);
        GrantsList* grants = f.grants();
        QVERIFY(grants);
        QCOMPARE(grants->header()->text(),
                 QString::fromUtf8("2 standing permissions \u00B7 the agent does these without asking"));
        auto* row = f.row(grants->list(), 0);
        QCOMPARE(row->title(), QStringLiteral("Send replies"));
        QCOMPARE(row->subtitle(), QString::fromUtf8("this chat \u00B7 used 2\u00D7 \u00B7 mail.send"));

        // Made after the first load, so only the reload that follows the revoke can end the wait.
        QSignalSpy reloaded(grants, &GrantsList::loaded);
        auto* revoke = control<QPushButton>(row, QStringLiteral("Revoke Send replies"));
        QVERIFY(revoke);
        revoke->click();
        QVERIFY(reloaded.wait(10'000));
        // "g 1/x" travels as g%201%2Fx; a bare slash would split the id into two path segments.
        QCOMPARE(countRequests(server, "DELETE", "/api/grants/g%201%2Fx"), 1);
        QCOMPARE(grants->list()->rowCount(), 1);
        QCOMPARE(grants->header()->text(),
                 QString::fromUtf8("1 standing permission \u00B7 the agent does these without asking"));
    }

    // "Revoke all" ends where each row's "Revoke" ends: one right edge down the list.
    void revokeAllLinesUpWithTheRowsButtons()
    {
        ActivityFixture f(server);
        f.open(ActivityScreen::Permissions);
        GrantsList* grants = f.grants();
        QVERIFY(grants);
        QPushButton* all = grants->revokeAllButton();
        QTRY_VERIFY(all->isVisible());
        // Lets pending layout work finish, as the buttons may not have their final places before
        // it.
        QCoreApplication::processEvents();
        auto* revoke = control<QPushButton>(f.row(grants->list(), 0), QStringLiteral("Revoke Send replies"));
        QVERIFY(revoke);
        // A widget's own position is relative to its parent, so both right edges are mapped into
        // the list's coordinates before they are compared.
        QCOMPARE(all->mapTo(grants, QPoint(all->width(), 0)).x(),
                 revoke->mapTo(grants, QPoint(revoke->width(), 0)).x());
    }

    void revokeAllWithTheBackEndDown()
    {
        ActivityFixture f(server);
        f.open(ActivityScreen::Permissions);
        GrantsList* grants = f.grants();
        QVERIFY(grants);
        QSignalSpy reloaded(grants, &GrantsList::loaded);

        // The revoke fails: nothing is said, and the reload shows what the back end still holds.
        server.failNext("POST", QStringLiteral("/api/grants/revoke-all"), 503);
        grants->revokeAllButton()->click();
        // wait() returns on the next emission after it is called, so one spy serves all three
        // rounds.
        QVERIFY(reloaded.wait(10'000));
        QCOMPARE(grants->list()->rowCount(), 2);
        QVERIFY(!FloatingMessageHost::of(f.page) || FloatingMessageHost::of(f.page)->shownText().isEmpty());

        // The reload fails too: the empty text, and no header.
        server.failNext("POST", QStringLiteral("/api/grants/revoke-all"), 503);
        // One failure for each request of this round: the POST takes the first, the GET of the
        // reload takes this one.
        server.failNext("GET", QStringLiteral("/api/grants"), 500);
        grants->revokeAllButton()->click();
        QVERIFY(reloaded.wait(10'000));
        QCOMPARE(grants->list()->state(), ListStateView::State::Empty);
        QVERIFY(grants->list()->message().startsWith(QStringLiteral("No standing permissions.")));
        // isVisibleTo() asks whether the header would show if the list did, so the result does not
        // depend on the window being on screen.
        QVERIFY(!grants->header()->isVisibleTo(grants));

        // With the back end up, all go.
        grants->revokeAllButton()->click();
        QVERIFY(reloaded.wait(10'000));
        // Three clicks, counting the two that failed. The failure set for the GET is used up by
        // now, so the empty list below comes from a read that was answered.
        QCOMPARE(countRequests(server, "POST", "/api/grants/revoke-all"), 3);
        QCOMPARE(grants->list()->state(), ListStateView::State::Empty);
    }

    void plannedRowOpensTheWorkPageOnItsTab()
    {
        setFeed(server, "reminders",
                R"([{"id":"r1","text":"Call the dentist","status":"chasing","at":"2000-01-01T09:00:00Z"}])");
        setFeed(server, "goals", R"([{"id":"g1","title":"Run 5 km","status":"active","cadence":"weekly"}])");
        // Watches and tasks are emptied so that the reminder and the goal are the only rows.
        setFeed(server, "watches", "[]");
        setFeed(server, "tasks", "[]");
        ActivityFixture f(server);
        f.open(ActivityScreen::Planned);
        QVERIFY(f.loaded());
        ListStateView* planned = f.page->plannedList();
        QCOMPARE(planned->rowCount(), 2);
        auto* reminder = f.row(planned, 0);
        QCOMPARE(reminder->subtitle(), QString::fromUtf8("reminder \u00B7 chasing you"));
        QVERIFY(tailOf(reminder).startsWith(QString::fromUtf8("due \u00B7 ")));
        // The goal was fed without a time for its next run, hence the fixed text.
        QCOMPARE(tailOf(f.row(planned, 1)), QStringLiteral("next run not set"));

        reminder->trigger();
        // There is no wait here: trigger() has to push the work page before it returns.
        auto* work = qobject_cast<WorkScreen*>(f.stack->topPage());
        QVERIFY(work);
        QCOMPARE(work->currentTab(), int(WorkScreen::Reminders));
    }

    void nothingPlanned()
    {
        // All four kinds are emptied before the page opens, so no entry left in a feed can make a
        // row.
        for (const char* kind : {"reminders", "goals", "watches", "tasks"})
            setFeed(server, kind, "[]");
        ActivityFixture f(server);
        f.open(ActivityScreen::Planned);
        QVERIFY(f.loaded());
        QCOMPARE(f.page->plannedList()->state(), ListStateView::State::Empty);
        QCOMPARE(f.page->plannedList()->message(),
                 QStringLiteral("Nothing planned. Ask for a daily briefing, a reminder, a price watch or a goal and it "
                                "shows up here with its next run."));
    }

private:
    DevServer server;
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class.
LUMAQ_TEST(ActivityPageTest)
#include "tst_activity_page.moc"
