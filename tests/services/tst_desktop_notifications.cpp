/*
 * Follows a notification from BrowserServices::notify() to a service on the session bus, and
 * checks what arrives there. NotificationsFixture plays that service and records the calls; two
 * cases go without it, one with a fake notifier and one calling notificationId() directly.
 * Permission, device time zone, clock and timings are state of the whole process, so they are
 * reset or restored between cases or at the end. Order matters: a fixture has to be serving before
 * boot if boot is to find it, and boot comes before the BrowserServices object that sends.
 */
#include "api/clock.h"
#include "api/timings.h"
#include "services/browser_services.h"
#include "services/fakes.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using ServicesTest::NotificationsFixture;

namespace {
// Takes ownership of the notifier and leaves the platform's other members at their defaults. Only
// the unique_ptr moves, not the object, so a reference or raw pointer taken earlier stays valid
// while the platform's new owner lives.
BrowserPlatform platformWith(std::unique_ptr<DesktopNotifier> notifier)
{
    BrowserPlatform p;
    p.notifier = std::move(notifier);
    return p;
}

// Asks the bus daemon which names it can start on demand. Where the notification name is among
// them, merely calling it may bring up a server, so the cases that need an absent service cannot
// be set up.
bool notificationServiceIsActivatable()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    // A reply without arguments gives an invalid QVariant here, whose string list is empty, so the
    // answer is then false.
    return reply.arguments().value(0).toStringList().contains(QStringLiteral("org.freedesktop.Notifications"));
}
}  // namespace

// Desktop notifications over the private session bus, against a notification service that the
// test owns and that records every call.
class DesktopNotificationsTest : public QObject {
    Q_OBJECT
    Timings m_savedTimings;

private slots:
    void initTestCase()
    {
        // The copy has to be taken before the next line changes the shared timings, since
        // cleanupTestCase() writes it back.
        m_savedTimings = Timings::current();
        // Shorter than the 5000 ms for which the cases wait on a notification.
        Timings::current().notificationServiceTimeoutMs = 3'000;
    }
    void init()
    {
        // A skip in init() drops the row about to run, so without a session bus the rows that use
        // none are skipped too.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs the private desktop session (scripts/with-desktop-session)");
    }
    void cleanup()
    {
        // Boot does its work once per process. Without this reset the next row would keep the
        // permission and time zone of the row before.
        BrowserServices::resetForTests();
        Clock::reset();
    }
    void cleanupTestCase() { Timings::current() = m_savedTimings; }

    // Start-up registers notifications: "granted" when a service answers, "unsupported" when the
    // bus has nobody serving notifications or there is no bus; and it reads the time zone.
    void bootRegisters_data()
    {
        // clang-format off
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("permission");
        QTest::newRow("notification service") << QStringLiteral("service") << QStringLiteral("granted");
        QTest::newRow("bus without a notification service") << QStringLiteral("none") << QStringLiteral("unsupported");
        QTest::newRow("no bus") << QStringLiteral("no bus") << QStringLiteral("unsupported");
        // clang-format on
    }
    // Boots with the notifier on the bus of the row's situation, then boots again to show that the
    // first result stands.
    void bootRegisters()
    {
        QFETCH(QString, situation);
        QFETCH(QString, permission);
        if (situation == QLatin1String("none") && notificationServiceIsActivatable())
            QSKIP("this bus starts a notification server on demand");
        // Declared out here so that the service lives until the end of the case, past the second
        // boot; it stays null in the rows without a service.
        std::unique_ptr<NotificationsFixture> fixture;
        if (situation == QLatin1String("service")) {
            fixture = std::make_unique<NotificationsFixture>();
            QVERIFY2(fixture->isServing(), "another notification service owns the name on this bus");
        }
        // No socket exists at that path, so the connection object is made but is not connected. It
        // gets a name of its own so that the shared session connection is left alone.
        const QDBusConnection bus =
            situation == QLatin1String("no bus")
                ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orivel-bus"),
                                                QStringLiteral("orivel-no-bus"))
                : QDBusConnection::sessionBus();
        DBusDesktopNotifier notifier(bus);

