/*
 * Tests the work page as a whole: it feeds known tasks, goals and watches to a development server,
 * opens the page on a signed-in state and compares rows, tab labels and logged requests. Actions
 * go either through the widgets, as a user would work them, or straight to the page's model when a
 * test has to know that the call has ended. After a widget action the tests first wait for the
 * reload to begin and then for settled(), because settled() alone can return before the reload
 * starts. Rows are looked up again after a reload instead of being kept across it.
 */
#include "work_fixture.h"
#include "test_registry.h"

#include "api/clock.h"
#include "widgets/cards/ask/input_request_card.h"
#include "widgets/common/controls.h"
#include "widgets/common/labels.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// One task for each form the tab can give it: failed, waiting for input, and running. Tests
// address them by position (0, 1, 2), so their order matters.
const char* kTasks = R"([
  {"id":"t_fail","title":"Book flights","status":"failed","attempts":2,"note":"site down"},
  {"id":"t_wait","title":"Book a table","status":"waiting_input","question":"Which evening?"},
  {"id":"t_run","title":"Compare prices","status":"running","attempts":0}
])";
// There is no next_check_at, so the goal's subtitle ends in "next " with nothing after it.
const char* kGoals = R"([{"id":"g1","title":"Run 5 km","status":"active","cadence":"weekly"}])";
// The cadence is shown in whole hours: 90 minutes hold one full hour, so the row reads "every 1
// h".
const char* kWatches =
    R"([{"id":"w1","target":"Laptop price","condition":"below 900","cadence_minutes":90,"status":"active"}])";
}  // namespace

