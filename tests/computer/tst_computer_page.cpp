/*
 * Drives the terminal, files and tools tabs of the computer page through their widgets and checks
 * both what they show and which requests reached the development back end. A test first shapes the
 * back end, then builds a local ComputerFixture, opens a tab and waits for its data before
 * touching a row or field. From there it clicks or types, waits on a signal spy or polls the
 * widgets, and compares the result with the server's request log. Each class keeps one server,
 * started once and reset before each test, so the tests share no page, only that server.
 */
#include "computer_fixture.h"
#include "test_registry.h"

#include "screens/computer/computer_text.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/keyboard_feel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

namespace {

// The bodies of the logged requests with this method and path, parsed.
std::vector<boost::json::value> bodies(DevServer& server, const char* method, const char* path)
{
    // The log is walked in order, so front() is the first matching request and back() the latest.
    // Callers must know that at least one was sent before they use either.
    std::vector<boost::json::value> out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && o.at("path").as_string() == path) {
            const auto& body = o.at("body").as_string();
            // A request without a body still adds an entry, a JSON null, because parsing empty
            // text would fail. The number of entries therefore equals the number of matching
            // requests.
            out.push_back(body.empty() ? boost::json::value() : boost::json::parse(body));
        }
    }
    return out;
}

// Reads the tab's own receipts in list order, not the drawn rows, so receipts outside the view are
// included. receipts() is dereferenced unchecked: call this only once terminalLoaded() has
// returned true.
QStringList commandsShown(TerminalTab* terminal)
{
    QStringList out;
    for (const auto& receipt : *terminal->receipts())
        out << QString::fromUtf8(receipt.at("command").as_string().c_str());
    return out;
}

// The back end lists the newest run first, so this A, B, C must appear as C, B, A. The three
// differ on purpose: A has only stdout, B failed with only stderr, and C printed nothing.
const char* kThreeRuns = R"({"commands":[
  {"command":"A","source":"user","exit_code":0,"duration_ms":1,"stdout":"latest\n"},
  {"command":"B","source":"agent","exit_code":2,"duration_ms":2,"stderr":"bad\n"},
  {"command":"C","source":"agent","exit_code":0,"duration_ms":3}]})";

}  // namespace

