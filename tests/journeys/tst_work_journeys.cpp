#include "journey_client.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "screens/work/work_model.h"
#include "screens/work/work_screen.h"
#include "state/app_state.h"

using namespace Journey;

// The work page reached from the frame: its tabs switched by clicks, a status menu, a reminder
// action that the back end refuses (the banner says so) and "Mark all read"; the bell lands on
// the notifications.
class WorkJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
    }

    void tabsStatusAndAFailedReminder()
    {
        J_CLICK("Tasks & goals");
        J_WAIT(page(), QStringLiteral("the work page did not open"));
        QCOMPARE(page()->currentTab(), int(WorkScreen::Tasks));
        J_DO(openPageTab(WorkScreen::Goals));
        J_WAIT_SHOWN("Change status of Run 5 km");
        J_CLICK("Change status of Run 5 km");
        J_WAIT(openMenu(), QStringLiteral("the status chip opened no menu"));
        J_MENU("paused");
        J_WAIT(countRequests(server, "PATCH", "/api/goals/goal_1") == 1, QStringLiteral("no status change was sent"));
        J_WAIT_SHOWN("Change status of Run 5 km");

        J_DO(openPageTab(WorkScreen::Reminders));
        J_WAIT_SHOWN("Done Stretch your legs");
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/reminders/rem_1/ack"), 500,
                        QStringLiteral(R"({"detail":"The reminder service is down"})"));
        const int loadsBefore = countRequests(server, "GET", "/api/reminders");
        J_CLICK("Done Stretch your legs");
        J_WAIT(client.state().banner.value_or(QString()).contains(QStringLiteral("The reminder service is down")),
               QStringLiteral("the refused Done was not reported"));
        // The page loads again and still shows the reminder, as the back end has it. (Until that
        // load has ended the page shows its spinner, and the next tab's controls come and go.)
        // Two loads of the reminders: the state's own, then the page's.
        J_WAIT(countRequests(server, "GET", "/api/reminders") >= loadsBefore + 2 && !page()->model().loading(),
               QStringLiteral("the page did not load again after the refused Done"));
        J_WAIT_SHOWN("Done Stretch your legs");

        // "Snooze", the word beside "Done", opens its choices.
        const int loadsBeforeSnooze = countRequests(server, "GET", "/api/reminders");
        J_CLICK("Snooze Stretch your legs");
        J_WAIT(openMenu(), QStringLiteral("Snooze opened no menu"));
        J_MENU("10 min");
        J_WAIT(countRequests(server, "POST", "/api/reminders/rem_1/snooze") == 1, QStringLiteral("no snooze was sent"));
        // The same two loads follow the snooze's answer. Waiting only for the page to be idle
        // passed before its load began, and the load then hid "Mark all read" under the click.
        J_WAIT(countRequests(server, "GET", "/api/reminders") >= loadsBeforeSnooze + 2 && !page()->model().loading(),
               QStringLiteral("the page did not load again after the snooze"));

        J_DO(openPageTab(WorkScreen::Notifications));
        J_WAIT_SHOWN("Mark all read");
        const int before = countRequests(server, "POST", "/api/notifications/read");
        J_CLICK("Mark all read");
        J_WAIT(countRequests(server, "POST", "/api/notifications/read") == before + 1,
               QStringLiteral("nothing was marked read"));
        J_CLICK("Back");
        J_WAIT(!page(), QStringLiteral("Back did not close the work page"));
    }

    void theBellLandsOnTheNotifications()
    {
        J_CLICK("Notifications");
        J_WAIT(page(), QStringLiteral("the bell opened no work page"));
        QCOMPARE(page()->currentTab(), int(WorkScreen::Notifications));
        J_WAIT_SHOWN("Mark all read");
    }

private:
    WorkScreen* page() const { return client.window()->findChild<WorkScreen*>(); }

    DevServer server;
    Client client;
};

LUMAQ_TEST(WorkJourneys)
#include "tst_work_journeys.moc"
