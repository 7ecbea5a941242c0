// The client on computers with less than a full desktop: no sound server, a small screen. A
// process takes both when it starts, so each case runs again in a child process started that way
// (ChildRun), which the test then asks whether it passed and ended by itself.

#include "child_run.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "app/lumaq_app.h"
#include "services/device_modules.h"
#include "widgets/common/floating_message.h"

#include <QAccessible>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The visible control of `window` whose accessible name is `name`, as a screen reader finds it.
QPushButton* buttonNamed(QWidget* window, const QString& name)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(button);
        if (button->isVisibleTo(window) && control && control->text(QAccessible::Name) == name)
            return button;
    }
    return nullptr;
}
}  // namespace

class AlarmWithoutSoundTest : public QObject {
    Q_OBJECT
private slots:
    // No sound server answers (a server, a remote desktop, a fresh system without one): a
    // reminder's alarm shows with its "Done", its sound gives up without opening anything, "Done"
    // answers the reminder, and the process lives on to its own end. (Qt 6.4's media player
    // ended the process when asked to play with no output device.)
    void alarmIsAnsweredWithoutSound()
    {
        if (!ChildRun::inChild()) {
            QTemporaryDir nowhere;
            QVERIFY(nowhere.isValid());
            const auto child = ChildRun::run(
                QStringLiteral("AlarmWithoutSoundTest"), QStringLiteral("alarmIsAnsweredWithoutSound"),
                {{QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("none"))}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        DevServer server;
        QVERIFY(server.start());
        const auto tokens = server.signInDemo();
        // A place is known, so the frame asks for none.
        QCOMPARE(server
                     .request("PATCH", QStringLiteral("/api/settings"),
                              boost::json::parse(R"({"data_controls":{"location":{"enabled":true,"city":"Pune"}}})"),
                              StateFixture::tokenText(tokens, "access_token").toUtf8())
                     .status,
                 200);

        // The fakes of the state fixture, but the alarm's sound as the client has it.
        BrowserServices::resetForTests();
        FakeDesktopServices made = ServicesFactory::makeFakes();
        made.services.browser.alarm = DeviceModules::alarmPlayer();
        AlarmPlayer* alarm = made.services.browser.alarm.get();
        awaitTask(BrowserServices::boot(*made.services.browser.notifier));
        made.preferences->setText(QStringLiteral("lumaq.baseUrl"), server.baseUrl());
        awaitTask(
            made.credentials->write(QStringLiteral("lumaq.token"), StateFixture::tokenText(tokens, "access_token")));
        awaitTask(
            made.credentials->write(QStringLiteral("lumaq.refresh"), StateFixture::tokenText(tokens, "refresh_token")));
        auto state = std::make_unique<AppState>(AppServices::from(
            std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
        state->api().baseUrl = server.baseUrl();
        LumaqApp app(std::move(state));
        app.resize(1100, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        AppState& s = app.state();
        QTRY_VERIFY_WITH_TIMEOUT(app.showsFrame() && s.settingsLoaded && s.seenNotificationIds.has_value(), 20'000);

        server.request("POST", QStringLiteral("/__dev/notifications"),
                       boost::json::parse(R"({"kind":"reminder","title":"Call the doctor",)"
                                          R"("data":{"channel":"alarm","reminder_id":"rem_2"}})"));
        awaitTask(s.loadNotifications());
        FloatingMessageHost* host = FloatingMessageHost::of(&app);
        QTRY_COMPARE(host->shownText(), QStringLiteral("\u23F0 Call the doctor"));
        QPushButton* done = buttonNamed(&app, QStringLiteral("Done"));
        QVERIFY(done);

        // The ring the alarm started goes through the alarm module; one more, waited for here,
        // shows its outcome: no sound, and nothing that plays.
        QTRY_VERIFY(DeviceModules::loaded("alarm"));
        QCOMPARE(awaitTask(s.services().desktop->ring()), false);
        QVERIFY(!alarm->isPlaying());
        QVERIFY(!s.services().desktop->isRinging());

        QTest::mouseClick(done, Qt::LeftButton);
        QTRY_COMPARE(countRequests(server, "POST", "/api/reminders/rem_2/ack"), 1);
        QTRY_COMPARE(host->shownText(), QString());
    }
};

LUMAQ_TEST(AlarmWithoutSoundTest)
#include "tst_bare_desktop.moc"
