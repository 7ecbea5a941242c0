/*
 * Takes one signed-in window through a fixed run of scenes and saves a picture of each, once per
 * theme row. The scenes share the window and its state, so each one first undoes what the last
 * left behind: messages are dismissed, the drawer is closed and the width is set back. Layout
 * changes are awaited and pending events processed before most pictures, since a picture taken too
 * early would show the old layout.
 */
#include "frame_fixture.h"
#include "screenshots.h"
#include "shot_settle.h"
#include "test_registry.h"

#include "screens/frame/chat_search.h"
#include "widgets/theme/theme.h"
#include "widgets/update/update_gate.h"

// With ORIVEL_SCREENSHOTS set, renders the frame offscreen, light and dark, to build/screenshots/:
// wide, a floating message with an action, narrow with the drawer open, the chat search and the
// update gate.
class FrameScreenshots : public QObject {
    Q_OBJECT
private slots:
    // With ORIVEL_SCREENSHOTS=0 nothing runs.
    void initTestCase()
    {
        // Leaves the server unstarted and the folder empty, which is why render() has to make the
        // same test before it uses either.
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
        server.reset();
        SignedInWindow w;
        QVERIFY(w.open(server, {1280, 800}));
        auto& s = w.state();
        QVERIFY(ShotSettle::useRowLook(s, dark));
        // Has no "required" yet, so the frame stays usable for the scenes that follow; the last
        // scene adds the flag to this same object.
        boost::json::object offer{{"version", "2.4.0"}, {"notes", "Faster replies and a calmer inbox"}};
        QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), offer).status, 200);
        awaitTask(s.checkForUpdate());
        // A failure is queued ahead of the first and third loads but not the second, so the wide
        // picture is taken after a failed load that follows a good one.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 503,
                        QStringLiteral(R"({"detail":"The chat list could not be loaded. Try again in a moment."})"));
        awaitTask(s.loadThreads());
        awaitTask(s.loadThreads());
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 503,
                        QStringLiteral(R"({"detail":"The chat list could not be loaded. Try again in a moment."})"));
        awaitTask(s.loadThreads());
        emit s.notice(QStringLiteral("Gmail connected"));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*w.app, dir, QStringLiteral("frame-wide"), dark));

        w.host()->dismissShown();

        // A message with an action and a text that wraps: a reminder's alarm, "Done" and its ×.
        AppNotification alarm;
        alarm.kind = QStringLiteral("reminder");
        alarm.title = QStringLiteral("Pay the electricity bill");
        alarm.body =
            QStringLiteral("Due today: the provider adds a late fee after 6 pm, so pay it before you leave work");
        alarm.data = boost::json::object{{"reminder_id", "r7"}};
        emit s.alarm(alarm);
        QVERIFY(w.host()->shown() && w.host()->shown()->actionLabel);
        QVERIFY(Screenshots::save(*w.app, dir, QStringLiteral("frame-message-action"), dark));
        w.host()->dismissShown();

        w.app->resize(820, 760);
        QTRY_VERIFY(!w.shell->isWide());
        w.shell->openDrawer();
        QVERIFY(w.shell->drawerOpen());
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*w.app, dir, QStringLiteral("frame-narrow-drawer"), dark));
        w.shell->closeDrawer();

        w.app->resize(1280, 800);
        QTRY_VERIFY(w.shell->isWide());
        // The task stays pending while the search is open. Awaiting it here would wait for a
        // choice nobody makes, so the picture is taken first, and going to the chat page then lets
        // the task end.
        auto search = pickChat(w.shell, s.threads);
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*w.app, dir, QStringLiteral("frame-chat-search"), dark));
        w.shell->goTo(QStringLiteral("chat"));
        awaitTask(std::move(search));

        // The same offer, now required, must raise the gate's cover, which is why this scene comes
        // last.
        offer["required"] = true;
        QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), offer).status, 200);
        awaitTask(s.checkForUpdate());
        QVERIFY(w.app->findChild<UpdateGate*>()->cover());
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*w.app, dir, QStringLiteral("update-gate"), dark));
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(FrameScreenshots)
#include "tst_frame_screenshots.moc"
