#include "state_fixture.h"
#include "test_registry.h"

#include "app/lumaq_app.h"
#include "services/color_scheme.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// The root window follows the state: the sign-in page or the frame, and the server's theme.
class RootTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void freshStartShowsSignIn()
    {
        StateFixture f(server);
        LumaqApp app(std::move(f.state));
        QTRY_VERIFY(!app.state().signedIn());
        QVERIFY(!app.showsFrame());
    }

    void storedSessionStartsInTheFrameAndFollowsTheTheme()
    {
        const auto tokens = server.signInDemo();
        StateFixture f(server);
        f.storeSession(tokens);
        LumaqApp app(std::move(f.state));
        QTRY_VERIFY(app.showsFrame());
        QTRY_VERIFY(app.state().settingsLoaded);

        QVERIFY(awaitTask(app.state().savePrefs(
            boost::json::object{{"general", boost::json::object{{"appearance", "dark"}, {"contrast", "high"}}}})));
        QCOMPARE(ThemeManager::instance()->current().brightness, Brightness::Dark);
        QVERIFY(ThemeManager::instance()->current().highContrast);

        awaitTask(app.state().logout(false));
        QVERIFY(!app.showsFrame());
    }

    void systemAppearanceFollowsTheDesktopWhileRunning()
    {
        StateFixture f(server);
        FakeColorScheme* desktop = f.colorScheme;
        LumaqApp app(std::move(f.state));
        QTRY_VERIFY(!app.state().signedIn());
        QCOMPARE(app.state().appearance(), QStringLiteral("system"));
        const auto brightness = [] { return ThemeManager::instance()->current().brightness; };

        desktop->set(ColorScheme::Dark);
        QCOMPARE(brightness(), Brightness::Dark);
        desktop->set(ColorScheme::Light);
        QCOMPARE(brightness(), Brightness::Light);

        // A chosen appearance wins over the desktop, and the desktop's moves no longer announce
        // a settings change.
        awaitTask(app.state().setAppearance(QStringLiteral("dark")));
        QCOMPARE(brightness(), Brightness::Dark);
        QSignalSpy settings(&app.state(), &AppState::settingsChanged);
        desktop->set(ColorScheme::Light);
        QCOMPARE(brightness(), Brightness::Dark);
        QCOMPARE(settings.count(), 0);
    }

    // Pictures shown to one account are not kept for the next: sign-out empties the cache, also
    // of a picture still on its way then.
    void signOutForgetsThePictures()
    {
        const auto tokens = server.signInDemo();
        StateFixture f(server);
        f.storeSession(tokens);
        LumaqApp app(std::move(f.state));
        QTRY_VERIFY(app.showsFrame());
        ImageLoader& loader = ImageLoader::instance();
        const QUrl shown(server.baseUrl() + QStringLiteral("/static/img/holiday-photo.png"));
        const QUrl late(server.baseUrl() + QStringLiteral("/static/img/late-photo.png"));
        QObject receiver;
        bool arrived = false;
        loader.load(shown, &receiver, [&](const QImage& image) { arrived = !image.isNull(); });
        QTRY_VERIFY(arrived);
        QVERIFY(!loader.cached(shown).isNull());

        server.delayNext(QStringLiteral("GET"), QStringLiteral("/static/img/late-photo.png"), 300);
        bool lateArrived = false;
        loader.load(late, &receiver, [&](const QImage& image) { lateArrived = !image.isNull(); });
        awaitTask(app.state().logout(false));
        QVERIFY(loader.cached(shown).isNull());
        QTRY_VERIFY(lateArrived);  // the view that asked still gets it
        QVERIFY(loader.cached(late).isNull());
    }

    void alarmDoneStopsTheSoundAndAcknowledges()
    {
        FakeAlarmPlayer* alarm = nullptr;
        const std::unique_ptr<LumaqApp> window = windowWithAlarm(&alarm, {});
        LumaqApp& app = *window;
        QVERIFY(alarm->isPlaying());
        QPushButton* done = nullptr;
        for (auto* b : app.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Done") && b->isVisibleTo(&app))
                done = b;
        QVERIFY(done);
        done->click();
        QVERIFY(!alarm->isPlaying());
        QTRY_COMPARE(countRequests(server, "POST", "/api/reminders/rem_1/ack"), 1);
    }

    // The account's floating messages and dialogs go with it: after a sign-out the sign-in page
    // shows none of them (an alarm waiting for "Done", a notice behind it, a dialog with a dialog
    // over it, text typed in one), and the alarm stops ringing.
    void signOutTakesTheAccountsMessagesAndDialogs()
    {
        FakeAlarmPlayer* alarm = nullptr;
        const std::unique_ptr<LumaqApp> window =
            windowWithAlarm(&alarm, boost::json::parse(R"({"kind":"info","title":"Your report is ready"})"));
        LumaqApp& app = *window;
        QVERIFY(alarm->isPlaying());
        FloatingMessageHost* host = FloatingMessageHost::of(&app);
        const QString shown = (QStringList{host->shownText()} + host->pendingTexts()).join(u'|');
        QVERIFY2(shown.contains(QStringLiteral("Stand up")) && shown.contains(QStringLiteral("Your report is ready")),
                 qPrintable(shown));
        auto* typed = new QLineEdit;
        const QPointer<InWindowDialog> under = InWindowDialog::open(&app, typed);
        typed->setText(QStringLiteral("a note of the account"));
        typed->setModified(true);
        const QPointer<InWindowDialog> over = InWindowDialog::open(&app, new QLabel(QStringLiteral("Over it")));
        QVERIFY(under && over);

        awaitTask(app.state().logout(true));
        QVERIFY(!app.showsFrame());
        QVERIFY(!host->shown());
        QCOMPARE(host->pending(), 0);
        QVERIFY(!host->isVisible());
        QVERIFY(!alarm->isPlaying());
        QVERIFY(!under || under->isFinished());
        QVERIFY(!over || over->isFinished());
    }

    // The next account to sign in reads its own settings, not the last one's emptied ones: its
    // frame does not ask for a place its account has.
    void theNextSignInReadsItsOwnSettings()
    {
        const auto tokens = server.signInDemo();
        QCOMPARE(server
                     .request("PATCH", QStringLiteral("/api/settings"),
                              boost::json::parse(R"({"data_controls":{"location":{"enabled":true,"city":"Lisbon"}}})"),
                              StateFixture::tokenText(tokens, "access_token").toUtf8())
                     .status,
                 200);
        StateFixture f(server);
        f.storeSession(tokens);
        LumaqApp app(std::move(f.state));
        app.show();
        QTRY_VERIFY(app.showsFrame() && app.state().settingsLoaded);
        awaitTask(app.state().logout(true));
        QVERIFY(!app.showsFrame());

        QVERIFY(awaitTask(app.state().adoptAuthResponse(server.signInDemo(), server.demoIdentifier)));
        QTRY_VERIFY(app.showsFrame() && app.state().settingsLoaded);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (auto* dialog : app.findChildren<InWindowDialog*>())
            QVERIFY2(!dialog->isVisible() || dialog->content()->objectName() != QLatin1String("locationGate"),
                     "the frame asked for a place its account has");
    }

private:
    // A signed-in window whose notification feed brought a reminder's alarm ("Stand up", waiting
    // for "Done"), ringing, and `alsoNew` (a notification, unless null) with it.
    std::unique_ptr<LumaqApp> windowWithAlarm(FakeAlarmPlayer** alarm, const boost::json::value& alsoNew)
    {
        const auto tokens = server.signInDemo();
        StateFixture f(server);
        f.storeSession(tokens);
        *alarm = f.alarm;
        auto app = std::make_unique<LumaqApp>(std::move(f.state));
        if (!QTest::qWaitFor([&] { return app->state().seenNotificationIds.has_value(); }, 20'000))
            return app;
        server.request(
            "POST", QStringLiteral("/__dev/notifications"),
            boost::json::parse(
                R"({"kind":"reminder","title":"Stand up","data":{"channel":"alarm","reminder_id":"rem_1"}})"));
        if (!alsoNew.is_null())
            server.request("POST", QStringLiteral("/__dev/notifications"), alsoNew);
        awaitTask(app->state().loadNotifications());
        (void)QTest::qWaitFor([&] { return (*alarm)->isPlaying(); }, 20'000);  // the caller checks
        return app;
    }

    DevServer server;
};

LUMAQ_TEST(RootTest)
#include "tst_root.moc"
