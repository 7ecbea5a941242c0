// The client on computers with less than a full desktop: no sound server, one that dies under
// it, a small screen. A process takes the sound server and the screen when it starts, so each
// case runs again in a child process started that way (ChildRun), which the test then asks
// whether it passed and ended by itself.

#include "child_run.h"
#include "private_sound_server.h"
#include "private_speech_service.h"
#include "slow_build.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "app/lumaq_app.h"
#include "services/device_modules.h"
#include "services/dictation.h"
#include "widgets/common/floating_message.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

namespace {
// What a child prints, followed by the time, when its window closes.
constexpr char kClosedAt[] = "window closed at ";

// The time on the monotonic clock, which every process reads alike.
qint64 monotonicMs()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

// The visible control of `window` whose accessible name is `name`, as a screen reader finds it.
template <class Button = QPushButton>
Button* buttonNamed(QWidget* window, const QString& name)
{
    for (Button* button : window->findChildren<Button*>()) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(button);
        if (button->isVisibleTo(window) && control && control->text(QAccessible::Name) == name)
            return button;
    }
    return nullptr;
}

// The client signed in to the development back end, with the fakes of the state fixture but the
// alarm's sound and read-aloud as the client has them.
struct BareClient {
    DevServer server;
    std::unique_ptr<LumaqApp> app;
    AlarmPlayer* alarm = nullptr;

    // False when it could not start or sign in.
    bool start()
    {
        if (!server.start())
            return false;
        const auto tokens = server.signInDemo();
        // A place is known, so the frame asks for none.
        if (server
                .request("PATCH", QStringLiteral("/api/settings"),
                         boost::json::parse(R"({"data_controls":{"location":{"enabled":true,"city":"Pune"}}})"),
                         StateFixture::tokenText(tokens, "access_token").toUtf8())
                .status != 200)
            return false;
        BrowserServices::resetForTests();
        FakeDesktopServices made = ServicesFactory::makeFakes();
        made.services.browser.alarm = DeviceModules::alarmPlayer();
        alarm = made.services.browser.alarm.get();
        awaitTask(BrowserServices::boot(*made.services.browser.notifier));
        made.preferences->setText(QStringLiteral("lumaq.baseUrl"), server.baseUrl());
        awaitTask(
            made.credentials->write(QStringLiteral("lumaq.token"), StateFixture::tokenText(tokens, "access_token")));
        awaitTask(
            made.credentials->write(QStringLiteral("lumaq.refresh"), StateFixture::tokenText(tokens, "refresh_token")));
        auto state =
            std::make_unique<AppState>(AppServices::from(std::move(made.services), std::make_unique<Speech>()));
        state->api().baseUrl = server.baseUrl();
        app = std::make_unique<LumaqApp>(std::move(state));
        app->resize(1100, 760);
        app->show();
        if (!QTest::qWaitForWindowExposed(app.get()))
            return false;
        AppState& s = app->state();
        return QTest::qWaitFor(
            [&] { return app->showsFrame() && s.settingsLoaded && s.seenNotificationIds.has_value(); }, 20'000);
    }

    // A reminder on the alarm channel, as the back end sends one.
    void remind(const char* title)
    {
        server.request("POST", QStringLiteral("/__dev/notifications"),
                       boost::json::parse(QStringLiteral(R"({"kind":"reminder","title":"%1",)"
                                                         R"("data":{"channel":"alarm","reminder_id":"rem_2"}})")
                                              .arg(QLatin1String(title))
                                              .toStdString()));
        awaitTask(app->state().loadNotifications());
    }
};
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
        BareClient client;
        QVERIFY(client.start());
        AlarmPlayer* alarm = client.alarm;
        LumaqApp& app = *client.app;
        AppState& s = app.state();

        client.remind("Call the doctor");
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
        QTRY_COMPARE(countRequests(client.server, "POST", "/api/reminders/rem_2/ack"), 1);
        QTRY_COMPARE(host->shownText(), QString());
    }
};

