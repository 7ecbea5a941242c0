#include "journey_client.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "screens/computer/computer_screen.h"
#include "screens/computer/files_tab.h"
#include "screens/computer/terminal_tab.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Journey;

// The workspace computer reached from the frame's top bar: a command and a run the back end
// refuses; on the files tab a file edited and saved after a refused save, the new-file dialog
// cancelled; a saved tool run with typed arguments, and its dialog cancelled. (goTo("computer",
// "files") is the navigation test's.)
class ComputerJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
        // Offscreen, nothing hands the keyboard back to the window once a page has closed over
        // a focused field (a window manager would): the person's window is the active one.
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
    }

    void aCommandAndARefusedOne()
    {
        J_CLICK(QString::fromUtf8("Computer \u2014 what the agent ran, its files"));
        J_WAIT(page(), QStringLiteral("the computer page did not open"));
        QCOMPARE(page()->currentTab(), int(ComputerScreen::Terminal));
        J_WAIT(terminal() && terminal()->receipts(), QStringLiteral("the terminal did not load"));
        const size_t before = terminal()->receipts()->size();
        J_TYPE("Command", "echo hello");
        J_KEY(Qt::Key_Return);
        J_WAIT(terminal()->receipts()->size() == before + 1, QStringLiteral("the run left no receipt"));
        J_WAIT(terminal()->field()->text().isEmpty(), QStringLiteral("the field kept the command that ran"));

        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/computer/run"), 500,
                        QStringLiteral(R"({"detail":"The shell is busy"})"));
        J_TYPE("Command", "pwd");
        J_CLICK("Run");
        J_WAIT(client.message() == QStringLiteral("HTTP 500: The shell is busy"),
               QStringLiteral("the refused run was not reported (the message reads \"%1\")").arg(client.message()));
        J_WAIT(terminal()->field()->isEnabled(), QStringLiteral("the field stayed disabled"));
        QCOMPARE(terminal()->field()->text(), QStringLiteral("pwd"));
        QCOMPARE(terminal()->receipts()->size(), before + 1);
        J_CLICK("Back");
        J_WAIT(!page(), QStringLiteral("Back did not close the computer page"));
    }

    void aFileSavedAfterARefusalAndANewFileCancelled()
    {
        J_DO(editNotes());

        server.failNext(QStringLiteral("PUT"), QStringLiteral("/api/computer/file"), 500);
        J_CLICK("Save");
        J_WAIT(countRequests(server, "PUT", "/api/computer/file") == 1, QStringLiteral("no save was sent"));
        J_WAIT(files()->saveButton()->isEnabled() && files()->isDirty(),
               QStringLiteral("the refused save lost the unsaved mark"));
        J_CLICK("Save");
        J_WAIT(!files()->isDirty() && !files()->saveButton()->isEnabled(),
               QStringLiteral("the second save did not land"));
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 2);

        J_CLICK("New file");
        J_WAIT_SHOWN("File name");
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
        J_TYPE("File name", "draft.md");
        J_CLICK("Cancel");
        J_WAIT_GONE("File name");
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 2);
        QCOMPARE(files()->openPath(), QStringLiteral("notes.md"));

        // A name the back end refuses is told; nothing is created and the open file stays.
        J_CLICK("New file");
        J_WAIT_SHOWN("File name");
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
        J_TYPE("File name", "../outside.md");
        J_CLICK("Create");
        J_WAIT_GONE("File name");
        J_WAIT(client.message() == u"HTTP 400: Invalid path",
               QStringLiteral("the refused name said \"%1\"").arg(client.message()));
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 2);
        QCOMPARE(files()->openPath(), QStringLiteral("notes.md"));

        // In a folder the path bar's "/" sits on the line of the buttons beside it.
        J_CLICK("data");
        J_WAIT(files()->folder() == u"data", QStringLiteral("the folder did not open"));
        J_WAIT_SHOWN("Folder data");
        QWidget* crumb = find(QStringLiteral("Folder data"));
        QWidget* slash = files()->findChild<QWidget*>(QStringLiteral("pathSlash"));
        QVERIFY(slash && slash->isVisible());
        QVERIFY2(qAbs(slash->mapToGlobal(slash->rect().center()).y() - crumb->mapToGlobal(crumb->rect().center()).y()) <= 1,
                 "the path bar's \"/\" is not on the buttons' line");
    }

    void aToolRunWithArgumentsAndACancelledOne()
    {
        J_CLICK(QString::fromUtf8("Computer \u2014 what the agent ran, its files"));
        J_WAIT(page(), QStringLiteral("the computer page did not open"));
        J_DO(openPageTab(ComputerScreen::Tools));
        J_WAIT_SHOWN("Run sum");
        J_CLICK("Run sum");
        J_WAIT_SHOWN("Arguments (JSON)");
        J_CLICK("Arguments (JSON)");
        J_KEY(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("{\"a\": 4, \"b\": 5}"));
        J_CLICK("Run");
        J_WAIT_SHOWN("Close");
        J_WAIT(countRequests(server, "POST", "/api/computer/tools/sum/run") == 1,
               QStringLiteral("the tool did not run"));
        bool typed = false;
        for (const auto& entry : server.requestLog())
            if (entry.at("path").as_string() == "/api/computer/tools/sum/run")
                typed =
                    boost::json::parse(entry.at("body").as_string()) == boost::json::parse(R"({"args":{"a":4,"b":5}})");
        QVERIFY2(typed, "the typed arguments were not the ones sent");
        const int loads = countRequests(server, "GET", "/api/computer/tools");
        J_CLICK("Close");
        J_WAIT(countRequests(server, "GET", "/api/computer/tools") == loads + 1,
               QStringLiteral("closing the output did not load the tools again"));

        J_WAIT_SHOWN("Run echo");
        J_CLICK("Run echo");
        J_WAIT_SHOWN("Arguments (JSON)");
        J_CLICK("Cancel");
        J_WAIT_GONE("Arguments (JSON)");
        QCOMPARE(countRequests(server, "POST", "/api/computer/tools/echo/run"), 0);
    }

    // An edit of notes.md not saved and a command not run outlive switching the tabs: each tab
    // shows again as it was left. "Back" still leaves the page.
    void anUnsavedFileAndACommandOutliveATabSwitch()
    {
        J_DO(editNotes());
        const QString edited = files()->editor()->toPlainText();
        const int saves = countRequests(server, "PUT", "/api/computer/file");

        J_DO(openPageTab(ComputerScreen::Terminal));
        J_WAIT(terminal() && terminal()->receipts(), QStringLiteral("the terminal did not load"));
        J_TYPE("Command", "ls -la");
        J_DO(openPageTab(ComputerScreen::Tools));
        J_WAIT_SHOWN("Run sum");
        J_DO(openPageTab(ComputerScreen::Files));
        J_WAIT(files() && files()->isVisible(), QStringLiteral("the files did not show again"));
        QCOMPARE(files()->editor()->toPlainText(), edited);
        QVERIFY(files()->isDirty());
        QVERIFY(files()->saveButton()->isEnabled());
        J_DO(openPageTab(ComputerScreen::Terminal));
        J_WAIT(terminal() && terminal()->isVisible(), QStringLiteral("the terminal did not show again"));
        QCOMPARE(terminal()->field()->text(), QStringLiteral("ls -la"));
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), saves);
        J_CLICK("Back");
        J_WAIT(!page(), QStringLiteral("Back did not leave the page"));
    }

