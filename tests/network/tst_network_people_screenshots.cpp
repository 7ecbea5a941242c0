/*
 * Drives the real tabs against a DevServer and saves three pictures of the window for each theme
 * row. The server is started and the folder chosen once; each row then reseeds the server and
 * builds two fixtures in turn, one for Today and one for People, whose window also shows the
 * sheet. Every picture waits for its content first, and a wait that runs out ends the row, so its
 * later pictures are not saved.
 */
#include "people_fixture.h"
#include "screenshots.h"
#include "test_registry.h"
#include <QScrollArea>

// With ORIVEL_SCREENSHOTS set, renders the Today and People tabs and a person's sheet over the
// sample network, light and dark, to build/screenshots/.
class NetworkPeopleScreenshots : public QObject {
    Q_OBJECT
private slots:
    // With ORIVEL_SCREENSHOTS=0 nothing runs.
    void initTestCase()
    {
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }

    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        // The plain return in initTestCase does not stop the rows from running, so each row skips
        // itself; otherwise it would work with a server that never started and an empty dir.
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        const Screenshots::Theme theme(dark);
        server.reset();
        server.seedNetwork();
        {
            PeopleFixture f(server);
            TodayTab* today = f.openToday();
            f.window->resize(900, 760);
            QVERIFY(QTest::qWaitFor([&] { return !today->cards().isEmpty(); }, 10'000));
            // The column has grown to hold the cards.
            QWidget* column = today->findChild<QScrollArea*>()->widget();
            QTRY_VERIFY(today->cards().at(0)->isVisible() && column->height() >= column->minimumSizeHint().height());
            QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("network-today"), dark));
        }
        {
            PeopleFixture f(server);
            PeopleTab* people = f.openPeople();
            // QSignalSpy::wait() counts only signals that arrive while it waits, so each step
            // below that starts a search is followed by its own wait.
            QSignalSpy searched(people, &PeopleTab::searched);
            QVERIFY(searched.wait(10'000));
            people->questionField()->setText(QStringLiteral("founders in Singapore"));
            QTest::keyClick(people->questionField(), Qt::Key_Return);
            QVERIFY(searched.wait(10'000));
            QTest::mouseClick(people->chip(QStringLiteral("reply_owed")), Qt::LeftButton);
            QVERIFY(searched.wait(10'000));
            QTest::mouseClick(people->chip(QStringLiteral("reply_owed")), Qt::LeftButton);
            QVERIFY(searched.wait(10'000));
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("network-people"), dark));
            // Checked before at(0), which must not be called on an empty list.
            QVERIFY(!people->rows().isEmpty());
            QTest::mouseClick(people->rows().at(0), Qt::LeftButton);
            PersonSheet* sheet = f.sheetContent();
            QVERIFY(sheet);
            QVERIFY(QSignalSpy(sheet, &PersonSheet::loaded).wait(10'000));
            QTRY_VERIFY(sheet->findChild<QWidget*>(QStringLiteral("personFacts")) &&
                        sheet->findChild<QWidget*>(QStringLiteral("personFacts"))->isVisible());
            QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("network-person"), dark));
        }
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(NetworkPeopleScreenshots)
#include "tst_network_people_screenshots.moc"
