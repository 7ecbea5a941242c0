/*
 * Each theme row drives one development server through two network states, opening a fresh page
 * for each and saving the window once the expected widgets exist. The order matters: a state is
 * posted before the page that shows it opens, and events are processed before each picture. The
 * last scene reuses the second page and waits for its load to end.
 */
#include "network_page_fixture.h"
#include "screenshots.h"
#include "test_registry.h"

#include <QLineEdit>

// With ORIVEL_SCREENSHOTS set, renders the network page offscreen, light and dark, to
// build/screenshots/: the invitation of an empty network, the figures and tabs of the sample
// network, and the Trips tab with a destination.
class NetworkScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Leaves the server unstarted and the folder empty; render() makes the same check, so its
        // rows skip before using either.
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
        const Screenshots::Theme theme(dark);
        server.reset();
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::parse(R"({"configured":true})"));
        {
            // The inner scope destroys this page before the server's state changes for the next
            // one.
            NetworkPageFixture f(server);
            QVERIFY(f.open(NetworkScreen::Today, {1000, 700}));
            QVERIFY(f.page->onboarding());
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("network-onboarding"), dark));
        }
        server.request("POST", QStringLiteral("/__dev/network"),
                       boost::json::parse(R"({"sample":true,"configured":true,"linked":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Today, {1000, 700}));
        QVERIFY(f.page->summary());
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("network-tabs"), dark));

        f.page->setCurrentTab(NetworkScreen::Trips);
        TripsTab* tab = f.trips();
        QVERIFY(tab);
        QTRY_VERIFY(!tab->isLoading());
        // Created only once the tab is idle, so the wait below is met by the submitted city's
        // load, not the opening one.
        QSignalSpy ended(tab, &TripsTab::loadEnded);
        tab->destinationField()->setText(QStringLiteral("Bengaluru"));
        QTest::keyClick(tab->destinationField(), Qt::Key_Return);
        QVERIFY(ended.wait(10'000));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("network-trips"), dark));
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(NetworkScreenshots)
#include "tst_network_screenshots.moc"
