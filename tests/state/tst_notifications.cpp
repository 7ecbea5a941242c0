/*
 * Tests how a signed-in client takes in notifications, announcements and reminder changes, running
 * a real AppState against a local development server. A test plants data through the server's
 * /__dev routes or arranges one failing reply, then awaits an AppState call. It checks the outcome
 * through signals, the banner, the fake notifier and alarm, and the server's count of requests.
 * Signing in already loads the feed, so whether data is planted before or after it decides if an
 * entry counts as old or new.
 */
#include "state_fixture.h"
#include "json_literal.h"
#include "test_registry.h"

#include "api/timings.h"

#include <QSignalSpy>

class NotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test runs this before each test function and each data row, so no planted notification or
    // request count carries over, although the server process is shared.
    void init() { server.reset(); }

    // What is waiting at the first load is recorded as seen but not announced. The reminder has
    // the alarm channel, the loudest case, and is posted before the sign-in; the spies are
    // attached before it too, so they would catch a signal from that first load.
    void firstLoadOnlyRecords()
    {
        server.request("POST", QStringLiteral("/__dev/notifications"),
                       jsonObject(R"({"kind":"reminder","title":"Old alarm","data":{"channel":"alarm"}})"));
        StateFixture f(server);
        QSignalSpy alarms(f.state.get(), &AppState::alarm);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        f.signIn(server);
        QVERIFY(!f.state->notifications.empty());
        QVERIFY(f.state->seenNotificationIds->size() == qsizetype(f.state->notifications.size()));
        awaitTask(f.state->loadNotifications());
        QCOMPARE(alarms.count(), 0);
        QCOMPARE(notices.count(), 0);
        QVERIFY(f.notifier->shown.isEmpty());
    }

    // The last column tells silence from being unseen: a followed run is announced nowhere yet its
    // id is recorded, while an entry that arrives already read is not recorded at all.
    void newNotifications_data()
    {
        // clang-format off
        QTest::addColumn<QString>("notification");
        QTest::addColumn<bool>("inBackground");
        QTest::addColumn<int>("alarms");
        QTest::addColumn<QString>("notice");  // empty: none
        QTest::addColumn<bool>("recorded");

        QTest::newRow("alarm reminder")
            << R"({"id":"n1","kind":"reminder","title":"Pay rent","body":"Today","data":{"channel":"alarm","reminder_id":"r1"}})"
            << false << 1 << QString() << true;
        // An empty body leaves the title alone as the notice, without the dash that joins the two
        // in the next row.
        QTest::newRow("push reminder")
            << R"({"id":"n2","kind":"reminder","title":"Call mum","body":"","data":{"channel":"push"}})" << false << 0
            << QStringLiteral("Call mum") << true;
        QTest::newRow("with body") << R"({"id":"n3","kind":"task","title":"Done","body":"Report ready"})" << false << 0
                                   << QStringLiteral("Done \u2014 Report ready") << true;
        QTest::newRow("already read") << R"({"id":"n4","kind":"task","title":"Seen","read":true})" << false << 0
                                      << QString() << false;
        // The run_id must equal the one the test puts into backgroundRunIds, as that match is what
        // keeps this row silent.
        QTest::newRow("run followed in background")
            << R"({"id":"n5","kind":"run","title":"Run done","data":{"run_id":"run-bg"}})" << true << 0 << QString()
            << true;
        // clang-format on
    }
    void newNotifications()
    {
        QFETCH(QString, notification);
        QFETCH(bool, inBackground);
        QFETCH(int, alarms);
        QFETCH(QString, notice);
        QFETCH(bool, recorded);

        StateFixture f(server);
        f.signIn(server);
        if (inBackground)
            f.state->backgroundRunIds.insert(QStringLiteral("run-bg"));
        // Attached after the sign-in and before the post, so the counts cover just the loads
        // awaited below.
        QSignalSpy alarmSpy(f.state.get(), &AppState::alarm);
        QSignalSpy noticeSpy(f.state.get(), &AppState::notice);
        const auto body = boost::json::parse(notification.toStdString()).as_object();
        server.request("POST", QStringLiteral("/__dev/notifications"), body);
        awaitTask(f.state->loadNotifications());

        QCOMPARE(alarmSpy.count(), alarms);
        QCOMPARE(noticeSpy.count(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(noticeSpy.at(0).at(0).toString(), notice);
        const QString id = QString::fromStdString(std::string(body.at("id").as_string()));
        QCOMPARE(f.state->seenNotificationIds->contains(id), recorded);
        // One row expects an alarm, so its title and body can be written out here.
        if (alarms) {
            QCOMPARE(f.notifier->shown.size(), 1);
            QCOMPARE(f.notifier->shown.at(0).title, QStringLiteral("\u23F0 Pay rent"));
            QCOMPARE(f.notifier->shown.at(0).body, QStringLiteral("Today"));
            QTRY_COMPARE(f.alarm->playedPaths.size(), 1);  // the sound starts after the load
            f.state->stopRinging();
            QVERIFY(!f.alarm->isPlaying());
        }
        // Announced once: the next load is quiet.
        awaitTask(f.state->loadNotifications());
        // The spies add up over both loads: for "with body" the notice count is 1 after the first
        // load and must still be 1 now.
        QCOMPARE(alarmSpy.count(), alarms);
        QCOMPARE(noticeSpy.count(), notice.isEmpty() ? 0 : 1);
    }

    // One bad record in a 200 reply (a number as title) fails the load as a whole: the list held
    // so far stays, and the banner names the offending field.
    void malformedRecordKeepsTheFeed()
    {
        StateFixture f(server);
        f.signIn(server);
        const auto before = f.state->notifications.size();
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/notifications"), 200,
                        QStringLiteral(R"([{"id":"x","kind":"task","title":7}])"));
        awaitTask(f.state->loadNotifications());
        QCOMPARE(f.state->notifications.size(), before);
        QVERIFY(f.state->banner.value_or(QString()).contains(QStringLiteral("title")));
    }

    void markAllReadReloadsEvenAfterAFailure()
    {
        server.request("POST", QStringLiteral("/__dev/notifications"),
                       jsonObject(R"({"kind":"task","title":"Unread one"})"));
        StateFixture f(server);
        f.signIn(server);
        QVERIFY(f.state->unread() > 0);
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/notifications/read"), 503,
                        QStringLiteral(R"({"detail":"Try later"})"));
        // Counted after the sign-in's own load, so the one extra GET below belongs to markAllRead,
        // which reloads although its POST got the 503.
        const int loads = countRequests(server, "GET", "/api/notifications");
        awaitTask(f.state->markAllRead());
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Try later"));
        QCOMPARE(countRequests(server, "GET", "/api/notifications"), loads + 1);
        // The arranged failure served one request, so this second try reaches the server and the
        // unread count drops to 0.
        awaitTask(f.state->markAllRead());
        QCOMPARE(f.state->unread(), 0);
    }

    void announcements()
    {
        StateFixture f(server);
        f.signIn(server);
        awaitTask(f.state->loadAnnouncement());
        QVERIFY(!f.state->banner.has_value());  // none published

        auto publish = [&](const char* items) {
            server.request("POST", QStringLiteral("/__dev/announcements"),
                           boost::json::object{{"items", boost::json::parse(items)}});
        };
        // The spaces around the body are there to show that it is trimmed before it is joined to
        // the title.
        publish(R"([{"id":"a1","level":"info","title":"New voices","body":"  Try them  "}])");
        awaitTask(f.state->loadAnnouncement());
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("\U0001F4E3 New voices \u2014 Try them"));
        // Without clearing, the banner left from the first showing would hide whether the second
        // load shows it again.
        f.state->clearBanner();
        awaitTask(f.state->loadAnnouncement());  // the same id is shown once
        QVERIFY(!f.state->banner.has_value());
        publish(R"([{"id":"a2","level":"warning","title":"Maintenance"}])");
        awaitTask(f.state->loadAnnouncement());
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("\u26A0\uFE0F Maintenance"));
    }

    void reminderOperationsReloadTheWork()
    {
        StateFixture f(server);
        f.signIn(server);
        const auto& reminders = f.state->work[1].second;
        QVERIFY(!reminders.empty());
        // Copied out before the call, because ackReminder reloads the work that the reference
        // above looks into.
        const QString id = QString::fromStdString(std::string(reminders.front().at("id").as_string()));
        const int loads = countRequests(server, "GET", "/api/reminders");
        const auto acked = awaitTask(f.state->ackReminder(id));
        QVERIFY(acked.has_value());
        QCOMPARE(countRequests(server, "GET", "/api/reminders"), loads + 1);
        // A refused change reloads as well: with the acknowledgement before it, the count ends at
        // loads + 2.
        QVERIFY(!awaitTask(f.state->setReminderChase(QStringLiteral("no-such-reminder"), QStringLiteral("hard"))));
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Not found"));
        QCOMPARE(countRequests(server, "GET", "/api/reminders"), loads + 2);
    }

    void pollRunsWhileSignedIn()
    {
        const int saved = Timings::current().notificationPollMs;
        // Set before the sign-in, after which the poll is running; at 30 ms a tick falls well
        // within the five seconds QTRY_VERIFY waits by default.
        Timings::current().notificationPollMs = 30;
        StateFixture f(server);
        f.signIn(server);
        if (!BrowserServices::pollsNotifications())
            QSKIP("the test mode keeps the poll off");
        QVERIFY(f.state->notificationPollRunning());
        const int loads = countRequests(server, "GET", "/api/notifications");
        QTRY_VERIFY(countRequests(server, "GET", "/api/notifications") > loads);
        awaitTask(f.state->logout(false));
        QVERIFY(!f.state->notificationPollRunning());
        Timings::current().notificationPollMs = saved;
    }

private:
    DevServer server;
};

LUMAQ_TEST(NotificationsTest)
#include "tst_notifications.moc"
