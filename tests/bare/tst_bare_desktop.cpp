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
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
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

class FirstWindowSizeTest : public QObject {
    Q_OBJECT
private slots:
    // The window's first size is 1100 × 760 where the screen's available area has room for it,
    // and that area where it has not: on a 1024 × 600 screen the composer, the top bar's buttons
    // and the sign-in form are on the screen from the start.
    void fitsTheScreen_data()
    {
        // clang-format off
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::newRow("large screen") << QSize(1400, 900) << QSize(1100, 760);
        QTest::newRow("just room") << QSize(1100, 760) << QSize(1100, 760);
        QTest::newRow("netbook screen") << QSize(1024, 600) << QSize(1024, 600);
        QTest::newRow("too low only") << QSize(1280, 720) << QSize(1100, 720);
        QTest::newRow("too narrow only") << QSize(1000, 800) << QSize(1000, 760);
        // clang-format on
    }
    void fitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        if (!ChildRun::inChild()) {
            // The offscreen platform takes its screen from a file named when the process starts;
            // its windows have no frame, as on a bare X server (a window manager keeps a framed
            // window within the area by itself).
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            QFile config(dir.filePath(QStringLiteral("screen.json")));
            QVERIFY(config.open(QIODevice::WriteOnly));
            const QJsonObject one{{QStringLiteral("name"), QStringLiteral("bare")},
                                  {QStringLiteral("x"), 0},
                                  {QStringLiteral("y"), 0},
                                  {QStringLiteral("width"), screen.width()},
                                  {QStringLiteral("height"), screen.height()},
                                  {QStringLiteral("logicalDpi"), 96}};
            config.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{one}},
                                                   {QStringLiteral("windowFrameMargins"), false}})
                             .toJson());
            config.close();
            const auto child = ChildRun::run(
                QStringLiteral("FirstWindowSizeTest"),
                QStringLiteral("fitsTheScreen:") + QString::fromUtf8(QTest::currentDataTag()),
                {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName()}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(available.size(), screen);
        DevServer server;
        QVERIFY(server.start());
        StateFixture f(server);
        LumaqApp app(std::move(f.state));
        QCOMPARE(app.size(), window);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(app.size(), window);
        QVERIFY2(
            available.contains(app.geometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(app.x()).arg(app.y()).arg(app.width()).arg(app.height())));
    }
};

LUMAQ_TEST(AlarmWithoutSoundTest)
LUMAQ_TEST(FirstWindowSizeTest)
#include "tst_bare_desktop.moc"
