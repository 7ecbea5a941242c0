/*
 * Exercises the message composer at three levels: plain text rules that need no window, the widget
 * working with a real state and a development server, and keyboard walking and layout under the
 * application's theme. In the two widget classes init() builds state first and window second, and
 * cleanup() takes them down the other way round, because the composer holds a reference to the
 * state. A test acts through keys, clicks or the state's own operations, then waits on the event
 * loop and checks the text, the state, the widgets or the requests the server counted. Scripted
 * runs, delays and failures must be given to the server before the action that meets them.
 */
#include "app_look.h"
#include "file_capture.h"
#include "line_pitch.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/json_read.h"
#include "models/chat_message.h"
#include "modules/dictation/sphinx_model.h"
#include "services/device_modules.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/spinner.h"
#include "widgets/composer/attachment_chip.h"
#include "widgets/composer/composer.h"
#include "widgets/composer/queue_strip.h"
#include "widgets/composer/slash_menu.h"
#include "widgets/composer/slash_text.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Only a null insert falls back to the command itself; an empty string stays an empty insert text.
SlashCommand cmd(const char* command, const char* label, const char* insert = nullptr)
{
    SlashCommand c;
    c.command = QString::fromUtf8(command);
    c.label = QString::fromUtf8(label);
    c.insertText = QString::fromUtf8(insert ? insert : command);
    return c;
}

// Reduces a list to its command names, so one QCOMPARE checks which commands are there, how many
// and in what order.
QStringList commandsOf(const std::vector<SlashCommand>& list)
{
    QStringList out;
    for (const auto& c : list)
        out << c.command;
    return out;
}

// Tells what region of a widget each of its paints covers.
class PaintWatch : public QObject {
public:
    // Watches for as long as this object lives: Qt drops an event filter when the filter object is
    // destroyed. Whatever the callback captures by reference must therefore outlive the watch.
    PaintWatch(QWidget* widget, std::function<void(const QRegion&)> seen) : m_seen(std::move(seen))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The cast holds only for paint events, so the type check has to come first.
        if (event->type() == QEvent::Paint)
            m_seen(static_cast<QPaintEvent*>(event)->region());
        // False lets the event travel on to the widget; true would swallow the paint and leave the
        // widget undrawn.
        return false;
    }

private:
    std::function<void(const QRegion&)> m_seen;
};

// Waits (on the event loop, without sleeping) until the condition holds.
template <typename F>
bool until(F condition, int ms = 10000)
{
    // The condition runs again and again between rounds of event handling, so it may do work
    // itself, as the background poll further down does. At the time limit the result is false,
    // which is why callers wrap the call in QVERIFY.
    return QTest::qWaitFor(condition, ms);
}

}  // namespace