// The terminal against the development back end: the receipts in order, a run and its receipt,
// the one-line summary, a blank command, a refused run, one run at a time.
class TerminalTabTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the class. A failed QVERIFY here makes Qt Test skip the class's tests, so none
    // of them runs without a server.
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test calls this before each test function and again before each data row, so runs, files
    // or tools changed by one row do not reach the next.
    void init() { server.reset(); }

    void showsTheOldestFirstAndARunLandsAtTheEnd()
    {
        // The runs have to be in place before open(), because the tab fetches its receipts when it
        // is built.
        setComputer(server, kThreeRuns);
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal, {900, 420});
        QVERIFY(f.terminalLoaded());
        TerminalTab* t = f.terminal();
        QCOMPARE(commandsShown(t), QStringList({"C", "B", "A"}));
        QCOMPARE(t->list()->verticalScrollBar()->value(), 0);
        // The rows as drawn: the command, the status in its colour, only the outputs that hold text.
        QWidget* first = t->list()->row(0);
        // Rows are built as they come into view, so the row itself is checked before its labels
        // are looked up.
        QVERIFY(first);
        QCOMPARE(first->findChild<ToneLabel*>(QStringLiteral("receiptCommand"))->text(), QStringLiteral("$ C"));
        QVERIFY(!first->findChild<ToneLabel*>(QStringLiteral("receiptStdout")));
        QWidget* second = t->list()->row(1);
        QVERIFY(second);
        auto* status = second->findChild<ToneLabel*>(QStringLiteral("receiptStatus"));
        // Put together from B's exit_code 2 and duration_ms 2. The role check below compares which
        // theme token is used, not a colour value, so it holds when the theme's colours change.
        QCOMPARE(status->text(), QStringLiteral("exit 2 \u00b7 2 ms"));
        QCOMPARE(status->role(), &LumaqTokens::danger);
        // The output was "bad\n": the line break at its end is not drawn.
        QCOMPARE(second->findChild<ToneLabel*>(QStringLiteral("receiptStderr"))->text(), QStringLiteral("bad"));
        QVERIFY(f.terminal()->strip()->isVisible());

        // Enough runs to scroll, then one more: it stands under A and the list jumps to it.
        for (int i = 0; i < 6; ++i) {
            // The spy has to exist before the key press that starts the run. Waiting for it in
            // each round matters too, since a command entered while another runs would not be
            // started.
            QSignalSpy ran(t, &TerminalTab::ran);
            t->field()->setText(QStringLiteral("  echo run %1  ").arg(i));
            QTest::keyClick(t->field(), Qt::Key_Return);
            QVERIFY(ran.wait(10'000));
            // A run that succeeds empties the field. A refused one keeps the text, as
            // aRefusedRunKeepsTheCommand() checks.
            QCOMPARE(t->field()->text(), QString());
        }
        // The list is now C, B, A and then the six new runs. Positions 2 and 3 are therefore A,
        // the newest of the old runs, and "echo run 0", the first of the new ones.
        QCOMPARE(commandsShown(t).mid(2, 2), QStringList({"A", "echo run 0"}));
        QCOMPARE(commandsShown(t).last(), QStringLiteral("echo run 5"));
        QScrollBar* bar = t->list()->verticalScrollBar();
        // The scroll range settles after the layout, so this is polled. Without the first
        // condition a list with nothing to scroll would pass, as its value and maximum are both 0.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        QVERIFY(t->list()->row(t->list()->count() - 1));
        // The text typed was "  echo run 0  ": the spaces around the command are cut before it is
        // sent, and the page adds the time limit of 60 itself.
        const auto sent = bodies(server, "POST", "/api/computer/run");
        QCOMPARE(sent.front(), boost::json::parse(R"({"command":"echo run 0","timeout_s":60})"));
    }

    // The receipts are built as they scroll into view: the list is a Tab stop of its own (ringed,
    // the Page keys scroll it) while it has something to scroll, and none while every receipt
    // shows, when Tab goes from the tabs on to the command field.
    void theReceiptsAreATabStopOnlyWhileTheyScroll_data()
    {
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("stop");
        // The row counts belong to the 900 by 420 window opened below: 3 receipts must fit in it
        // and 24 must not. A change of the window size or the row height may need other counts.
        QTest::newRow("every receipt in view") << 3 << false;
        QTest::newRow("more than the view holds") << 24 << true;
    }
    void theReceiptsAreATabStopOnlyWhileTheyScroll()
    {
        QFETCH(int, runs);
        QFETCH(bool, stop);
        boost::json::array commands;
        for (int i = 0; i < runs; ++i)
            commands.push_back(boost::json::object{{"command", "echo " + std::to_string(i)},
                                                   {"source", "user"},
                                                   {"exit_code", 0},
                                                   {"duration_ms", 1},
                                                   {"stdout", "done\n"}});
        // The serialized string is a temporary that lives until the end of this statement. That is
        // long enough, as setComputer() parses the text before it returns.
        setComputer(server, boost::json::serialize(boost::json::object{{"commands", commands}}).c_str());
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal, {900, 420});
        QVERIFY(f.terminalLoaded());
        LazyRows* list = f.terminal()->list();
        // Has to settle before the Tab stops are read, because whether the list is one depends on
        // whether it can scroll.
        QTRY_COMPARE(list->verticalScrollBar()->maximum() > 0, stop);
        const QList<QWidget*> stops = KeyboardFeel::tabStopsInLayoutOrder(f.window.get());
        QCOMPARE(stops.contains(list), stop);
        QCOMPARE(FocusMark::takesRing(list), stop);
        if (!stop) {
            // The stop just before the command field must be the tab bar. QList::value() gives
            // null for an index out of range, so a missing field (-1, then -2) fails the
            // comparison instead of reading past the list.
            QCOMPARE(stops.value(stops.indexOf(f.terminal()->field()) - 1), f.page->findChild<QTabBar*>());
            return;
        }
        list->setFocus(Qt::TabFocusReason);
        const int at = list->verticalScrollBar()->value();
        // The key is chosen so that it has room to move: Page Up when the list stands below its
        // top, Page Down when it stands at the top. The check then does not depend on where the
        // list opened.
        QTest::keyClick(list, at > 0 ? Qt::Key_PageUp : Qt::Key_PageDown);
        QVERIFY(list->verticalScrollBar()->value() != at);
    }

    void summaryFollowsTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("summary");
        // With no "enabled" key in the record the computer counts as on. "files":1 gives the
        // singular "1 file", and "isolated":true gives the part about a separate user.
        QTest::newRow("one file, no enabled key")
            << R"({"record":{"files":1,"isolated":true}})"
            << QStringLiteral("Bounded commands in the agent's own workspace \u00b7 1 file \u00b7 runs as a separate "
                              "user \u00b7 no interactive programs");
        // Turned off, the whole summary gives way to one sentence, with no file count. The strip
        // that holds it stays visible in both rows.
        QTest::newRow("off") << R"({"enabled":false})" << QStringLiteral("The computer is turned off on this server.");
    }
    void summaryFollowsTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(QString, summary);
        setComputer(server, record.toUtf8().constData());
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal);
        QVERIFY(f.terminalLoaded());
        QVERIFY(f.terminal()->strip()->isVisible());
        QCOMPARE(f.terminal()->summary()->text(), summary);
    }

    void aFailedLoadShowsTheEmptyTextThenARunReplacesIt()
    {
        // Queued before open(), as the first load would otherwise be over. It names the record's
        // path only, so the request for the receipts at /api/computer/commands still succeeds.
        server.failNext("GET", QStringLiteral("/api/computer"), 500);
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal);
        // A failed load still counts as loaded here: receipts() turns from null into an empty
        // list. If it stayed null, this wait would run out.
        QVERIFY(f.terminalLoaded());
        TerminalTab* t = f.terminal();
        // The receipts had come, but the record failed: neither is used.
        QVERIFY(t->receipts()->empty());
        // With no record there is nothing to sum up, so the strip is hidden, and the empty text
        // stands in for the list without a floating message.
        QVERIFY(!t->strip()->isVisible());
        QVERIFY(t->emptyText()->isVisible());
        QVERIFY(f.message().isEmpty());

        // A run needs nothing from the failed load. Its receipt becomes the first in the empty
        // list, and the list takes the place of the empty text.
        QSignalSpy ran(t, &TerminalTab::ran);
        t->field()->setText(QStringLiteral("pwd"));
        t->runButton()->click();
        QVERIFY(ran.wait(10'000));
        QCOMPARE(commandsShown(t), QStringList({"pwd"}));
        QVERIFY(t->list()->isVisible());
        QVERIFY(!t->emptyText()->isVisible());
    }

    void blankCommandsAndRunsInFlightSendNothing()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal);
        QVERIFY(f.terminalLoaded());
        TerminalTab* t = f.terminal();
        // Neither the button nor Return may start this, and the spaces stay as typed. busy() can
        // be checked at once because a start sets it within the click, as the next half of this
        // test shows.
        t->field()->setText(QStringLiteral("   "));
        t->runButton()->click();
        QTest::keyClick(t->field(), Qt::Key_Return);
        QCOMPARE(t->field()->text(), QStringLiteral("   "));
        QVERIFY(!t->busy());

        // Holding the answer for 300 ms keeps the run in flight while the busy state is checked.
        // Without it the run could end before the second start is tried.
        server.delayNext("POST", QStringLiteral("/api/computer/run"), 300);
        t->field()->setText(QStringLiteral("ls data"));
        QSignalSpy ran(t, &TerminalTab::ran);
        t->runButton()->click();
        QVERIFY(t->busy());
        QCOMPARE(t->runButton()->text(), QString::fromUtf8("Running\u2026"));
        QVERIFY(!t->runButton()->isEnabled());
        QVERIFY(!t->field()->isEnabled());
        // A second start while it runs does nothing.
        auto again = t->run();
        QVERIFY(ran.wait(10'000));
        QCOMPARE(t->runButton()->text(), QStringLiteral("Run"));
        QVERIFY(t->field()->isEnabled());
        // One request in total covers all four other attempts' outcome at once: the blank click,
        // the blank Return and the second start added nothing to the one real run.
        QCOMPARE(countRequests(server, "POST", "/api/computer/run"), 1);
        QCOMPARE(commandsShown(t).last(), QStringLiteral("ls data"));
        const auto& receipt = t->receipts()->back();
        // Two lines of output keep the line break between them, with none shown after the last.
        QCOMPARE(ComputerText::shownOutput(receipt, "stdout"), QStringLiteral("reports\nsales.csv"));
    }

    void aRefusedRunKeepsTheCommand()
    {
        // The field and the button still work when the computer is off, so the command is sent and
        // the refusal comes from the back end.
        setComputer(server, R"({"enabled":false})");
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal);
        QVERIFY(f.terminalLoaded());
        TerminalTab* t = f.terminal();
        const int before = int(t->receipts()->size());
        QSignalSpy ran(t, &TerminalTab::ran);
        t->field()->setText(QStringLiteral("ls"));
        t->runButton()->click();
        // ran is emitted for a refused run too, so it marks the end of an attempt and not its
        // success. The checks below tell the two apart.
        QVERIFY(ran.wait(10'000));
        QCOMPARE(f.message(), QStringLiteral("HTTP 403: The computer is turned off on this server"));
        QCOMPARE(t->field()->text(), QStringLiteral("ls"));
        // A refusal leaves no receipt. The count is compared with the one taken before the run, so
        // the test does not depend on how many runs the back end starts with.
        QCOMPARE(int(t->receipts()->size()), before);
        QVERIFY(!t->busy());
        QVERIFY(t->field()->isEnabled());
    }

    void aTabIsBuiltAfreshEachTimeItIsShown()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Terminal);
        QVERIFY(f.terminalLoaded());
        // setText() is not typing: QLineEdit does not emit textEdited for it and clears its
        // modified flag. The tab thus counts as untouched and is rebuilt, while the key presses in
        // the next test make the page keep it.
        f.terminal()->field()->setText(QStringLiteral("typed"));
        f.page->setCurrentTab(ComputerScreen::Tools);
        f.page->setCurrentTab(ComputerScreen::Terminal);
        QVERIFY(f.terminalLoaded());
        QCOMPARE(f.terminal()->field()->text(), QString());
        // One load for each time the tab was built: at opening and on the return from the tools.
        QCOMPARE(countRequests(server, "GET", "/api/computer/commands"), 2);
    }

    // A tab left with typed text in it (a command not run, an edit of a file not saved) shows
    // again as it was left: nothing typed is lost to a tab switch.
    void aTabLeftWithTypedTextShowsAgainAsItWasLeft_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("a command typed") << int(ComputerScreen::Terminal);
        QTest::newRow("an edit of notes.md") << int(ComputerScreen::Files);
    }
    void aTabLeftWithTypedTextShowsAgainAsItWasLeft()
    {
        QFETCH(int, tab);
        ComputerFixture f(server);
        f.open(tab);
        QWidget* typedInto = nullptr;
        if (tab == ComputerScreen::Terminal) {
            QVERIFY(f.terminalLoaded());
            typedInto = f.terminal()->field();
            // Real key presses are needed here, since text put in with setText() does not keep the
            // tab alive.
            QTest::keyClicks(typedInto, QStringLiteral("ls -la"));
        } else {
            QVERIFY(f.filesListed());
            QSignalSpy opened(f.files(), &FilesTab::opened);
            f.files()->rowFor(QStringLiteral("notes.md"))->trigger();
            QVERIFY(opened.wait(10'000));
            typedInto = f.files()->editor();
            // The cursor is moved first so that the typed words follow the file's text instead of
            // going in front of it.
            f.files()->editor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(typedInto, QStringLiteral("Pay it."));
        }
        // Reads whichever kind of field was typed into: the terminal has a QLineEdit, the editor
        // is a QPlainTextEdit. The static_cast relies on there being only these two cases.
        const auto text = [&] {
            if (auto* line = qobject_cast<QLineEdit*>(typedInto))
                return line->text();
            return static_cast<QPlainTextEdit*>(typedInto)->toPlainText();
        };
        const QString typed = text();
        // A QPointer turns null when its widget is destroyed, so a rebuilt tab cannot pass for the
        // old one even if it were placed at the same address.
        QPointer<QWidget> view = f.page->tabView(tab);

        f.page->setCurrentTab(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        f.page->setCurrentTab(tab);
        QCoreApplication::processEvents();
        // Must come before text() is called again: typedInto is a plain pointer into the tab, and
        // it is valid only while the tab lives. A failed check returns from the test before the
        // pointer is used.
        QVERIFY2(view && f.page->tabView(tab) == view, "the tab switch threw the typing away");
        QCOMPARE(text(), typed);
        if (tab == ComputerScreen::Files) {
            // Keeping the text alone is not enough. The mark for unsaved edits and the enabled
            // button must survive as well, or the kept edit could not be saved.
            QVERIFY(f.files()->isDirty());
            QVERIFY(f.files()->saveButton()->isEnabled());
        }
    }

private:
    // Lives as long as the test class, while each fixture is local to its test. A page is
    // therefore gone before init() resets the server for the next one.
    DevServer server;
};

// The files against the development back end: browsing and the path bar, the editor's round trip,
// new files, deleting, sending to the chat, the two layouts.
class FilesTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void browsesFoldersAndThePathBar()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QCOMPARE(crumbTexts(t), QStringList({"workspace"}));
        // Created after the first listing has come, so each wait below stands for a listing that
        // the test itself asked for.
        QSignalSpy listed(t, &FilesTab::listed);
        t->rowFor(QStringLiteral("data"))->trigger();
        QVERIFY(listed.wait(10'000));
        // Rows are found by their path from the top of the workspace, not by the name shown, hence
        // "data/reports" and not "reports".
        t->rowFor(QStringLiteral("data/reports"))->trigger();
        QVERIFY(listed.wait(10'000));
        QCOMPARE(t->folder(), QStringLiteral("data/reports"));
        // The slashes are items of their own in the bar, so a folder two levels deep gives five
        // texts.
        QCOMPARE(crumbTexts(t), QStringList({"workspace", "/", "data", "/", "reports"}));
        QVERIFY(t->rowFor(QStringLiteral("data/reports/summary.txt")));
        // A folder row's menu holds only "Delete"; a file's also "Send to chat".
        f.named(QStringLiteral("Folder data"))->click();
        // The click on the path bar's "data" goes up one level from "data/reports". The menus
        // below need this, because their two rows exist only while "data" is the folder listed.
        QVERIFY(listed.wait(10'000));
        QCOMPARE(t->folder(), QStringLiteral("data"));
        QCOMPARE(menuOf(t, QStringLiteral("data/reports")), QStringList({"Delete"}));
        QCOMPARE(menuOf(t, QStringLiteral("data/sales.csv")), QStringList({"Send to chat", "Delete"}));
        // A file's size shows under its name; a folder's does not.
        QCOMPARE(t->rowFor(QStringLiteral("data/sales.csv"))->subtitle(), QStringLiteral("39 bytes"));
        QCOMPARE(t->rowFor(QStringLiteral("data/reports"))->subtitle(), QString());
    }

    void editsAndSavesAFile()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy opened(t, &FilesTab::opened);
        t->rowFor(QStringLiteral("notes.md"))->trigger();
        QVERIFY(opened.wait(10'000));
        QCOMPARE(t->editor()->toPlainText(), QStringLiteral("# Notes\n\nRent is due on the 5th.\n"));
        // The open file's row stays marked in the list, and a file just opened has nothing to
        // save.
        QVERIFY(t->rowFor(QStringLiteral("notes.md"))->isSelected());
        QVERIFY(!t->saveButton()->isEnabled());
        t->editor()->moveCursor(QTextCursor::End);
        // Without a modifier the key types a small "x", so the text now ends in "5th.\nx".
        QTest::keyClick(t->editor(), Qt::Key_X);
        QVERIFY(t->isDirty());
        QVERIFY(t->saveButton()->isEnabled());

        // A failed save keeps the mark and lists nothing again.
        server.failNext("PUT", QStringLiteral("/api/computer/file"), 500);
        QSignalSpy done(t, &FilesTab::actionDone);
        // Taken before the failing save, so the later counts show what each save adds, whatever
        // the page had listed before.
        const int listings = countRequests(server, "GET", "/api/computer/files");
        t->saveButton()->click();
        QVERIFY(done.wait(10'000));
        QVERIFY(t->isDirty());
        QCOMPARE(countRequests(server, "GET", "/api/computer/files"), listings);

        // Typing while the save is on its way keeps the mark: those characters are not saved yet.
        server.delayNext("PUT", QStringLiteral("/api/computer/file"), 300);
        // The save sends the text as it stands at the click. The "y" typed during the 300 ms comes
        // too late for it, so the server gets "x" at the end while the editor already holds "xy".
        t->saveButton()->click();
        QTest::keyClick(t->editor(), Qt::Key_Y);
        QVERIFY(done.wait(10'000));
        // A save that succeeds may clear the mark only if the editor still holds what was sent.
        // Clearing it here would disable the button with the "y" unsaved.
        QVERIFY(t->isDirty());
        QVERIFY(t->saveButton()->isEnabled());
        // Asks the server directly instead of the page, so this proves what was stored and not
        // just what the editor shows.
        QCOMPARE(fileOnServer("notes.md"), QStringLiteral("# Notes\n\nRent is due on the 5th.\nx"));

        t->saveButton()->click();
        QVERIFY(done.wait(10'000));
        QVERIFY(!t->isDirty());
        QVERIFY(!t->saveButton()->isEnabled());
        QCOMPARE(fileOnServer("notes.md"), QStringLiteral("# Notes\n\nRent is due on the 5th.\nxy"));
        // Three saves were sent, but only the two that succeeded listed the folder again, which is
        // how the row gets its new size.
        QCOMPARE(countRequests(server, "GET", "/api/computer/files"), listings + 2);
        // The original text is 33 bytes: 8 for the heading line, 1 for the blank line and 24 for
        // the last line. The "x" and the "y" make it 35.
        QCOMPARE(t->rowFor(QStringLiteral("notes.md"))->subtitle(), QStringLiteral("35 bytes"));

        // Opening another file drops unsaved edits without asking.
        QTest::keyClick(t->editor(), Qt::Key_Z);
        t->rowFor(QStringLiteral("data"))->trigger();
        // Waits for the folder and for one of its rows, so that the row triggered next is sure to
        // exist.
        QVERIFY(QTest::qWaitFor([&] { return t->folder() == QStringLiteral("data") && t->rowFor("data/sales.csv"); },
                                10'000));
        t->rowFor(QStringLiteral("data/sales.csv"))->trigger();
        QVERIFY(opened.wait(10'000));
        QVERIFY(!t->isDirty());
        QVERIFY(t->editor()->toPlainText().startsWith(QStringLiteral("month,amount")));
    }

    void newFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");  // empty: nothing is created
        // A name without a slash is cut at both ends and joined to the folder shown: "  x.md  " in
        // "data" becomes "data/x.md".
        QTest::newRow("trimmed, in the folder") << "data"
                                                << "  x.md  "
                                                << "data/x.md";
        // A name with a slash counts from the top of the workspace. With "data" open it does not
        // become "data/scripts/run.py".
        QTest::newRow("a path of its own") << "data"
                                           << "scripts/run.py"
                                           << "scripts/run.py";
        QTest::newRow("at the top") << ""
                                    << "todo.txt"
                                    << "todo.txt";
        QTest::newRow("blank") << ""
                               << "   "
                               << "";
    }
    void newFile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(QString, path);
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        // An empty folder stands for the top, which is already listed. Waiting for another listing
        // there would run out.
        if (!folder.isEmpty()) {
            QSignalSpy listed(t, &FilesTab::listed);
            t->rowFor(folder)->trigger();
            QVERIFY(listed.wait(10'000));
        }
        QSignalSpy done(t, &FilesTab::actionDone);
        f.named(QStringLiteral("New file"))->click();
        auto* field = f.dialog()->findChild<QLineEdit*>(QStringLiteral("field-name"));
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QStringLiteral("notes.md or scripts/run.py"));
        field->setText(typed);
        f.named(QStringLiteral("Create"))->click();
        if (path.isEmpty()) {
            // A blank name closes the dialog like a cancel, so the test waits for the dialog to go
            // and not for actionDone.
            QTRY_VERIFY(!f.dialog());
            QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 0);
            return;
        }
        // Creating takes more than one step, so the requests and the editor are looked at only
        // after this signal.
        QVERIFY(done.wait(10'000));
        const auto sent = bodies(server, "PUT", "/api/computer/file");
        QCOMPARE(sent.size(), size_t(1));
        // Boost.JSON turns a list of pairs that start with strings into an object, so this is the
        // body with the keys "path" and "content". The file is created empty.
        QCOMPARE(sent[0], boost::json::value({{"path", path.toStdString()}, {"content", ""}}));
        // The new file is opened right after it is made. Its empty text is what the server holds,
        // so it starts without the mark and with saving disabled.
        QCOMPARE(t->openPath(), path);
        QCOMPARE(t->editor()->toPlainText(), QString());
        QVERIFY(!t->isDirty());
        QVERIFY(!t->saveButton()->isEnabled());
    }

    // A name the back end refuses is told, as a failed opening is; nothing is created.
    void newFileARefusedNameSaysWhy()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy done(t, &FilesTab::actionDone);
        f.named(QStringLiteral("New file"))->click();
        auto* field = f.dialog()->findChild<QLineEdit*>(QStringLiteral("field-name"));
        QVERIFY(field);
        field->setText(QStringLiteral("../outside.md"));
        f.named(QStringLiteral("Create"))->click();
        QVERIFY(done.wait(10'000));
        QTRY_COMPARE(f.message(), QStringLiteral("HTTP 400: Invalid path"));
        // The 400 came although no PUT was sent: the page learns that the name is refused from an
        // earlier request, before it tries to create the file.
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 0);
        QVERIFY(!t->openPath());
    }

    // The path bar's "/" sits on the buttons' text line: each is centred on the line's height.
    void thePathBarSlashesSitOnTheButtonsLine()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy listed(t, &FilesTab::listed);
        t->rowFor(QStringLiteral("data"))->trigger();
        QVERIFY(listed.wait(10'000));
        QTRY_VERIFY(t->findChild<QWidget*>(QStringLiteral("pathSlash")));
        // In "data" the path holds a single slash, so the first match is the only one.
        auto* slash = t->findChild<QWidget*>(QStringLiteral("pathSlash"));
        QTRY_VERIFY(slash->isVisible());
        for (auto* crumb : t->findChildren<QPushButton*>(QStringLiteral("pathCrumb"))) {
            if (!crumb->isVisible())
                continue;
            // One pixel of difference is allowed because QRect::center() rounds to whole pixels,
            // so an odd and an even height can differ by one. The positions compare directly since
            // the slashes and the buttons are laid out in the same bar.
            QVERIFY2(qAbs(slash->geometry().center().y() - crumb->geometry().center().y()) <= 1,
                     qPrintable(crumb->text()));
        }
    }

    void newFileWithATakenNameOpensItUnchanged()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy done(t, &FilesTab::actionDone);
        f.named(QStringLiteral("New file"))->click();
        f.dialog()->findChild<QLineEdit*>(QStringLiteral("field-name"))->setText(QStringLiteral("notes.md"));
        f.named(QStringLiteral("Create"))->click();
        QVERIFY(done.wait(10'000));
        // Creating sends empty content, so a PUT for a name already taken would wipe the file. The
        // page opens the existing file instead, and the text below is still whole.
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 0);
        QCOMPARE(t->openPath(), QStringLiteral("notes.md"));
        QCOMPARE(t->editor()->toPlainText(), QStringLiteral("# Notes\n\nRent is due on the 5th.\n"));

        // Cancel creates nothing.
        f.named(QStringLiteral("New file"))->click();
        // Makes sure the second dialog is open; otherwise the wait after "Cancel" would pass
        // without anything having been closed.
        QVERIFY(f.dialog());
        f.named(QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!f.dialog());
        QCOMPARE(countRequests(server, "PUT", "/api/computer/file"), 0);
    }

    void deletingTheOpenFileClosesTheEditor()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy opened(t, &FilesTab::opened);
        QSignalSpy done(t, &FilesTab::actionDone);
        t->rowFor(QStringLiteral("notes.md"))->trigger();
        QVERIFY(opened.wait(10'000));
        // Deletes a file other than the open one first: its row goes, but the editor must stay on
        // notes.md.
        QVERIFY(choose(t, QStringLiteral("chart.png"), QStringLiteral("Delete")));
        QVERIFY(done.wait(10'000));
        QVERIFY(!t->rowFor(QStringLiteral("chart.png")));
        QCOMPARE(t->openPath(), QStringLiteral("notes.md"));
        // A failed deletion changes nothing.
        server.failNext("DELETE", QStringLiteral("/api/computer/file"), 500);
        QVERIFY(choose(t, QStringLiteral("notes.md"), QStringLiteral("Delete")));
        QVERIFY(done.wait(10'000));
        QCOMPARE(t->openPath(), QStringLiteral("notes.md"));
        QVERIFY(t->rowFor(QStringLiteral("notes.md")));
        QVERIFY(choose(t, QStringLiteral("notes.md"), QStringLiteral("Delete")));
        QVERIFY(done.wait(10'000));
        QCOMPARE(t->openPath(), std::nullopt);
        QVERIFY(!t->rowFor(QStringLiteral("notes.md")));
        // The file to delete is named in the query and not in a body, so the whole target is
        // compared. The last entry is the deletion that succeeded.
        QStringList targets;
        for (const auto& entry : server.requestLog())
            if (entry.at("method").as_string() == "DELETE")
                targets << QString::fromUtf8(entry.at("target").as_string().c_str());
        QCOMPARE(targets.last(), QStringLiteral("/api/computer/file?path=notes.md"));
    }

    void sendsToTheChat()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy done(t, &FilesTab::actionDone);
        // A file that is not text goes to the chat at once; no chat is open: thread_id null.
        t->rowFor(QStringLiteral("chart.png"))->trigger();
        // Triggering this row ends in actionDone and not in opened, because the file is sent and
        // never reaches the editor.
        QVERIFY(done.wait(10'000));
        QCOMPARE(bodies(server, "POST", "/api/computer/export").back(),
                 boost::json::parse(R"({"path":"chart.png","thread_id":null})"));
        QCOMPARE(f.message(), QStringLiteral("chart.png is attached to the chat as a download."));

        server.failNext("POST", QStringLiteral("/api/computer/export"), 500,
                        QStringLiteral(R"({"detail":"Export broke"})"));
        // Takes away the message about chart.png, so that the text read below can only come from
        // the failed export.
        FloatingMessageHost::of(f.window.get())->dismissShown();
        QVERIFY(choose(t, QStringLiteral("notes.md"), QStringLiteral("Send to chat")));
        QVERIFY(done.wait(10'000));
        QCOMPARE(f.message(), QStringLiteral("HTTP 500: Export broke"));
    }

    void aFailedOpenSaysWhyAndKeepsTheEditor()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        server.failNext("GET", QStringLiteral("/api/computer/file"), 404,
                        QStringLiteral(R"({"detail":"No such file"})"));
        t->rowFor(QStringLiteral("notes.md"))->trigger();
        // The text joins the status with the "detail" from the reply. This test polls for it
        // instead of waiting for opened.
        QTRY_COMPARE(f.message(), QStringLiteral("HTTP 404: No such file"));
        QCOMPARE(t->openPath(), std::nullopt);
    }

    void theLatestListingWins()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files);
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        // Holds back only the first listing asked for, that of "data". The one for "scripts", sent
        // right after it, overtakes it.
        server.delayNext("GET", QStringLiteral("/api/computer/files"), 400);
        QSignalSpy listed(t, &FilesTab::listed);
        t->rowFor(QStringLiteral("data"))->trigger();
        // This row is still there because the answer for "data" has not yet replaced the top
        // folder's rows.
        t->rowFor(QStringLiteral("scripts"))->trigger();
        QVERIFY(listed.wait(10'000));
        // A request sent after the slow listing and held longer than it: once it is back, the slow
        // listing of "data" has answered too, last, and was dropped.
        server.delayNext("GET", QStringLiteral("/api/computer"), 800);
        // The slow listing was held for 400 ms and this later request for 800 ms, so by the time
        // it returns the old answer has come in. Checking earlier could pass merely because that
        // answer was still on its way.
        awaitTask(f.state.state->api().get(QStringLiteral("/api/computer")));
        QCoreApplication::processEvents();
        // The dropped answer emits no listed either, so the spy still holds just the one for
        // "scripts".
        QCOMPARE(listed.count(), 1);
        QCOMPARE(t->folder(), QStringLiteral("scripts"));
        QVERIFY(t->rowFor(QStringLiteral("scripts/sum.py")));
    }

    void layoutFollowsTheWidth()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Files, {760, 600});
        QVERIFY(f.filesListed());
        FilesTab* t = f.files();
        QSignalSpy opened(t, &FilesTab::opened);
        t->rowFor(QStringLiteral("notes.md"))->trigger();
        QVERIFY(opened.wait(10'000));
        // The tab's own width is what counts; the page may frame it.
        const int frame = f.window->width() - t->width();
        // Adds whatever the page takes around the tab. If that were 40 pixels, the window would
        // become 800 wide and the tab exactly 760, the narrowest width that shows both columns.
        f.window->resize(760 + frame, 600);
        QTRY_COMPARE(t->width(), 760);
        QVERIFY(t->listColumn()->isVisible());
        QCOMPARE(t->listColumn()->width(), FilesTab::kListWidth);
        QVERIFY(t->editorPane()->isVisible());
        QVERIFY(!t->backButton()->isVisible());

        // One pixel less leaves room for one column. The open file wins over the list, and the
        // back button appears as the way to return to it.
        f.window->resize(759 + frame, 600);
        QTRY_COMPARE(t->width(), 759);
        QVERIFY(!t->listColumn()->isVisible());
        QVERIFY(t->editorPane()->isVisible());
        QVERIFY(t->backButton()->isVisible());
        // The file was just opened, so the cursor is at its start and the "q" goes in front of the
        // text. The last check of this test relies on that.
        QTest::keyClick(t->editor(), Qt::Key_Q);
        t->backButton()->click();
        QVERIFY(t->listColumn()->isVisible());
        QVERIFY(!t->editorPane()->isVisible());
        // Alone on the tab, the list column gives up its fixed width and takes all 759 pixels.
        QTRY_COMPARE(t->listColumn()->width(), 759);
        // The editor keeps its text and mark until the next file replaces both.
        QVERIFY(t->isDirty());
        QVERIFY(t->editor()->toPlainText().startsWith(QStringLiteral("q")));
    }

private:
    // Follows the bar's layout, so the texts come in the order shown. Buttons are the folders and
    // labels the slashes; an item that is neither is passed over.
    static QStringList crumbTexts(FilesTab* t)
    {
        QStringList out;
        FlowLayout* flow = t->pathBar()->flow();
        for (int i = 0; i < flow->count(); ++i) {
            QWidget* w = flow->itemAt(i)->widget();
            if (auto* b = qobject_cast<QPushButton*>(w))
                out << b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                out << l->text();
        }
        return out;
    }
    // Gives null when the path has no row in the folder listed now, as well as when the row has no
    // menu button.
    static MenuIconButton* menuButton(FilesTab* t, const QString& path)
    {
        ClickableRow* row = t->rowFor(path);
        return row ? row->findChild<MenuIconButton*>() : nullptr;
    }
    // Without a menu button the list is empty, so a missing row shows up as a failed comparison
    // and not as a crash.
    static QStringList menuOf(FilesTab* t, const QString& path)
    {
        QStringList out;
        if (auto* b = menuButton(t, path))
            for (const auto& [value, label] : b->entries())
                out << label;
        return out;
    }
    static bool choose(FilesTab* t, const QString& path, const QString& label)
    {
        return chooseFromMenu(menuButton(t, path), label);
    }
    // Needs the token from bearer(), since the request does not go through the page's signed-in
    // state. The path is put into the query as it is, which suits plain names such as "notes.md".
    QString fileOnServer(const char* path)
    {
        const auto reply = server.request("GET", QStringLiteral("/api/computer/file?path=") + QString::fromUtf8(path),
                                          nullptr, bearer());
        return QString::fromUtf8(reply.body.at("content").as_string().c_str());
    }
    // Signs in at the first call and hands out the kept token after that, so two reads in one test
    // need one sign-in.
    QByteArray bearer()
    {
        if (m_bearer.isEmpty())
            m_bearer = QByteArray(server.signInDemo().at("access_token").as_string().c_str());
        return m_bearer;
    }

    DevServer server;
    // Empty until bearer() is first called; emptiness is how that method knows it has yet to sign
    // in.
    QByteArray m_bearer;
};

// The saved tools against the development back end: the rows, the script, a run with arguments
// and its output, text that is not JSON, a cancelled and a failed run, deleting.
class ToolsTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void listsTheTools()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        QCOMPARE(f.tools()->list()->rowCount(), 2);
        QWidget* sum = f.tools()->list()->row(0);
        QCOMPARE(sum->findChild<ToneLabel*>(QStringLiteral("toolName"))->text(), QStringLiteral("sum"));
        // Only the start is compared, because the text after "last" depends on the time of the
        // last use.
        QVERIFY(sum->findChild<ToneLabel*>(QStringLiteral("toolUsage"))
                    ->text()
                    .startsWith(QStringLiteral("python \u00b7 used 3\u00d7 \u00b7 last ")));
        // A tool that was not used yet has no "last" part at all.
        QCOMPARE(f.tools()->list()->row(1)->findChild<ToneLabel*>(QStringLiteral("toolUsage"))->text(),
                 QStringLiteral("bash \u00b7 used 0\u00d7"));

        // The open tab does not learn of this change by itself. Switching to the files and back
        // builds the tools tab again, and that load finds no tools.
        setComputer(server, R"({"tools":[]})");
        f.page->setCurrentTab(ComputerScreen::Files);
        f.page->setCurrentTab(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        QCOMPARE(f.tools()->list()->state(), ListStateView::State::Empty);
    }

    void showsTheScript()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        // The buttons carry the tool's name in their accessible name, which is how one row's
        // button is told from another's.
        f.named(QStringLiteral("Script of sum"))->click();
        QTRY_VERIFY(f.textView());
        QCOMPARE(f.textViewTitle(), QStringLiteral("sum \u00b7 main.py"));
        QVERIFY(f.textView()->toPlainText().startsWith(QStringLiteral("import json, sys")));
        QVERIFY(f.textView()->isReadOnly());
        f.named(QStringLiteral("Close"))->click();
        QTRY_VERIFY(!f.dialog());
    }

    void runsWithArgumentsAndReloadsAfterTheOutput()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        ToolsTab* t = f.tools();
        // Created after the first load, so its count shows only reloads caused by the run.
        QSignalSpy loaded(t, &ToolsTab::loaded);
        f.named(QStringLiteral("Run sum"))->click();
        QTRY_VERIFY(t->argumentsDialog());
        auto* field = qobject_cast<QPlainTextEdit*>(t->argumentsDialog()->field(QStringLiteral("args")));
        // The field starts with a template: one key for each argument the tool declares, with an
        // empty string as its value.
        QCOMPARE(field->toPlainText(), QStringLiteral("{\n  \"a\": \"\",\n  \"b\": \"\"\n}"));
        QCOMPARE(field->accessibleName(), QStringLiteral("Arguments (JSON)"));
        bool listed = false;
        // Looks for the text in all labels of the dialog, one line per argument with its
        // description.
        for (auto* label : t->argumentsDialog()->findChildren<ToneLabel*>())
            listed = listed || label->text() == QStringLiteral("a: first number\nb: second number");
        QVERIFY(listed);

        // Text that is not JSON stays in the open dialog with the reader's reason; nothing is sent.
        field->setPlainText(QStringLiteral("{\"a\": 2, \"b\": }"));
        t->argumentsDialog()->actionButton()->click();
        // The text is parsed within the click, so the error can be read at once and the dialog is
        // still the same one.
        QVERIFY(!t->argumentsDialog()->error().isEmpty());
        QCOMPARE(field->toPlainText(), QStringLiteral("{\"a\": 2, \"b\": }"));
        QCOMPARE(countRequests(server, "POST", "/api/computer/tools/sum/run"), 0);

        field->setPlainText(QStringLiteral("{\"a\": 2, \"b\": \"3\"}"));
        t->argumentsDialog()->actionButton()->click();
        QTRY_VERIFY(f.textView());
        QCOMPARE(f.textViewTitle(), QStringLiteral("sum \u00b7 exit 0 \u00b7 12 ms"));
        QCOMPARE(f.textView()->toPlainText(), QStringLiteral("5\n"));
        // The value is sent with the types as typed: 2 stays a number and "3" a string. Adding
        // them up to 5 is left to the tool.
        QCOMPARE(bodies(server, "POST", "/api/computer/tools/sum/run").back(),
                 boost::json::parse(R"({"args":{"a":2,"b":"3"}})"));
        // The list must not reload while the output is open. Closing the output starts the reload,
        // which then raises the count from 3 to 4.
        QCOMPARE(loaded.count(), 0);
        f.named(QStringLiteral("Close"))->click();
        QVERIFY(loaded.wait(10'000));
        QVERIFY(t->list()
                    ->row(0)
                    ->findChild<ToneLabel*>(QStringLiteral("toolUsage"))
                    ->text()
                    .contains(QStringLiteral("used 4\u00d7")));
    }

    void sendsAnyJsonValueAndShowsTheErrorOutput()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        ToolsTab* t = f.tools();
        // No arguments: only the field, holding "{}".
        f.named(QStringLiteral("Run echo"))->click();
        QTRY_VERIFY(t->argumentsDialog());
        auto* field = qobject_cast<QPlainTextEdit*>(t->argumentsDialog()->field(QStringLiteral("args")));
        QCOMPARE(field->toPlainText(), QStringLiteral("{}"));
        // Arguments need not be an object. The array is valid JSON, so it goes out unchanged as
        // the value of "args".
        field->setPlainText(QStringLiteral("[1, \"two\"]"));
        t->argumentsDialog()->actionButton()->click();
        QTRY_VERIFY(f.textView());
        QCOMPARE(bodies(server, "POST", "/api/computer/tools/echo/run").back(),
                 boost::json::parse(R"({"args":[1,"two"]})"));
        f.named(QStringLiteral("Close"))->click();
        // The first output has to be gone before the next run, or textView() could still find it
        // and the later checks would read old text.
        QTRY_VERIFY(!f.dialog());

        // Arguments the tool refuses: its error output under "[stderr]".
        f.named(QStringLiteral("Run sum"))->click();
        QTRY_VERIFY(t->argumentsDialog());
        qobject_cast<QPlainTextEdit*>(t->argumentsDialog()->field(QStringLiteral("args")))
            ->setPlainText(QStringLiteral("7"));
        t->argumentsDialog()->actionButton()->click();
        QTRY_VERIFY(f.textView());
        // "7" is valid JSON, so the dialog lets it through and the tool itself refuses it with
        // exit code 1. A tool that fails still shows its output like one that succeeds.
        QCOMPARE(f.textViewTitle(), QStringLiteral("sum \u00b7 exit 1 \u00b7 12 ms"));
        QCOMPARE(f.textView()->toPlainText(), QStringLiteral("\n[stderr]\na and b must be numbers\n"));
    }

    // The arguments dialog opens with the keyboard after the arguments; what is typed there stays
    // through Escape and a click beside the dialog, which say how to leave; "Cancel" leaves.
    void typedArgumentsStayUntilCancel()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        // A widget has the keyboard focus only in the active window, so the wait for hasFocus()
        // below depends on this.
        QApplication::setActiveWindow(f.window.get());
        QVERIFY(f.toolsLoaded());
        ToolsTab* t = f.tools();
        f.named(QStringLiteral("Run echo"))->click();
        QTRY_VERIFY(t->argumentsDialog());
        QPointer<InWindowDialog> dialog = f.dialog();
        auto* field = qobject_cast<QPlainTextEdit*>(t->argumentsDialog()->field(QStringLiteral("args")));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral(" ]"));
        // The field held "{}". Backspace took the "}" and the two keys added " ]", which comes out
        // right only if the cursor stood at the end when the dialog opened.
        QCOMPARE(field->toPlainText(), QStringLiteral("{ ]"));
        QTest::keyClick(field, Qt::Key_Escape);
        // The dialog's widget reaches beyond the panel with the form, so a click near its top left
        // corner counts as a click beside it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
        // Checks both, since a finished dialog can exist a little longer before it is destroyed.
        QVERIFY2(dialog && !dialog->isFinished(), "the typed arguments were thrown away");
        QCOMPARE(field->toPlainText(), QStringLiteral("{ ]"));
        QCOMPARE(f.message(), TypedText::keptNotice());
        t->argumentsDialog()->cancelButton()->click();
        // The pointer turns null once the dialog is destroyed, so this waits for it to be really
        // gone and not just hidden.
        QTRY_VERIFY(!dialog);
        QCOMPARE(countRequests(server, "POST", "/api/computer/tools/echo/run"), 0);
    }

    void cancelledAndFailedRunsLeaveTheList()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        ToolsTab* t = f.tools();
        QSignalSpy ended(t, &ToolsTab::runEnded);
        QSignalSpy loaded(t, &ToolsTab::loaded);
        f.named(QStringLiteral("Run sum"))->click();
        QTRY_VERIFY(t->argumentsDialog());
        t->argumentsDialog()->cancelButton()->click();
        // runEnded also comes when the dialog is cancelled, so it tells that the attempt is over
        // and not that a tool ran.
        QVERIFY(ended.wait(10'000));
        QCOMPARE(countRequests(server, "POST", "/api/computer/tools/sum/run"), 0);

        server.failNext("POST", QStringLiteral("/api/computer/tools/sum/run"), 500,
                        QStringLiteral(R"({"detail":"Runner down"})"));
        f.named(QStringLiteral("Run sum"))->click();
        QTRY_VERIFY(t->argumentsDialog());
        qobject_cast<QPlainTextEdit*>(t->argumentsDialog()->field(QStringLiteral("args")))
            ->setPlainText(QStringLiteral("{\"a\": 1, \"b\": 2}"));
        t->argumentsDialog()->actionButton()->click();
        QVERIFY(ended.wait(10'000));
        QCOMPARE(f.message(), QStringLiteral("HTTP 500: Runner down"));
        // A failed request has no output to show, so only the message appears. Neither this
        // attempt nor the cancelled one reloads the list.
        QVERIFY(!f.textView());
        QCOMPARE(loaded.count(), 0);
    }

    void deletesAtOnce()
    {
        ComputerFixture f(server);
        f.open(ComputerScreen::Tools);
        QVERIFY(f.toolsLoaded());
        QSignalSpy loaded(f.tools(), &ToolsTab::loaded);
        // No question is asked first: the click alone leads to the deletion and the reload, which
        // leaves one of the two tools.
        f.named(QStringLiteral("Delete echo"))->click();
        QVERIFY(loaded.wait(10'000));
        QCOMPARE(f.tools()->list()->rowCount(), 1);
        // Polled because the old row's widgets may outlast the reload for a moment. named() looks
        // at visible widgets only, so a hidden one no longer counts.
        QTRY_VERIFY(!f.named(QStringLiteral("Delete echo")));
    }

private:
    DevServer server;
};

// A new test class needs its own line here. The .moc include has to stay below the classes, whose
// Q_OBJECT declarations it completes.
LUMAQ_TEST(TerminalTabTest)
LUMAQ_TEST(FilesTabTest)
LUMAQ_TEST(ToolsTabTest)
#include "tst_computer_page.moc"
