#include "atspi_listener.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// A class that listens on the accessibility bus as every screen-reader test does. It listens only
// when the test below runs it, in a program that has no bus or no display; in the suite's own run
// it has nothing to prove.
class BusProbe : public QObject {
    Q_OBJECT
private slots:
    void listens()
    {
        if (!qEnvironmentVariableIsSet("ORIVEL_BUS_PROBE"))
            return;
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
    }
};

// What a person hears is checked on the bus: a test program that cannot reach the bus, or the
// display the bridge to it needs, fails rather than passing with those checks skipped, wherever
// it runs (also outside the tests' desktop session).
class BusRequiredTest : public QObject {
    Q_OBJECT
private slots:
    void aMissingBusFailsTheArea_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        QTest::newRow("no session bus") << "DBUS_SESSION_BUS_ADDRESS" << "unix:path=/nonexistent/orivel-bus"
                                        << "no session bus";
        QTest::newRow("no private display") << "PATH" << "/nonexistent" << "needs a private display";
    }
    void aMissingBusFailsTheArea()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, said);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORIVEL_INSIDE_SESSION"));  // as a run outside the desktop session
        env.insert(QStringLiteral("ORIVEL_BUS_PROBE"), QStringLiteral("1"));
        env.insert(variable, value);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-only"), QStringLiteral("BusProbe")});
        QVERIFY2(run.waitForFinished(60'000), "the probe did not end");
        const QString output = QString::fromLocal8Bit(run.readAll());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() != 0, qPrintable(QStringLiteral("the probe passed without a bus:\n") + output));
        QVERIFY2(output.contains(said), qPrintable(output));
    }
};

LUMAQ_DESKTOP_TEST(BusProbe)
LUMAQ_TEST(BusRequiredTest)

#include "tst_bus_required.moc"
