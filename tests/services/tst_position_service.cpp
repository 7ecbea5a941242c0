#include "api/timings.h"
#include "child_run.h"
#include "services/browser_services.h"
#include "services/device_modules.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/types.h>

using ServicesTest::await;

// The device position through its module (QtPositioning's GeoClue source) on a computer whose
// location service does not answer. The system bus is taken when the process starts, so each
// case runs in a child process given its own.
class PositionServiceTest : public QObject {
    Q_OBJECT
private slots:
    // No GeoClue answers, with no system bus at all (a container, a bare session) or on a bus
    // without it: the position source says the service is off, and a reading gives none at once
    // instead of waiting out the source's time-out (30 s from the top bar). Where GeoClue is on the
    // bus, the source is there.
    void givesNoneAtOnceWithoutALocationService_data()
    {
        // clang-format off
        QTest::addColumn<QString>("systemBus");
        QTest::addColumn<bool>("geoClue");
        QTest::newRow("no system bus") << "none" << false;
        QTest::newRow("a bus without GeoClue") << "session" << false;
        QTest::newRow("GeoClue on the bus") << "session" << true;
        // clang-format on
    }
    void givesNoneAtOnceWithoutALocationService()
    {
        QFETCH(QString, systemBus);
        QFETCH(bool, geoClue);
        if (!ChildRun::inChild()) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const QString session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
            if (systemBus == QLatin1String("session") && session.isEmpty())
                QSKIP("needs the private desktop session (scripts/with-desktop-session)");
            const QString address = systemBus == QLatin1String("session")
                                        ? session
                                        : QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
            const auto child = ChildRun::run(QStringLiteral("PositionServiceTest"),
                                             QStringLiteral("givesNoneAtOnceWithoutALocationService:") +
                                                 QString::fromUtf8(QTest::currentDataTag()),
                                             {{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        // QtPositioning leaves its GeoClue source out of processes that QTest runs (it counts as not
        // testable); this test is about that very source. As main() does, the client's desktop id.
        qunsetenv("QT_QTESTLIB_RUNNING");
        QGuiApplication::setDesktopFileName(QStringLiteral("Talvorinexa.Orivel.Desktop"));
        QDBusConnection standIn = QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("geoclue"));
        const QString name = QStringLiteral("org.freedesktop.GeoClue2");
        if (geoClue)
            QVERIFY(standIn.registerService(name));
        Timings::current().positionTimeoutMs = 60'000;
        BrowserPlatform platform;
        platform.position = DeviceModules::positionSource();
        BrowserServices services(std::move(platform));
        QCOMPARE(await(services.positionAvailable()), std::optional<bool>(geoClue));
        if (geoClue) {
            standIn.unregisterService(name);  // (a reading would ask the stand-in, which answers nothing)
            return;
        }
        const auto reading = runToEnd(services.currentPosition(), 10'000);
        QVERIFY2(reading.done, "the reading waited for the source's time-out");
        QVERIFY(reading.value && !reading.value->place.has_value());
        QVERIFY(reading.value->noService);
    }

    // A system bus that stops answering (a stalled daemon) holds nothing: while the location
    // service is asked about the window goes on taking events, and a bus silent past the check's
    // short wait counts as having no service.
    void aStalledSystemBusHoldsNothing()
    {
        if (!ChildRun::inChild()) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            // A bus of this test's own, which it can stop and start again.
            QProcess daemon;
            daemon.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                          QStringLiteral("--address=unix:path=") + dir.filePath(QStringLiteral("bus"))});
            if (!daemon.waitForStarted(5'000))
                QSKIP("needs dbus-daemon");
            QVERIFY(daemon.waitForReadyRead(5'000));
            const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
            const auto stop = qScopeGuard([&daemon] {
                ::kill(pid_t(daemon.processId()), SIGCONT);
                daemon.kill();
                daemon.waitForFinished();
            });
            const auto child =
                ChildRun::run(QStringLiteral("PositionServiceTest"), QStringLiteral("aStalledSystemBusHoldsNothing"),
                              {{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address},
                               {QStringLiteral("ORIVEL_TEST_BUS_PID"), QString::number(daemon.processId())}},
                              60'000);
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        qunsetenv("QT_QTESTLIB_RUNNING");
        QGuiApplication::setDesktopFileName(QStringLiteral("Talvorinexa.Orivel.Desktop"));
        Timings::current().locationServiceCheckMs = 500;
        BrowserPlatform platform;
        platform.position = DeviceModules::positionSource();
        BrowserServices services(std::move(platform));
        // The bus answers at first (the position source and the connection are made then)...
        QCOMPARE(await(services.positionAvailable()), std::optional<bool>(false));
        // ...then stops.
        const pid_t bus = pid_t(qEnvironmentVariableIntValue("ORIVEL_TEST_BUS_PID"));
        QVERIFY(bus > 0);
        QCOMPARE(::kill(bus, SIGSTOP), 0);
        const auto resume = qScopeGuard([bus] { ::kill(bus, SIGCONT); });
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(20);
        QElapsedTimer asked;
        asked.start();
        auto checking = services.positionAvailable();
        // The ask itself returned at once: the bus's answer is awaited, not waited for.
        QVERIFY2(asked.elapsed() < 400, qPrintable(QString::number(asked.elapsed())));
        const auto available = await(std::move(checking), 10'000);
        QVERIFY2(available.has_value(), "the check never ended");
        QCOMPARE(*available, false);
        QVERIFY2(ticks > 0, "the event loop stood still while the bus was asked");
        // A reading on the stalled bus ends the same way, telling that there is no service.
        const auto reading = runToEnd(services.currentPosition(), 10'000);
        QVERIFY2(reading.done, "the reading waited for the bus");
        QVERIFY(reading.value && reading.value->noService);
    }
};

LUMAQ_TEST(PositionServiceTest)
#include "tst_position_service.moc"
