/*
 * Drives the computer page through a scripted visit and saves a picture at each stop. The test
 * server is started once and reset for each theme row, then loaded with fixed receipts, so the
 * pictures depend on known data. A single fixture window carries the whole visit, so the steps
 * build on each other: the files tab must be listed before folders are entered, and the tools
 * loaded before a run button is pressed. Each picture is taken only after the signal, state or
 * events it depends on have been waited for.
 */
#include "computer_fixture.h"
#include "screenshots.h"
#include "test_registry.h"

#include "widgets/common/clickable_row.h"

#include <QLineEdit>
#include <QPushButton>

// With ORIVEL_SCREENSHOTS set, renders the workspace computer offscreen, light and dark, to
// build/screenshots/: the terminal, the files (wide with a file open, narrow), the tools and the
// run dialog of a tool.
class ComputerScreenshots : public QObject {
    Q_OBJECT
private slots:
    // With ORIVEL_SCREENSHOTS=0 nothing runs.
    void initTestCase()
    {
        // Returning here leaves the server stopped and the folder name empty, so render() has to
        // ask wanted() again before it uses either.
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
        // Declared before the fixture, so the window is built under this theme and is destroyed
        // before the theme object is.
        const Screenshots::Theme theme(dark);
        server.reset();
        // Newest first, with one receipt each for a timeout, a success with output and a failure
        // with error output, so the terminal picture shows the different outcomes together.
        setComputer(server, R"({"commands":[
          {"command":"sleep 90","source":"user","exit_code":124,"timed_out":true,"duration_ms":60000,"started_at":"2030-06-03T09:12:00Z","stdout":"","stderr":""},
          {"command":"python3 scripts/sum.py 1200 1350 990","source":"agent","exit_code":0,"timed_out":false,"duration_ms":48,"started_at":"2030-06-03T09:10:00Z","stdout":"3540.0\n","stderr":""},
          {"command":"cat data/missing.csv","source":"user","exit_code":1,"timed_out":false,"duration_ms":3,"started_at":"2030-06-03T09:02:00Z","stdout":"","stderr":"cat: data/missing.csv: No such file or directory\n"},
          {"command":"ls data","source":"agent","exit_code":0,"timed_out":false,"duration_ms":2,"started_at":"2030-06-03T08:58:00Z","stdout":"reports\nsales.csv\n","stderr":""}]})");
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal, {1000, 640});
        QVERIFY(f.terminalLoaded());
        f.terminal()->field()->setText(QStringLiteral("wc -l data/sales.csv"));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("computer-terminal"), dark));

        f.page->setCurrentTab(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        // Two folders down, so that the path bar shows its "/" between the buttons.
        QSignalSpy listed(f.files(), &FilesTab::listed);
        // One spy serves both steps because each wait() needs a further signal. The row of the
        // inner folder is looked up only once the listing of the outer one has arrived.
        f.files()->rowFor(QStringLiteral("data"))->trigger();
        QVERIFY(listed.wait(10'000));
        f.files()->rowFor(QStringLiteral("data/reports"))->trigger();
        QVERIFY(listed.wait(10'000));
        QSignalSpy opened(f.files(), &FilesTab::opened);
        f.files()->rowFor(QStringLiteral("data/reports/summary.txt"))->trigger();
        QVERIFY(opened.wait(10'000));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("computer-files"), dark));
        // The same open file is taken again at 600 pixels. Events are processed first so that the
        // layout has settled, and the width goes back to 1000 before the tools are shown.
        f.window->resize(600, 640);
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("computer-files-narrow"), dark));
        f.window->resize(1000, 640);

        f.page->setCurrentTab(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("computer-tools"), dark));
        f.named(QStringLiteral("Run sum"))->click();
        QTRY_VERIFY(f.tools()->argumentsDialog());
        // The field grows to its four lines, then the dialog is placed again around it.
        FormDialog* dialog = f.tools()->argumentsDialog();
        QWidget* field = dialog->field(QStringLiteral("args"));
        // Both points are mapped into the dialog's coordinates: the bottom edge of the field must
        // lie strictly above the top of the action button. It is polled because the growth and the
        // new placement take further passes of the event loop.
        QTRY_VERIFY(field->mapTo(dialog, QPoint(0, field->height())).y() <
                    dialog->actionButton()->mapTo(dialog, QPoint(0, 0)).y());
        QVERIFY(Screenshots::save(*f.window, dir, QStringLiteral("computer-tool-run"), dark));
        // Cancelling closes the dialog without pressing its action button, and the wait sees it
        // gone before the fixture is torn down.
        f.tools()->argumentsDialog()->cancelButton()->click();
        QTRY_VERIFY(!f.dialog());
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(ComputerScreenshots)
#include "tst_computer_screenshots.moc"