// The slash menu's text rules.
class SlashTextTest : public QObject {
    Q_OBJECT
private slots:
    // A query runs from a slash to the caret, not to the end of the word. The slash must open the
    // text or follow white space, and a caret outside the text gives no query instead of being
    // moved to the nearest end.
    void queryAtCaret_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("query");  // null: none
        QTest::newRow("after a space") << "hello /rem" << 10 << "/rem";
        QTest::newRow("at the start") << "/rem" << 4 << "/rem";
        QTest::newRow("inside a word") << "a/rem" << 5 << QString();
        QTest::newRow("two slashes") << "/rem/x" << 6 << QString();
        QTest::newRow("slash alone") << "/" << 1 << "/";
        // The caret stands after four characters, so the query is "/rem" although the word goes on
        // to "/remind".
        QTest::newRow("caret inside") << "/remind me" << 4 << "/rem";
        // The caret counts QString units: the u-umlaut is one, which puts the end of the text at
        // 7. Counting UTF-8 bytes would put it at 8.
        QTest::newRow("after non-ASCII") << QString::fromUtf8("\u00fcber /x") << 7 << "/x";
        QTest::newRow("caret past the end") << "/rem" << 5 << QString();
        QTest::newRow("negative caret") << "/rem" << -1 << QString();
        // A line break before the slash serves as well as a space: two letters, the break and
        // "/sum" make 7.
        QTest::newRow("after a line break") << "hi\n/sum" << 7 << "/sum";
        // Here the caret is past the break, on the next line, so the query before it no longer
        // counts.
        QTest::newRow("line break after the query") << "hi /rem\n" << 8 << QString();
        // clang-format on
    }
    void queryAtCaret()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, query);
        const auto got = slashQueryAt(text, caret);
        // A null expectation means that no query may be found. This check comes before the value
        // is read, because a mismatch ends the test here and an empty optional must not be
        // dereferenced.
        QCOMPARE(got.has_value(), !query.isNull());
        if (got)
            QCOMPARE(*got, query);
    }

    void filtering()
    {
        // "/summarize" has no "re" in its name, only in its label ("thread", "recap"). Its place
        // in the "/RE" result shows that labels are searched too, without the slash and without
        // regard to case, and that such a hit ranks after the prefix matches even though it stands
        // first in this list.
        const std::vector<SlashCommand> all = {cmd("/summarize", "Summarize the thread, recap"),
                                               cmd("/remind", "Set a reminder"), cmd("/report", "Weekly report"),
                                               cmd("/help", "Help")};
        // A slash alone filters nothing out and keeps the given order.
        QCOMPARE(commandsOf(filterCommands(all, QStringLiteral("/"))), commandsOf(all));
        // Prefix matches first, then the rest that contain the query, each in the given order.
        QCOMPARE(commandsOf(filterCommands(all, QStringLiteral("/RE"))),
                 (QStringList{"/remind", "/report", "/summarize"}));
        QCOMPARE(commandsOf(filterCommands(all, QStringLiteral("/zz"))), QStringList());
    }

    // The stretch from the slash to the caret is replaced, and the new caret stands after the
    // inserted text and its space. In the first row "hi " is 3, "/remind" 7 and the space 1, which
    // makes 11.
    void insertion_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::newRow("end") << "hi /rem" << 7 << "/remind" << "hi /remind " << 11;
        // The space before "tomorrow" was already there and is not merged with the added one,
        // hence two in a row; the caret stands between them.
        QTest::newRow("middle keeps both spaces") << "hi /rem tomorrow" << 7 << "/remind" << "hi /remind  tomorrow" << 11;
        // The insert text ends in a space, so no second one is added: nine letters, the colon and
        // the space give 11.
        QTest::newRow("insert already spaced") << "/s" << 2 << "Summarize: " << "Summarize: " << 11;
        // Even an empty insert replaces the query and leaves the one space.
        QTest::newRow("empty insert") << "/s" << 2 << "" << " " << 1;
        // Without a query at the caret, text and caret come back unchanged.
        QTest::newRow("no query") << "abc" << 3 << "/x" << "abc" << 3;
        // clang-format on
    }
    void insertion()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, insert);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        const auto r = insertCommand(text, caret, insert);
        QCOMPARE(r.text, expected);
        QCOMPARE(r.caret, expectedCaret);
    }

    // The type follows from what comes after the last dot, with case ignored: "a.b.xlsx" is a
    // spreadsheet. A name without a dot or with an unlisted ending gives no type here; the
    // attachment test below shows that such a file is still accepted, under a general type.
    void mimeTypes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");  // null: none
        QTest::newRow("upper case") << "REPORT.PDF" << "application/pdf";
        QTest::newRow("spreadsheet") << "a.b.xlsx" << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        QTest::newRow("no dot") << "notes" << QString();
        QTest::newRow("unknown") << "photo.HEIC" << QString();
        QTest::newRow("markdown") << "readme.md" << "text/markdown";
        // clang-format on
    }
    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        const auto got = Composer::mimeTypeFor(name);
        QCOMPARE(got.has_value(), !mime.isNull());
        if (got)
            QCOMPARE(*got, mime);
    }

    void dictationLanguages()
    {
        // "auto" and a code that is not known, such as "xx" below, both end at en-IN, so dictation
        // has a language to work with in either case.
        QCOMPARE(Composer::dictationLanguage(QStringLiteral("auto")), QStringLiteral("en-IN"));
        QCOMPARE(Composer::dictationLanguage(QStringLiteral("hinglish")), QStringLiteral("hi-IN"));
        QCOMPARE(Composer::dictationLanguage(QStringLiteral("de")), QStringLiteral("de-DE"));
        QCOMPARE(Composer::dictationLanguage(QStringLiteral("xx")), QStringLiteral("en-IN"));
        // The one place dictation and read-aloud part ways.
        QCOMPARE(Composer::dictationLanguage(QStringLiteral("ur")), QStringLiteral("ur-IN"));
    }
};