        const QByteArray savedTz = qgetenv("TZ");
        // A zone that hardly any machine is set to, so a match shows that boot read TZ and not
        // some default.
        qputenv("TZ", "Pacific/Chatham");
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(notifier)));
        qputenv("TZ", savedTz);
        QCOMPARE(BrowserServices::notifyPermission(), permission);
        // Compared after TZ was written again, so the value is the one kept from boot.
        QCOMPARE(BrowserServices::deviceTimeZone(), std::optional<QString>(QStringLiteral("Pacific/Chatham")));

        // Once per process: a second boot asks nothing and changes nothing.
        const int queries = fixture ? fixture->capabilityQueries : 0;
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(notifier)));
        // Without a fixture both sides are 0, so this check tells something only in the row with a
        // service.
        QCOMPARE(fixture ? fixture->capabilityQueries : 0, queries);
        QCOMPARE(BrowserServices::notifyPermission(), permission);
        QDBusConnection::disconnectFromBus(QStringLiteral("orivel-no-bus"));
    }

    // One notification: the application's name, the title and body as given, the desktop entry
    // hint, no actions (a click does nothing), no icon.
    void notifyShowsOneNotification()
    {
        NotificationsFixture fixture;
        QVERIFY(fixture.isServing());
        auto owned = std::make_unique<DBusDesktopNotifier>();
        // Boot needs the notifier before the platform takes it over; the reference still points to
        // the same object after the move.
        DBusDesktopNotifier& notifier = *owned;
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(notifier)));
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("granted"));
        BrowserServices services(platformWith(std::move(owned)));

        // The spy has to be connected before notify(), or a signal sent early would be missed.
        QSignalSpy notified(&fixture, &NotificationsFixture::notified);
        services.notify(QStringLiteral("\u23F0 Call the dentist"), QStringLiteral("Tomorrow 9:00"));
        // The call reaches the fixture through the event loop, which this wait keeps running; the
        // fixture's records are read only afterwards.
        QVERIFY(notified.wait(5000));
        QCOMPARE(fixture.calls.size(), 1);
        const auto& call = fixture.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Orivel AI"));
        QCOMPARE(call.summary, QStringLiteral("\u23F0 Call the dentist"));
        QCOMPARE(call.body, QStringLiteral("Tomorrow 9:00"));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("Talvorinexa.Orivel.Desktop"));
        QVERIFY(call.actions.isEmpty());
        QVERIFY(call.icon.isEmpty());
        // A replaced id of 0 asks the service for a new notification and leaves those on screen
        // alone.
        QCOMPARE(call.replacesId, 0u);
    }

    // The body goes out as plain text: escaped for a service that renders markup in bodies, as
    // it is for one that does not.
    void bodyIsNeverMarkup_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expectedBody");
        // Has to stay the same text as the body passed to show() in the test, because the
        // plain-text row expects it back unchanged.
        const QString tricky = QStringLiteral("<b>5 < 6</b> & <a href=\"file:///etc\">x</a>");
        // Angle brackets, ampersand and double quotes all become entities, so the service draws
        // the characters and makes no bold text or link of them.
        QTest::newRow("service renders markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("&lt;b&gt;5 &lt; 6&lt;/b&gt; &amp; &lt;a href=&quot;file:///etc&quot;&gt;x&lt;/a&gt;");
        // Without "body-markup" among the capabilities the service shows text literally, and
        // escaping would put the entities themselves on screen.
        QTest::newRow("plain-text service") << QStringList{QStringLiteral("body")} << tricky;
        // clang-format on
    }
    void bodyIsNeverMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);
        NotificationsFixture fixture(capabilities);
        QVERIFY(fixture.isServing());
        DBusDesktopNotifier notifier;
        // Calls the notifier directly, with no BrowserServices between, and waits for the
        // registration to succeed before anything is shown.
        QCOMPARE(ServicesTest::await(notifier.registerApp()), std::optional<bool>(true));
        QSignalSpy notified(&fixture, &NotificationsFixture::notified);
        notifier.show(7, QStringLiteral("<i>title</i>"),
                      QStringLiteral("<b>5 < 6</b> & <a href=\"file:///etc\">x</a>"));
        QVERIFY(notified.wait(5000));
        QCOMPARE(fixture.calls.first().body, expectedBody);
        QCOMPARE(fixture.calls.first().summary, QStringLiteral("<i>title</i>"));  // titles are never markup
    }

    // Several notifications within one second (reminders due together) each stay on screen: none
    // replaces another.
    void notificationsInTheSameSecondAllStay()
    {
        NotificationsFixture fixture;
        QVERIFY(fixture.isServing());
        auto owned = std::make_unique<DBusDesktopNotifier>();
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(*owned)));
        BrowserServices services(platformWith(std::move(owned)));
        QSignalSpy notified(&fixture, &NotificationsFixture::notified);

        // The 250 ms are chosen so that adding 700 ms below gives 950 ms, still within the same
        // second.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(4'102'444'800'250), Qt::UTC);  // 2100
        Clock::set(t);
        services.notify(QStringLiteral("first"), QString());
        services.notify(QStringLiteral("second"), QString());
        Clock::set(t.addMSecs(700));
        services.notify(QStringLiteral("third"), QString());
        // The count is checked before each wait because several calls can arrive during one; a
        // wait that brings none within 5 s fails the test.
        while (fixture.calls.size() < 3)
            QVERIFY(notified.wait(5000));

        QStringList summaries;
        QSet<uint> given;
        for (const auto& call : fixture.calls) {
            summaries << call.summary;
            QCOMPARE(call.replacesId, 0u);
            given.insert(call.givenId);
        }
        QCOMPARE(summaries, (QStringList{"first", "second", "third"}));
        // A set drops duplicates, so it holds 3 only if the service gave each notification an id
        // of its own.
        QCOMPARE(given.size(), 3);
    }

    // A notification service that starts after the client (a desktop whose daemon comes late)
    // gets the next notification: the service is looked for again when one is to be shown, and
    // the client never waits for it.
    void aServiceThatStartsLaterGetsTheNextNotification()
    {
        if (notificationServiceIsActivatable())
            QSKIP("this bus starts a notification server on demand");
        // Boots while nobody serves notifications yet, which is what leaves the permission at
        // "unsupported".
        auto owned = std::make_unique<DBusDesktopNotifier>();
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(*owned)));
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("unsupported"));
        BrowserServices services(platformWith(std::move(owned)));

        // The service comes up only now, after boot and after the client object was made.
        NotificationsFixture fixture;
        QVERIFY(fixture.isServing());
        QSignalSpy notified(&fixture, &NotificationsFixture::notified);
        services.notify(QStringLiteral("\u23F0 Call the dentist"), QStringLiteral("Tomorrow 9:00"));
        QVERIFY(notified.wait(5000));
        QCOMPARE(fixture.calls.size(), 1);
        QCOMPARE(fixture.calls.first().summary, QStringLiteral("\u23F0 Call the dentist"));
        QCOMPARE(fixture.calls.first().appName, QStringLiteral("Orivel AI"));
        // notify() alone brought this about: finding the service also raised the permission, with
        // no call to askNotifyPermission().
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("granted"));
    }

    // The id is the time in seconds cut to 31 bits, unless that is not above the previous id; then
    // it is the previous id plus one. Ids therefore keep rising within a second, and 0 is left
    // out.
    void notificationIds_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<uint>("previous");
        QTest::addColumn<uint>("expected");
        QTest::newRow("first: the time") << qint64(1'700'000'000) << 0u << 1'700'000'000u;
        QTest::newRow("same second: the next number") << qint64(1'700'000'000) << 1'700'000'000u << 1'700'000'001u;
        // Three notifications after the one at 1'700'000'000 have pushed the ids to 1'700'000'003.
        // One second later the clock gives only 1'700'000'001, so the id goes on to 1'700'000'004.
        QTest::newRow("ahead of the clock: the next number")
            << qint64(1'700'000'001) << 1'700'000'003u << 1'700'000'004u;
        QTest::newRow("a later second: the time") << qint64(1'700'000'100) << 1'700'000'004u << 1'700'000'100u;
        // 4'102'444'800 needs 32 bits; without the top one, 2'147'483'648, it is 1'954'961'152.
        QTest::newRow("low 31 bits") << qint64(4'102'444'800) << 0u << uint(4'102'444'800 & 0x7FFFFFFF);
        // One more than 0x7FFFFFFF has its low 31 bits all zero, and 0 is skipped in favour of 1.
        QTest::newRow("past 31 bits: never 0") << qint64(1'000) << 0x7FFFFFFFu << 1u;
        // clang-format on
    }
    void notificationIds()
    {
        QFETCH(qint64, seconds);
        QFETCH(uint, previous);
        QFETCH(uint, expected);
        // At 999 ms the second must still be cut off, not rounded up: 1'700'000'000.999 counts as
        // 1'700'000'000.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).addMSecs(999);
        QCOMPARE(BrowserServices::notificationId(now, previous), expected);
    }

    // Nothing is shown while the permission is not "granted"; asking grants it.
    void notifyFollowsThePermission()
    {
        FakeDesktopNotifier* fake = nullptr;
        auto owned = std::make_unique<FakeDesktopNotifier>();
        // The raw pointer is kept because the platform takes the unique_ptr, while the test goes
        // on reading what the fake recorded.
        fake = owned.get();
        fake->registerResult = false;
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(*fake)));
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("unsupported"));
        BrowserServices services(platformWith(std::move(owned)));

        services.notify(QStringLiteral("hidden"), QStringLiteral("body"));
        // The fake records within the call itself, so there is nothing to wait for.
        QVERIFY(fake->shown.isEmpty());

        QCOMPARE(ServicesTest::await(services.askNotifyPermission()),
                 std::optional<QString>(QStringLiteral("granted")));
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("granted"));
        services.notify(QStringLiteral("shown"), QStringLiteral("body"));
        // Exactly one, and it is the second: the refused notification was dropped, not held back
        // until the permission came.
        QCOMPARE(fake->shown.size(), 1);
        QCOMPARE(fake->shown.first().title, QStringLiteral("shown"));
    }
};

// Because the class is defined in a .cpp file, the moc output included below has to be compiled
// with it.
LUMAQ_TEST(DesktopNotificationsTest)
#include "tst_desktop_notifications.moc"