// The Tasks, Goals and Watches tabs: what each row shows, the status menu, "Retry", the answer
// card, a kind whose load fails, and loads that cross.
class WorkPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        // The reset comes first because it would undo the feeds. Reminders get no feed here; the
        // two that the tests count are the server's defaults.
        server.reset();
        setFeed(server, "tasks", kTasks);
        setFeed(server, "goals", kGoals);
        setFeed(server, "watches", kWatches);
    }

    void rowsShowEachKind()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Tasks);
        QVERIFY(f.settled());
        QCOMPARE(f.tabLabel(WorkScreen::Tasks), QStringLiteral("Tasks (3)"));
        QCOMPARE(f.tabLabel(WorkScreen::Goals), QStringLiteral("Goals (1)"));
        QCOMPARE(f.tabLabel(WorkScreen::Watches), QStringLiteral("Watches (1)"));
        QCOMPARE(f.tabLabel(WorkScreen::Reminders), QStringLiteral("Reminders (2)"));

        // The fixture's list() and row() switch the page to the tab they are asked for, so the
        // current tab changes as this test goes on.
        ListStateView* tasks = f.list(WorkScreen::Tasks);
        QCOMPARE(tasks->rowCount(), 3);
        // A failed task: "Retry" and no status chip.
        auto* failed = f.row(WorkScreen::Tasks, 0);
        QCOMPARE(failed->subtitle(), QString::fromUtf8("failed \u00B7 retry 2 \u00B7 site down"));
        QVERIFY(control<QPushButton>(failed, QStringLiteral("Retry Book flights")));
        QVERIFY(failed->findChildren<Chip*>().isEmpty());
        // A task waiting for input is its answer card, not a row.
        QVERIFY(!f.row(WorkScreen::Tasks, 1));
        // The fixture's row() casts to ClickableRow and gives null for a card, so the card is
        // searched for inside the list's plain row widget.
        auto* card = tasks->row(1)->findChild<AskCards::InputRequestCard*>();
        QVERIFY(card && !card->isAnswered());
        // Any other status: the status chip, and the status alone when there were no retries.
        auto* running = f.row(WorkScreen::Tasks, 2);
        QCOMPARE(running->subtitle(), QStringLiteral("running"));
        auto* chip = control<Chip>(running, QStringLiteral("Change status of Compare prices"));
        QVERIFY(chip);
        QCOMPARE(chip->text(), QStringLiteral("running"));
        QCOMPARE(menuLabels(chip), (QStringList{"running", "waiting", "done", "cancelled"}));

        QCOMPARE(f.row(WorkScreen::Goals, 0)->subtitle(), QString::fromUtf8("weekly \u00B7 active \u00B7 next "));
        auto* watch = f.row(WorkScreen::Watches, 0);
        QCOMPARE(watch->title(), QStringLiteral("Laptop price"));
        QCOMPARE(watch->subtitle(), QString::fromUtf8("when below 900 \u00B7 every 1 h \u00B7 active"));
        QCOMPARE(menuLabels(control<Chip>(watch, QStringLiteral("Change status of Laptop price"))),
                 (QStringList{"active", "paused", "done"}));
    }

    void statusChangeSendsThenReloads()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Goals);
        QVERIFY(f.settled());
        server.clearLog();
        auto* chip = control<Chip>(f.row(WorkScreen::Goals, 0), QStringLiteral("Change status of Run 5 km"));
        QVERIFY(choose(chip, QStringLiteral("paused")));
        // Polled because choose() only sets the request going; the goals are fetched again once
        // the PATCH is done.
        QTRY_COMPARE(countRequests(server, "GET", "/api/goals"), 1);
        QVERIFY(f.settled());
        QCOMPARE(bodiesOf(server, "PATCH", "/api/goals/g1").at(0), boost::json::parse(R"({"status":"paused"})"));
        // The new status comes back from the server with the reload, so this checks the whole
        // round trip and not just the PATCH body.
        QCOMPARE(f.row(WorkScreen::Goals, 0)->subtitle(), QString::fromUtf8("weekly \u00B7 paused \u00B7 next "));

        // The status it already has is sent all the same.
        chip = control<Chip>(f.row(WorkScreen::Goals, 0), QStringLiteral("Change status of Run 5 km"));
        QVERIFY(choose(chip, QStringLiteral("paused")));
        // The second reload is the sign that picking "paused" on a goal that is already paused was
        // not skipped.
        QTRY_COMPARE(countRequests(server, "GET", "/api/goals"), 2);
        QVERIFY(f.settled());
    }

    void failedActionsLeaveThePageAsItWas_data()
    {
        // clang-format off
        QTest::addColumn<QString>("what");
        QTest::newRow("status") << "status";
        QTest::newRow("retry") << "retry";
        // clang-format on
    }
    // Both cases call the model directly and await its task, so the request counts below are final
    // and need no polling.
    void failedActionsLeaveThePageAsItWas()
    {
        QFETCH(QString, what);
        WorkPageFixture f(server);
        f.open(WorkScreen::Tasks);
        QVERIFY(f.settled());
        // Cleared after the first load, so that any GET of the task list found later would be a
        // reload.
        server.clearLog();
        if (what == QLatin1String("status")) {
            server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/tasks/t_run"), 500);
            awaitTask(
                f.page->model().setStatus(QStringLiteral("tasks"), QStringLiteral("t_run"), QStringLiteral("done")));
            QCOMPARE(countRequests(server, "PATCH", "/api/tasks/t_run"), 1);
        } else {
            // A different error status from the PATCH case, with the same outcome expected.
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/tasks/t_fail/retry"), 503);
            awaitTask(f.page->model().retryTask(QStringLiteral("t_fail")));
            QCOMPARE(countRequests(server, "POST", "/api/tasks/t_fail/retry"), 1);
        }
        // The failure is not reported and nothing is loaded again.
        QCOMPARE(countRequests(server, "GET", "/api/tasks"), 0);
        QVERIFY(!f.page->model().loading());
        // The rows stay as they were because the failed call neither reloads the list nor empties
        // it.
        QCOMPARE(f.list(WorkScreen::Tasks)->rowCount(), 3);
        QVERIFY(!f.state.state->banner);
    }

    void retryRunsTheTaskAgain()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Tasks);
        QVERIFY(f.settled());
        control<QPushButton>(f.row(WorkScreen::Tasks, 0), QStringLiteral("Retry Book flights"))->click();
        // The fixture counts a reload when its loading state begins. Waiting for that first
        // matters: just after the click the page may not be loading yet, and settled() would
        // return at once.
        QTRY_COMPARE(f.reloads, 1);
        QVERIFY(f.settled());
        // The server raised the attempts from 2 to 3 and kept the note, which the reload brings
        // back as "retry 3".
        QCOMPARE(f.row(WorkScreen::Tasks, 0)->subtitle(), QString::fromUtf8("running \u00B7 retry 3 \u00B7 site down"));
    }

    void aKindThatFailsIsEmptyAndTheOthersLoad()
    {
        WorkPageFixture f(server);
        // Set after the sign-in and before open(), so that the page's own first load meets the
        // error.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/goals"), 500);
        f.open(WorkScreen::Goals);
        QVERIFY(f.settled());
        QCOMPARE(f.tabLabel(WorkScreen::Goals), QStringLiteral("Goals (0)"));
        // A failed load looks just like an empty list: the same state and message, a count of 0 in
        // the label and no banner.
        QCOMPARE(f.list(WorkScreen::Goals)->state(), ListStateView::State::Empty);
        QCOMPARE(f.list(WorkScreen::Goals)->message(), QStringLiteral("Nothing here yet."));
        QCOMPARE(f.tabLabel(WorkScreen::Watches), QStringLiteral("Watches (1)"));
        QCOMPARE(f.list(WorkScreen::Tasks)->rowCount(), 3);
        QVERIFY(!f.state.state->banner);
    }

    void aReplyThatIsNotAListIsEmpty()
    {
        // A record that is not an object is left out; its neighbours stay.
        setFeed(server, "goals", R"([7, {"id":"g2","title":"Read","status":"active","cadence":"daily"}])");
        WorkPageFixture f(server);
        // Valid JSON with status 200, but an object where a list is expected; the tab ends up with
        // no watches.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/watches"), 200, QStringLiteral(R"({"items":[]})"));
        f.open(WorkScreen::Watches);
        QVERIFY(f.settled());
        QCOMPARE(f.tabLabel(WorkScreen::Watches), QStringLiteral("Watches (0)"));
        // The number 7 is not counted, so the label says 1 and "Read" takes index 0.
        QCOMPARE(f.tabLabel(WorkScreen::Goals), QStringLiteral("Goals (1)"));
        QCOMPARE(f.row(WorkScreen::Goals, 0)->title(), QStringLiteral("Read"));
    }

    void theNewestLoadWinsWhenRepliesCross()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Tasks);
        QVERIFY(f.settled());
        // The first reload's task list comes late and holds an old list; the second one's is current.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/tasks"), 800);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/tasks"), 200,
                        QStringLiteral(R"([{"id":"old","title":"Old list","status":"running"}])"));
        const int before = countRequests(server, "GET", "/api/tasks");
        auto first = f.page->model().load();
        // The second load must not start before the first one's request has reached the server, or
        // it could use up the delay and the canned reply itself.
        QTRY_COMPARE(countRequests(server, "GET", "/api/tasks"), before + 1);
        auto second = f.page->model().load();
        awaitTask(std::move(second));
        QCOMPARE(f.row(WorkScreen::Tasks, 0)->title(), QStringLiteral("Book flights"));
        // The late reply has come in by the end of this wait. If the model accepted it, the list
        // would shrink to the single "Old list" row; it must keep its three.
        awaitTask(std::move(first));
        QVERIFY(!f.page->model().loading());
        QCOMPARE(f.list(WorkScreen::Tasks)->rowCount(), 3);
        QCOMPARE(f.row(WorkScreen::Tasks, 0)->title(), QStringLiteral("Book flights"));
    }

    void answeringATaskReloads()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Tasks);
        QVERIFY(f.settled());
        auto* card = f.list(WorkScreen::Tasks)->row(1)->findChild<AskCards::InputRequestCard*>();
        auto* field = card->findChild<QPlainTextEdit*>();
        QVERIFY(field);
        field->setPlainText(QStringLiteral("Friday"));
        card->submit();
        // As with "Retry", the start of the reload is awaited before its end, since submit()
        // returns before the answer has been handled.
        QTRY_COMPARE(f.reloads, 1);
        QVERIFY(f.settled());
        QCOMPARE(bodiesOf(server, "POST", "/api/tasks/t_wait/answer").at(0),
                 boost::json::parse(R"({"answer":"Friday"})"));
        // The task runs again: a row with its status chip now.
        QCOMPARE(f.row(WorkScreen::Tasks, 1)->subtitle(), QStringLiteral("running"));
    }

    void aHalfTypedAnswerSurvivesTheNotificationPoll()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Tasks);
        QVERIFY(f.settled());
        // A QPointer turns null when its widget is deleted, which is how the test notices rows
        // being rebuilt under the user's typing.
        QPointer<QPlainTextEdit> field = f.list(WorkScreen::Tasks)->row(1)->findChild<QPlainTextEdit*>();
        field->setPlainText(QStringLiteral("Fri"));
        server.request("POST", QStringLiteral("/__dev/notifications"),
                       boost::json::parse(R"({"kind":"done","title":"Flights compared"})"));
        // Loads the notifications at once instead of waiting for the poll to come round.
        awaitTask(f.state.state->loadNotifications());
        // Shows that the load really changed the page, so the field below outlived an update and
        // not a load that did nothing.
        QCOMPARE(f.tabLabel(WorkScreen::Notifications), QStringLiteral("Notifications (1)"));
        QVERIFY(field);
        QCOMPARE(field->toPlainText(), QStringLiteral("Fri"));
    }

    void unreadCountInTheLastTabLabel()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Notifications);
        QVERIFY(f.settled());
        QCOMPARE(f.page->currentTab(), int(WorkScreen::Notifications));
        // With nothing unread the label has no number at all, whereas an empty Goals or Watches
        // tab shows "(0)".
        QCOMPARE(f.tabLabel(WorkScreen::Notifications), QStringLiteral("Notifications"));
        for (int i = 0; i < 3; ++i)
            server.request("POST", QStringLiteral("/__dev/notifications"),
                           boost::json::parse(R"({"kind":"watch","title":"Price fell"})"));
        awaitTask(f.state.state->loadNotifications());
        QCOMPARE(f.tabLabel(WorkScreen::Notifications), QStringLiteral("Notifications (3)"));
    }

    void opensOnTheTabAsked()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Reminders);
        // Read before any call to list() or row(), since those would switch the tab themselves and
        // hide a wrong start.
        QCOMPARE(f.page->currentTab(), int(WorkScreen::Reminders));
        QCOMPARE(f.page->title(), QStringLiteral("Tasks & goals"));
        // While loading, the tab shows the spinner.
        QCOMPARE(f.page->itemList(WorkScreen::Reminders)->state(), ListStateView::State::Loading);
        QVERIFY(f.settled());
        QCOMPARE(f.page->itemList(WorkScreen::Reminders)->rowCount(), 2);
    }

private:
    DevServer server;
};

LUMAQ_TEST(WorkPageTest)
#include "tst_work_page.moc"