// The composer on a real AppState over the development back end.
class ComposerTest : public QObject {
    Q_OBJECT
private slots:
    // The server is started once for the whole class; init() resets it before each test instead of
    // starting another.
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        // The order matters: the fixture needs the running server, signing in needs the fixture,
        // and the composer below takes the fixture's state by reference.
        f = std::make_unique<StateFixture>(server);
        f->signIn(server);
        window = std::make_unique<QMainWindow>();
        window->resize(900, 700);
        // The window owns the composer through Qt's parent link, so the raw pointer is good only
        // until the window is reset.
        composer = new Composer(*f->state, window.get());
        window->setCentralWidget(composer);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        composer->editor()->setFocus();
    }
    void cleanup()
    {
        // The window goes first, since deleting it deletes the composer, which still refers to the
        // state inside the fixture. Tests that have already reset the window are fine: resetting
        // an empty unique_ptr does nothing.
        window.reset();
        f.reset();
    }

    void enterSendsShiftEnterBreaksTheLine()
    {
        type(QStringLiteral("first line"));
        QTest::keyClick(composer->editor(), Qt::Key_Return, Qt::ShiftModifier);
        type(QStringLiteral("second"));
        QCOMPARE(composer->text(), QStringLiteral("first line\nsecond"));
        QSignalSpy messages(f->state.get(), &AppState::messagesChanged);
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        // The field is emptied during the key press itself, while the message and its reply arrive
        // later through the event loop and have to be waited for.
        QCOMPARE(composer->text(), QString());
        QVERIFY(until([&] { return !f->state->messages.empty(); }));
        QVERIFY(until([&] { return !f->state->streaming(); }));
    }

    void disabledSendLeavesEnterToTheField()
    {
        // In Boost.JSON a braced list whose items are all pairs that begin with a string becomes
        // an object, so these braces nest keyboard, shortcuts and send. The save is awaited
        // because the key press below must already meet the new setting.
        QVERIFY(awaitTask(f->state->savePrefs(
            boost::json::object{{"keyboard", {{"shortcuts", {{"send", {{"enabled", false}, {"keys", "Enter"}}}}}}}})));
        type(QStringLiteral("a"));
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        // With the shortcut disabled, Enter is an ordinary key for the text field, which adds a
        // line break and sends nothing.
        QCOMPARE(composer->text(), QStringLiteral("a\n"));
        // The button still sends.
        QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
        QCOMPARE(composer->text(), QString());
        QVERIFY(until([&] { return !f->state->messages.empty(); }));
    }

    void enterBeatsAFrameShortcut()
    {
        int fired = 0;
        // Qt offers a key to window shortcuts before the focused widget gets it as a key press,
        // unless that widget first claims it by accepting the ShortcutOverride event. A frame
        // shortcut on the same key would otherwise fire and the message would stay unsent.
        auto* frame = new QShortcut(QKeySequence(Qt::Key_Return), window.get());
        frame->setContext(Qt::WindowShortcut);
        connect(frame, &QShortcut::activated, this, [&] { ++fired; });
        type(QStringLiteral("hello"));
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        QCOMPARE(fired, 0);
        QCOMPARE(composer->text(), QString());
        QVERIFY(until([&] { return !f->state->streaming(); }));
    }

    void liveReplyQueuesStopsAndResumes()
    {
        // The script must be in place before the message goes out. Its gate keeps the reply live
        // for as long as the checks below need it.
        server.nextEvents(heldRun());
        type(QStringLiteral("first"));
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        QVERIFY(until([&] { return f->state->streaming(); }));
        // Stop needs the run's id, which its first event brings.
        QVERIFY(until([&] {
            auto m = f->state->liveReply();
            return m && m->runId.has_value();
        }));
        // One button serves both purposes: it reads "Stop" while a reply is live and "Send" again
        // once the reply has ended.
        QCOMPARE(composer->sendButton()->toolTip(), QStringLiteral("Stop"));
        // Enter does nothing while a reply is live: the text stays.
        type(QStringLiteral("second"));
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        QCOMPARE(composer->text(), QStringLiteral("second"));
        // The send operation queues it; the strip shows it.
        awaitTask(f->state->send(QStringLiteral("queued one")));
        QVERIFY(composer->queueStrip()->isVisible());
        QCOMPARE(composer->queueStrip()->headerText(), QStringLiteral("Queued \u00b7 sends when this reply finishes"));
        // Stop: the run ends on the back end, the queue pauses with its text kept.
        QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
        // Nothing releases the gate in this test, so the run can end only through the stop.
        QVERIFY(until([&] { return !f->state->streaming(); }));
        QVERIFY(until([&] { return f->state->queuePaused; }));
        QCOMPARE(composer->queueStrip()->headerText(), QStringLiteral("Queue paused \u00b7 1 waiting"));
        QCOMPARE(composer->sendButton()->toolTip(), QStringLiteral("Send"));
        // The draft typed during the reply is separate from the queue and outlives the stop.
        QCOMPARE(composer->text(), QStringLiteral("second"));
        // "Send queued" resumes it.
        auto* resume = composer->queueStrip()->findChild<QPushButton*>();
        QVERIFY(resume && resume->isVisible());
        QCOMPARE(int(buttonTone(resume)), int(ButtonTone::Text));  // a text button in the accent colour
        QTest::mouseClick(resume, Qt::LeftButton);
        // Both halves are needed: the queue empties when its text goes out, and the reply to that
        // text must then finish as well.
        QVERIFY(until([&] { return f->state->queue.isEmpty() && !f->state->streaming(); }));
        QVERIFY(!composer->queueStrip()->isVisible());
    }

    void stopBeforeTheRunIsNamed()
    {
        // Stop right after sending, before the run's first event: the run still stops.
        server.nextEvents(heldRun());
        type(QStringLiteral("stop me"));
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        QVERIFY(until([&] { return f->state->streaming(); }));
        QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
        QVERIFY(until([&] { return !f->state->streaming(); }));
        // The address is put together only now, after the run has ended and its id is known. If
        // the id were still missing, the path would hold an empty id and the count below would not
        // match.
        const QByteArray cancel = "/api/threads/" + f->state->currentThread->id.toUtf8() + "/runs/" +
                                  f->state->messages.back()->runId.value_or(QString()).toUtf8() + "/cancel";
        // Exactly one: the early stop is neither lost while the id is unknown nor sent a second
        // time once it arrives.
        QCOMPARE(countRequests(server, "POST", cancel.constData()), 1);
    }

    void backgroundSend()
    {
        auto* host = FloatingMessageHost::of(composer);
        // An empty field: nothing happens, no message.
        QTest::keyClick(composer->editor(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(host->shownText(), QString());
        type(QStringLiteral("research flights"));
        QTest::keyClick(composer->editor(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(composer->text(), QString());
        // The field and the message change within the key press, before the server has answered;
        // the request itself is waited for at the end.
        QCOMPARE(host->shownText(),
                 QStringLiteral("Working in the background; the answer lands here and in notifications."));
        QCOMPARE(host->shownWidth(), 420);
        QVERIFY(until([&] { return countRequests(server, "POST", "/api/threads") >= 1; }));
    }

    // The hint counts the runs followed in the background, and the field shows the new count as
    // a run moves there and as it ends, not only once something else redraws it.
    void theHintShowsTheBackgroundCountAsItChanges()
    {
        // A QPlainTextEdit draws its text and its placeholder on its viewport, so paint events
        // have to be watched there and not on the editor.
        QWidget* area = composer->editor()->viewport();
        // Repaints that cover the middle of the field, where the hint stands. The keyboard is
        // elsewhere: no caret blinks in the field.
        int hintPaints = 0;
        const QPoint inHint(area->width() / 2, area->height() / 2);
        // Declared after the counter it captures, so it is destroyed first. contains() adds 1 for
        // a paint that covers the middle point and 0 for a paint elsewhere.
        PaintWatch watch(area, [&](const QRegion& region) { hintPaints += region.contains(inHint); });
        window->setFocus();
        // Handles the focus change and paints already waiting, so that the count set to zero on
        // the next line is not raised by them.
        QCoreApplication::processEvents();
        hintPaints = 0;
        // The "background" event moves the run out of the foreground, and the gate after it holds
        // the count at 1 until the test releases it by the same name.
        server.nextEvents(
            boost::json::array{boost::json::object{{"event", "ack"}, {"data", {{"text", "On it"}}}},
                               boost::json::object{{"event", "background"}, {"data", {{"reason", "Compiling"}}}},
                               boost::json::object{{"hold", "composer-background"}},
                               boost::json::object{{"event", "token"}, {"data", {{"text", "Done"}}}}});
        awaitTask(f->state->send(QStringLiteral("a long report")));
        QVERIFY(until([&] { return f->state->backgroundCount() == 1; }));
        QCOMPARE(composer->hintText(), QStringLiteral("Ask anything \u2014 1 task running in the background"));
        // The placeholder has to match the computed hint, and the wait below proves that the field
        // was also redrawn, which equal text alone would not show.
        QCOMPARE(composer->editor()->placeholderText(), composer->hintText());
        QVERIFY(until([&] { return hintPaints > 0; }));

        server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", "composer-background"}});
        // Zeroed before the polling starts, so that repaints from the first change cannot stand in
        // for the one expected when the count drops.
        hintPaints = 0;
        // The state's poll, run by hand until it finds the run ended.
        QVERIFY(until([&] {
            // Polls only while a run is still counted, and awaits each poll so that two never
            // overlap.
            if (f->state->backgroundCount() > 0)
                awaitTask(f->state->pollBackground());
            return f->state->backgroundCount() == 0;
        }));
        QCOMPARE(composer->editor()->placeholderText(), QStringLiteral("Ask anything, / for commands"));
        QVERIFY(until([&] { return hintPaints > 0; }));
    }

    void attachHonoursTheLimitAndTheTypes()
    {
        QTemporaryDir dir;
        // resize() gives the file its length without writing that many bytes. A failure returns an
        // empty name, which the check after the three calls catches.
        auto write = [&](const QString& name, qint64 size) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
                return QString();
            return file.fileName();
        };
        // The limit itself is still allowed and one byte more is refused, so these two files stand
        // on either side of the boundary.
        const QString exact = write(QStringLiteral("exact.PDF"), Composer::kMaxFileBytes);
        const QString over = write(QStringLiteral("over.csv"), Composer::kMaxFileBytes + 1);
        const QString plain = write(QStringLiteral("notes"), 10);
        QVERIFY(!exact.isEmpty() && !over.isEmpty() && !plain.isEmpty());
        f->fileDialogs->openAnswer = {exact, over, plain};
        // Sends a file of the full permitted size, hence a longer time limit than elsewhere.
        awaitTask(composer->pickFiles(), 60000);
        QCOMPARE(FloatingMessageHost::of(composer)->shownText(), QStringLiteral("over.csv is larger than 20 MB."));
        // The refused file does not hold up the one after it: "exact.PDF" is at index 0 and
        // "notes" at index 1.
        QCOMPARE(int(f->state->pendingAttachments.size()), 2);
        // This reference points into the pending list and must not be used after the removal at
        // the end of the test.
        const auto& first = f->state->pendingAttachments.at(0);
        QCOMPARE(JsonRead::text(first, "mime", {}), QStringLiteral("application/pdf"));
        // The fallback of -1 makes a missing size fail the comparison instead of passing as a real
        // value.
        QCOMPARE(JsonRead::whole(first, "size", -1), Composer::kMaxFileBytes);
        QCOMPARE(JsonRead::text(f->state->pendingAttachments.at(1), "mime", {}),
                 QStringLiteral("application/octet-stream"));
        // One chip per pending file, each removable.
        const auto chips = composer->attachmentRow()->findChildren<AttachmentChip*>();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0)->nameText(), QStringLiteral("exact.PDF"));
        QCOMPARE(chips.at(0)->sizeText(), QStringLiteral("20.0 MB"));
        auto* remove = chips.at(1)->findChild<QToolButton*>();
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(int(f->state->pendingAttachments.size()), 1);
    }

    // While a file is on its way the row shows "Uploading…" with a progress ring that turns (a
    // ring that stood still would look like a stalled upload).
    void uploadingShowsATurningRing()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("slow.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The thread must exist first, because the delayed address contains its id.
        awaitTask(f->state->ensureThread());
        // The two seconds hold the upload open long enough to find the ring and see it move.
        server.delayNext(QStringLiteral("POST"),
                         QStringLiteral("/api/threads/") + f->state->currentThread->id + QStringLiteral("/files"),
                         2'000);
        f->fileDialogs->openAnswer = {file.fileName()};
        // Picking runs on without being awaited, which leaves the test free to look at the row in
        // the meantime. The task is kept and awaited at the end, while the file and its folder
        // still exist.
        auto picking = composer->pickFiles();
        QTRY_VERIFY(f->state->uploading);
        AttachmentChip* uploading = nullptr;
        // QTRY_VERIFY evaluates its expression anew on each try, so the chips are looked up again
        // every time and the pointer is set to the one found in the successful round.
        QTRY_VERIFY((uploading = [&]() -> AttachmentChip* {
            for (auto* chip : composer->attachmentRow()->findChildren<AttachmentChip*>())
                if (chip->nameText() == QStringLiteral("Uploading\u2026") && chip->isVisible())
                    return chip;
            return nullptr;
        }()));
        auto* ring = uploading->findChild<Spinner*>();
        QVERIFY(ring && ring->isVisible());
        QVERIFY(ring->spinning());
        const qreal before = ring->angle();
        // A ring may report that it is spinning and still stand still, so the angle itself has to
        // change.
        QTRY_VERIFY(ring->angle() != before);
        awaitTask(std::move(picking));
        QVERIFY(!f->state->uploading);
        QCOMPARE(int(f->state->pendingAttachments.size()), 1);
    }

    void failedUploadDoesNotDropTheOthers()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (const char* name : {"a.txt", "b.txt"}) {
            // Each file is closed at the end of its pass through the loop, so its byte is written
            // out before the upload reads it.
            QFile file(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            paths << file.fileName();
        }
        awaitTask(f->state->ensureThread());
        const QString thread = f->state->currentThread->id;
        // The failure meets the first upload, "a.txt". "b.txt" then goes through, and the server's
        // "detail" text becomes the banner.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads/") + thread + QStringLiteral("/files"),
                        415, QStringLiteral(R"({"detail":"Unsupported file"})"));
        f->fileDialogs->openAnswer = paths;
        awaitTask(composer->pickFiles());
        QCOMPARE(f->state->banner.value_or(QString()), QStringLiteral("Unsupported file"));
        QCOMPARE(int(f->state->pendingAttachments.size()), 1);
        QCOMPARE(JsonRead::text(f->state->pendingAttachments.at(0), "name", {}), QStringLiteral("b.txt"));
    }

    void slashMenuFiltersMovesAndInserts()
    {
        type(QStringLiteral("please /"));
        // Waits because the command list has to be fetched first. Later openings are checked at
        // once, and the count at the end confirms that the list was requested only once.
        QVERIFY(until([&] { return composer->slashOpen(); }));
        const int all = int(composer->slashMenu()->hits().size());
        // With a single row, wrapping from the first to the last would look the same as not
        // moving.
        QVERIFY(all >= 2);
        // Arrow up on the first row wraps to the last; Escape closes; another letter reopens.
        QTest::keyClick(composer->editor(), Qt::Key_Up);
        QCOMPARE(composer->slashMenu()->highlighted(), all - 1);
        QTest::keyClick(composer->editor(), Qt::Key_Escape);
        QVERIFY(!composer->slashOpen());
        const SlashCommand first = f->state->commands->front();
        // Skips the slash and takes the first letter, so "/remind" would give "r" and the field
        // would read "please /r".
        const QString letter = first.command.mid(1, 1);
        type(letter);
        QVERIFY(composer->slashOpen());
        // The first command matches by prefix, and prefix matches keep their given order, so it
        // must still lead the list.
        QCOMPARE(composer->slashMenu()->hits().front().command, first.command);
        // Enter picks the highlighted command: the query becomes its text and a space.
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        QCOMPARE(composer->text(), QStringLiteral("please ") + first.insertText +
                                       (first.insertText.endsWith(u' ') ? QString() : QStringLiteral(" ")));
        QVERIFY(!composer->slashOpen());
        // While the menu has a match, Enter only picks it; nothing may have been sent.
        QVERIFY(f->state->messages.empty());
        // Nothing matches: the menu says so and Enter sends the text.
        composer->setText(QStringLiteral("/zzzz"));
        QVERIFY(composer->slashOpen());
        QVERIFY(composer->slashMenu()->hits().empty());
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        QVERIFY(until([&] { return !f->state->messages.empty(); }));
        QCOMPARE(countRequests(server, "GET", "/api/commands"), 1);
    }

    void dictationAppendsWhatItHears()
    {
        if (const char* missing = dictationMissing())
            QSKIP(missing);
        QTemporaryDir dir;
        // The test owns the recogniser and the composer only borrows it. That is why the window,
        // and the composer with it, is reset at the end of the test, before this pointer goes out
        // of scope; otherwise the composer would outlive what it points to.
        const std::unique_ptr<SpeechRecognizer> recognizer = composerHearing(dir, "hello world this is a test");
        QVERIFY(recognizer);
        composer->setText(QStringLiteral("Hello"));
        composer->toggleMic();
        QVERIFY(composer->listening());
        QCOMPARE(composer->hintText(), QStringLiteral("Listening\u2026 speak now"));
        QCOMPARE(composer->micButton()->toolTip(), QStringLiteral("Stop dictation"));
        // Partial results replace each other after the text that was there; the final one stays,
        // and the microphone shows that the recogniser stopped by itself.
        QVERIFY(until([&] { return !composer->listening(); }, 60000));
        QVERIFY2(composer->text().startsWith(QStringLiteral("Hello ")), qPrintable(composer->text()));
        // "Hello " is 6 characters long, so anything beyond that is heard text. The words
        // themselves are not compared.
        QVERIFY(composer->text().size() > 6);
        QCOMPARE(composer->micButton()->toolTip(), QStringLiteral("Dictate"));
        window.reset();
    }

    // Text typed while a listening's words are still coming is the person's: the listening ends
    // and its later words (the final ones included) never write over the field again.
    void typingWhileListeningKeepsWhatWasTyped()
    {
        if (const char* missing = dictationMissing())
            QSKIP(missing);
        QTemporaryDir dir;
        const std::unique_ptr<SpeechRecognizer> recognizer =
            composerHearing(dir, "hello world this is a test of the words that keep on coming");
        QVERIFY(recognizer);
        composer->setText(QStringLiteral("Note:"));
        composer->toggleMic();
        QVERIFY(until([&] { return composer->text() != QStringLiteral("Note:"); }, 60000));
        QVERIFY2(composer->listening(), "the first words were already the last: nothing to type over");
        type(QStringLiteral(" mine"));
        // Holds the words heard so far together with the typed ones; from here on the field must
        // not change.
        const QString typed = composer->text();
        QVERIFY(typed.endsWith(QStringLiteral(" mine")));
        // The recogniser winds down and delivers what it still had: none of it reaches the field.
        QVERIFY(until([&] { return !recognizer->isListening(); }, 60000));
        // Delivers results still in the event queue, so that a late one would show in the
        // comparison below.
        QCoreApplication::processEvents();
        QCOMPARE(composer->text(), typed);
        QVERIFY(!composer->listening());
        QCOMPARE(composer->micButton()->toolTip(), QStringLiteral("Dictate"));
        window.reset();
    }

    void dictationOffInSettings()
    {
        // The preference must be saved before the microphone is pressed; then no listening starts
        // and a message tells where to turn it on.
        QVERIFY(awaitTask(f->state->savePrefs(boost::json::object{{"general", {{"dictation", false}}}})));
        composer->toggleMic();
        QVERIFY(!composer->listening());
        QCOMPARE(FloatingMessageHost::of(composer)->shownText(),
                 QStringLiteral("Dictation is turned off in Settings \u2192 General."));
    }

private:
    // Sends one key event per character, so shortcuts and the slash menu react as they do to a
    // person. setText() goes past the keyboard.
    void type(const QString& text) { QTest::keyClicks(composer->editor(), text); }

    // Why dictation cannot be tried on this machine, or null.
    static const char* dictationMissing()
    {
        if (!SphinxModel::installed().present())
            return "the pocketsphinx en-US model is not installed";
        // Looks along the PATH; both tools must be found, or the dictation tests are skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
            return "needs espeak-ng and sox";
        return nullptr;
    }

    // A composer in a window of its own whose microphone hears `words` spoken; the recogniser it
    // listens with (none when the clip could not be made).
    std::unique_ptr<SpeechRecognizer> composerHearing(QTemporaryDir& dir, const char* words)
    {
        const QString clip = FileCapture::speak(dir, QString::fromLatin1(words));
        if (clip.isEmpty())
            return nullptr;
        auto capture = std::make_unique<FileCapture>();
        capture->setPath(clip);
        // The capture is handed over to the recogniser here, while the recogniser stays with this
        // function and then with the caller.
        std::unique_ptr<SpeechRecognizer> recognizer(DeviceModules::recognizer(std::move(capture)));
        // Removes the composer made by init() before another is built on the same state, so two
        // never exist side by side.
        window.reset();
        window = std::make_unique<QMainWindow>();
        composer = new Composer(*f->state, window.get(), recognizer.get());
        window->setCentralWidget(composer);
        window->show();
        return recognizer;
    }

    // A run that streams one token, then waits at a gate until released or cancelled.
    static boost::json::array heldRun()
    {
        // No test here opens this gate, so " done" never arrives and runs with this script end by
        // being stopped.
        return boost::json::array{boost::json::object{{"event", "token"}, {"data", {{"text", "Working"}}}},
                                  boost::json::object{{"hold", "composer-test"}},
                                  boost::json::object{{"event", "token"}, {"data", {{"text", " done"}}}}};
    }

    // Members are destroyed in reverse order, so the server outlasts the fixture that talks to it,
    // and the fixture outlasts the window.
    DevServer server;
    std::unique_ptr<StateFixture> f;
    std::unique_ptr<QMainWindow> window;
    Composer* composer = nullptr;
};

