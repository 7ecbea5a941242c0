#include "api/timings.h"
#include "child_run.h"
#include "services/browser_services.h"
#include "services/device_modules.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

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
        QCOMPARE(services.positionAvailable(), geoClue);
        if (geoClue) {
            standIn.unregisterService(name);  // (a reading would ask the stand-in, which answers nothing)
            return;
        }
        const auto reading = runToEnd(services.currentPosition(), 10'000);
        QVERIFY2(reading.done, "the reading waited for the source's time-out");
        QVERIFY(reading.value && !reading.value->has_value());
    }
};

LUMAQ_TEST(PositionServiceTest)
#include "tst_position_service.moc"