private:
    // Opens the computer page's files from the top bar and types into notes.md, leaving it unsaved.
    void editNotes()
    {
        J_CLICK(QString::fromUtf8("Computer \u2014 what the agent ran, its files"));
        J_WAIT(page(), QStringLiteral("the computer page did not open"));
        J_DO(openPageTab(ComputerScreen::Files));
        J_WAIT(files() && files()->items(), QStringLiteral("the files did not load"));
        J_CLICK("notes.md");
        J_WAIT(files()->openPath() == QStringLiteral("notes.md"), QStringLiteral("notes.md did not open"));
        // Offscreen, a window of its own that came and went meanwhile (a tooltip) leaves no window
        // active, where a window manager would give the keyboard back at once.
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
        J_TYPE("File text", "Pay ");
        J_WAIT(files()->isDirty(), QStringLiteral("typing did not mark the file"));
    }

    ComputerScreen* page() const { return client.window()->findChild<ComputerScreen*>(); }
    TerminalTab* terminal() const { return page() ? page()->findChild<TerminalTab*>() : nullptr; }
    FilesTab* files() const { return page() ? page()->findChild<FilesTab*>() : nullptr; }

    DevServer server;
    Client client;
};

LUMAQ_TEST(ComputerJourneys)
#include "tst_computer_journeys.moc"