// The composer under the application's style as the client runs it: its first line stands level
// with its buttons; with the keyboard alone, Tab walks its controls in the order they stand (and
// leaves the field, which keeps what was typed), and still picks a command while the slash menu
// is open.
class ComposerKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // With no transition time, colours and sizes reach their final values at once instead of
        // being caught halfway by a painted check.
        theme.setTransitionMs(0);
        theme.apply(*qApp);
    }
    void init()
    {
        server.reset();
        f = std::make_unique<StateFixture>(server);
        f->signIn(server);
        window = std::make_unique<QMainWindow>();
        window->resize(900, 700);
        composer = new Composer(*f->state, window.get());
        window->setCentralWidget(composer);
        window->show();
        // Waits for an active window, not merely a visible one, because
        // QApplication::focusWidget() is null while no window of the application is active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        composer->editor()->setFocus();
    }
    void cleanup()
    {
        window.reset();
        f.reset();
    }

    void tabWalksItsControlsInOrder()
    {
        QVERIFY(composer->micButton()->isVisible());
        QTest::keyClicks(composer->editor(), QStringLiteral("hello"));
        QTest::keyClick(composer->editor(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), composer->micButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), composer->sendButton());
        // Tab moved the focus and left no tab character in the text.
        QCOMPARE(composer->text(), QStringLiteral("hello"));
        // Three steps back from the send button: the microphone, the field, then the attach
        // button.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), composer->attachButton());
        // Its menu opens from the keyboard.
        QTest::keyClick(composer->attachButton(), Qt::Key_Return);
        auto* menu = composer->attachButton()->findChild<QMenu*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // An open popup menu grabs keyboard and mouse, so leaving it open would take input from
        // the tests that follow.
        menu->close();
    }

    // The field is one line high at first, hint or typed line alike, and that line stands level
    // with the buttons beside it (the row keeps its children at the bottom, so the buttons stay by
    // the last line as the field grows).
    void theFirstLineStandsLevelWithTheButtons_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("hint") << QString();
        QTest::newRow("one typed line") << QStringLiteral("Tell me about my week");
    }
    void theFirstLineStandsLevelWithTheButtons()
    {
        QFETCH(QString, typed);
        QPlainTextEdit* field = composer->editor();
        composer->setText(typed);
        QCoreApplication::processEvents();
        // The height of one line is the margin above and below plus the line spacing. With a
        // margin of 4 and a spacing of 17, that is 25; the check allows 29, while two lines would
        // need 42.
        const int oneLine = field->document()->documentMargin() * 2 + QFontMetrics(field->font()).lineSpacing();
        QVERIFY2(field->height() <= oneLine + 4, qPrintable(QString::number(field->height())));
        const auto middle = [](QWidget* w) {
            // Measures what is actually drawn, not the widget's box: with y at 10 and ink from row
            // 6 to row 17, the middle is 21.5. y() is relative to the parent, so two results
            // compare only between widgets that share one. A widget without ink gets a value far
            // off from any real row.
            const auto [first, last] = inkRows(paintedAlone(w));
            return first < 0 ? -1000.0 : w->y() + (first + last) / 2.0;
        };
        const qreal line = middle(field);
        const qreal button = middle(composer->sendButton());
        QVERIFY2(std::abs(line - button) <= 3, qPrintable(QStringLiteral("line %1, button %2").arg(line).arg(button)));
    }

    void tabPicksInTheOpenSlashMenu()
    {
        QTest::keyClicks(composer->editor(), QStringLiteral("/"));
        QVERIFY(QTest::qWaitFor([&] { return composer->slashOpen(); }, 10000));
        // Copied before the key press, since picking a command closes the menu and its hits may
        // change.
        const SlashCommand first = composer->slashMenu()->hits().front();
        QTest::keyClick(composer->editor(), Qt::Key_Tab);
        // With the menu open, Tab picks the highlighted command, and the focus stays in the field
        // instead of moving to the microphone.
        QCOMPARE(QApplication::focusWidget(), composer->editor());
        QCOMPARE(composer->text(),
                 first.insertText + (first.insertText.endsWith(u' ') ? QString() : QStringLiteral(" ")));
        QVERIFY(f->state->messages.empty());
    }

private:
    // Declared first and so destroyed last, after the theme manager, whose apply() changes the
    // look of the whole application and not just of this window.
    TestLook::Restore look;
    ThemeManager theme;
    DevServer server;
    std::unique_ptr<StateFixture> f;
    std::unique_ptr<QMainWindow> window;
    Composer* composer = nullptr;
};

// The moc include that follows must stay below the classes, because the code generated for
// Q_OBJECT in a source file needs their full definitions.
LUMAQ_TEST(SlashTextTest)
LUMAQ_TEST(ComposerTest)
LUMAQ_TEST(ComposerKeysTest)

#include "tst_composer.moc"
