/*
 * Produces pictures of the work page for people to look at; the only checks are that the set-up
 * works and that each picture is saved. For each theme row, render() resets the server, feeds it
 * sample records, signs in, adds notifications and opens the page. It then walks through the tabs
 * at one window size and takes a last picture in a narrow window.
 */
#include "screenshots.h"
#include "work_fixture.h"
#include "test_registry.h"

// With ORIVEL_SCREENSHOTS set, renders each tab of the work page offscreen, light and dark, to
// build/screenshots/.
class WorkScreenshots : public QObject {
    Q_OBJECT
private slots:
    // With ORIVEL_SCREENSHOTS=0 nothing runs.
    void initTestCase()
    {
        // Returning here leaves the server unstarted and the folder empty, so render() must make
        // the same check before it uses either.
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }

    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // Created before the page and alive until the function ends, so every picture is taken
        // while it exists.
        const Screenshots::Theme theme(dark);
        // render() runs once per theme row; without the reset, the second run would add its
        // notifications to those of the first.
        server.reset();
        // A mix of forms: a row with retries and a note, an answer card, a failed task with
        // "Retry", and a plain status.
        setFeed(server, "tasks", R"([
          {"id":"t1","title":"Compare flight prices to Goa","status":"running","attempts":2,"note":"two sites were slow"},
          {"id":"t2","title":"Book a table for Friday","status":"waiting_input","question":"Which evening suits you, and for how many people?"},
          {"id":"t3","title":"Renew the car insurance","status":"failed","attempts":3,"note":"the insurer refused the card"},
          {"id":"t4","title":"Weekly spending summary","status":"scheduled"}])");
        setFeed(server, "goals", R"([
          {"id":"g1","title":"Run 5 km without stopping","status":"active","cadence":"weekly","next_check_at":"2030-06-03T07:30:00Z"},
          {"id":"g2","title":"Read 12 books this year","status":"paused","cadence":"monthly"}])");
        setFeed(server, "watches", R"([
          {"id":"w1","target":"ThinkPad X1 price","condition":"below 90,000","cadence_minutes":180,"status":"active","last_value":"94,990"},
          {"id":"w2","target":"Train tickets to Pune","condition":"seats open on the 14th","cadence_minutes":45,"status":"active"}])");
        WorkPageFixture f(server);
        server.request(
            "POST", QStringLiteral("/__dev/notifications"),
            boost::json::parse(
                R"({"kind":"input","title":"Needs your input: Book a table for Friday","body":"Which evening suits you?","data":{"task_id":"t2"}})"));
        server.request(
            "POST", QStringLiteral("/__dev/notifications"),
            boost::json::parse(
                R"({"kind":"failed","title":"Renew the car insurance failed","body":"The insurer refused the card."})"));
        server.request(
            "POST", QStringLiteral("/__dev/notifications"),
            boost::json::parse(
                R"({"kind":"watch","title":"ThinkPad X1 price dropped","body":"Now 94,990, down from 99,990"})"));
        // The notifications were posted after the sign-in, so the state has to load them before
        // the page can show them.
        awaitTask(f.state.state->loadNotifications());
        f.open(WorkScreen::Tasks);
        f.window->resize(1000, 640);
        QVERIFY(f.settled());
        // Indexed by tab number, so the names must stay in the order of the WorkScreen tabs.
        const char* names[] = {"work-tasks", "work-goals", "work-watches", "work-reminders", "work-notifications"};
        for (int tab = WorkScreen::Tasks; tab <= WorkScreen::Notifications; ++tab) {
            f.page->setCurrentTab(tab);
            // Lets the pending layout and paint events of the tab switch run before the picture is
            // taken.
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(*f.window, dir, QString::fromUtf8(names[tab]), dark));
        }
        // A narrow window: the tab strip scrolls.
        f.window->resize(420, 640);
        QCoreApplication::processEvents();
        // The loop ended on the last tab, so the narrow picture shows the notifications.
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("work-narrow"), dark));
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(WorkScreenshots)
#include "tst_work_screenshots.moc"