class SoundServerGoneTest : public QObject {
    Q_OBJECT
private slots:
    // The sound server is killed (the whole server, as when it crashes, not one of its devices)
    // while the client uses it: an alarm ringing, a reading that flite plays (where no speech
    // service answers), the microphone listening with its samples coming in. The client notices
    // and says so where it should, lives on, and when the window closes everything ends without
    // waiting, so the process ends by itself with status 0 within a second. (Qt 6.4's media
    // player waited for good in its teardown here, on a lock its sound thread never gave back.)
    void quitsAfterTheServerDies_data()
    {
        QTest::addColumn<QString>("use");
        QTest::newRow("alarm") << QStringLiteral("alarm");
        QTest::newRow("reading") << QStringLiteral("reading");
        QTest::newRow("microphone") << QStringLiteral("microphone");
    }
    void quitsAfterTheServerDies()
    {
        QFETCH(QString, use);
        if (!ChildRun::inChild()) {
            PrivateSoundServer sound;
            QVERIFY(sound.start());
            const auto child =
                ChildRun::run(QStringLiteral("SoundServerGoneTest"),
                              QStringLiteral("quitsAfterTheServerDies:") + QString::fromUtf8(QTest::currentDataTag()),
                              {{QStringLiteral("PULSE_SERVER"), sound.address()},
                               {QLatin1String(PrivateSoundServer::pidVariable), sound.processId()},
                               // flite plays on the server this process talks to (the speech service on its own).
                               {QStringLiteral("ORIVEL_SPEECH_ENGINE"), QStringLiteral("flite")}},
                              60'000);
            QVERIFY2(child.passed, child.output.constData());
            // The child said when its window closed, on the clock every process shares.
            const qsizetype said = child.output.indexOf(kClosedAt);
            QVERIFY(said >= 0);
            const QByteArray closed = child.output.mid(said + qsizetype(std::strlen(kClosedAt)));
            const qint64 quitMs = monotonicMs() - closed.left(closed.indexOf('\n')).toLongLong();
            QVERIFY2(quitMs < 1'000 * kSlowBuildFactor, qPrintable(QStringLiteral("quit in %1 ms").arg(quitMs)));
            return;
        }
        BareClient client;
        QVERIFY(client.start());
        AppState& s = client.app->state();
        FloatingMessageHost* host = FloatingMessageHost::of(client.app.get());
        auto dictation = std::make_unique<Dictation>();
        QStringList dictationErrors;

        if (use == QLatin1String("alarm")) {
            client.remind("Take the medicine");
            QTRY_COMPARE(host->shownText(), QStringLiteral("\u23F0 Take the medicine"));
            QTRY_VERIFY_WITH_TIMEOUT(client.alarm->isPlaying(), 10'000);
            QVERIFY(PrivateSoundServer::killNamedServer());
            // The sound is over; the alarm itself still shows, to be answered.
            QTRY_VERIFY_WITH_TIMEOUT(!client.alarm->isPlaying(), 5'000);
            QCOMPARE(host->shownText(), QStringLiteral("\u23F0 Take the medicine"));
        } else if (use == QLatin1String("reading")) {
            QSignalSpy started(s.services().speech->engine(), &SpeechEngine::started);
            awaitTask(s.readAloud(QStringLiteral("This answer is long enough to be still playing when the sound "
                                                 "server dies. It has a second sentence, and a third.")));
            QVERIFY(started.wait(20'000));
            QVERIFY(PrivateSoundServer::killNamedServer());
            QTRY_COMPARE_WITH_TIMEOUT(host->shownText(),
                                      QStringLiteral("Read aloud stopped: the sound output went away."), 5'000);
            QVERIFY(!s.services().speech->speaking());
        } else {
            awaitTask(dictation->start(QStringLiteral("en-US"),
                                       [&](const QString& message) { dictationErrors << message; }, {}));
            // Listening means hearing: the recorder got through and its samples arrive.
            QTRY_VERIFY_WITH_TIMEOUT(dictation->listening(), 20'000);
            QVERIFY(PrivateSoundServer::killNamedServer());
            QTRY_COMPARE_WITH_TIMEOUT(dictationErrors, QStringList{QStringLiteral("Dictation stopped (error_audio).")},
                                      5'000);
            QVERIFY(!dictation->listening());
        }

        // The window closes and the client goes, as main() lets it go.
        std::printf("%s%lld\n", kClosedAt, monotonicMs());
        std::fflush(stdout);
        client.app->close();
        dictation.reset();
        client.app.reset();
    }
};

class SpeechServiceGoneTest : public QObject {
    Q_OBJECT
private slots:
    // The speech service (speech-dispatcher) is ended between two readings, or killed during one,
    // under the client: it says what happened, "Read aloud" then reads and stops as ever (flite
    // stands in while no service answers), and the window closes with the process ending by
    // itself. (Qt 6.4's speechd engine ended the client at the next press.)
    void readsAloudAfterTheServiceGoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("ended between readings") << int(SIGTERM);
        QTest::newRow("killed during one") << int(SIGKILL);
    }
    void readsAloudAfterTheServiceGoes()
    {
        QFETCH(int, signal);
        if (!PrivateSpeechService::installed())
            QSKIP("needs speech-dispatcher");
        if (!ChildRun::inChild()) {
            PrivateSoundServer sound;
            QVERIFY(sound.start());
            PrivateSpeechService speech;
            QVERIFY(speech.start(sound.address()));
            const auto child = ChildRun::run(
                QStringLiteral("SpeechServiceGoneTest"),
                QStringLiteral("readsAloudAfterTheServiceGoes:") + QString::fromUtf8(QTest::currentDataTag()),
                {{QStringLiteral("PULSE_SERVER"), sound.address()},
                 {QStringLiteral("SPEECHD_ADDRESS"), speech.address()},
                 {QStringLiteral("SPEECHD_CMD"), PrivateSpeechService::noSpawning()},
                 {QLatin1String(PrivateSpeechService::pidVariable), speech.processId()},
                 {QStringLiteral("ORIVEL_SPEECH_ENGINE"), QString()}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        BareClient client;
        QVERIFY(client.start());
        AppState& s = client.app->state();
        Speech* speech = s.services().speech.get();
        QSignalSpy started(speech->engine(), &SpeechEngine::started);
        QSignalSpy cancelled(speech->engine(), &SpeechEngine::cancelled);
        FloatingMessageHost* host = FloatingMessageHost::of(client.app.get());
        QVERIFY(awaitTask(s.send(QStringLiteral("Plan my week"))));
        QTRY_VERIFY_WITH_TIMEOUT(!s.streaming(), 30'000);
        QAbstractButton* read = nullptr;
        QTRY_VERIFY((read = buttonNamed<QAbstractButton>(client.app.get(), QStringLiteral("Read aloud"))));

        QTest::mouseClick(read, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 30'000);
        if (signal == SIGTERM) {
            QTest::mouseClick(read, Qt::LeftButton);
            QVERIFY(!speech->speaking());
            QTRY_COMPARE(cancelled.count(), 1);
            QVERIFY(PrivateSpeechService::signalNamed(SIGTERM));
        } else {
            QVERIFY(PrivateSpeechService::signalNamed(SIGKILL));
            QTRY_COMPARE_WITH_TIMEOUT(host->shownText(),
                                      QStringLiteral("Read aloud stopped: the speech service went away."), 5'000);
            QVERIFY(!speech->speaking());
        }
        // "Read aloud" twice: a reading, then its stop.
        QTest::mouseClick(read, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 30'000);
        QVERIFY(speech->speaking());
        QTest::mouseClick(read, Qt::LeftButton);
        QVERIFY(!speech->speaking());
        QTRY_COMPARE(cancelled.count(), signal == SIGTERM ? 2 : 1);

        client.app->close();
        client.app.reset();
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
LUMAQ_TEST(SoundServerGoneTest)
LUMAQ_TEST(SpeechServiceGoneTest)
LUMAQ_TEST(FirstWindowSizeTest)
#include "tst_bare_desktop.moc"
