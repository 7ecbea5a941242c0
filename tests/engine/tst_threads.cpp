// Opening threads from their history (including a run still active), the thread operations,
// background runs and re-runs, against the development back end.

#include "engine_support.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace engine;

namespace {

// Sends one text into the open (or a new) chat and waits for its reply to end.
std::shared_ptr<ChatMessage> turn(Engine& f, const QString& text)
{
    // A send that fails gives null at once. Callers that ignore the result rely on their later
    // checks to notice.
    if (!awaitTask(f.state->send(text)))
        return nullptr;
    // The reply is pinned before waiting, so the wait stays on this message even if the list
    // changes meanwhile. A reply still unsettled after ten seconds also gives null.
    const auto reply = f.last();
    return QTest::qWaitFor([&] { return f.settled(reply); }, 10'000) ? reply : nullptr;
}

}  // namespace

// Each test builds its own engines against one shared server. The usual pattern is to queue the
// events of the next run with nextEvents, send, then check the state. A "hold" entry stops the
// scripted run at that point until release() names it, which lets a test look at a reply that is
// still live.
class ThreadsTest : public QObject {
    Q_OBJECT
private slots:
    // If the server does not start, Qt Test runs none of the tests below.
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test calls this before every test and every data row, so queued events, delays and canned
    // replies from one case must not reach the next.
    void init() { server.reset(); }

    // Two engines share the server: the writer creates the history and leaves a second run active,
    // then the reader opens the thread with nothing but the copied Thread value.
    void openingAThreadRebuildsItAndFollowsItsActiveRun()
    {
        Engine writer(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"First answer"}},
                                     {"event":"step","data":{"tool":"GMAIL_SEARCH","event":"tool_start","label":"Searching"}},
                                     {"event":"step","data":{"tool":"GMAIL_SEARCH","event":"tool_end"}},
                                     {"event":"followups","data":{"questions":[{"label":"More","prompt":"Tell me more"}]}}])"));
        turn(writer, QStringLiteral("Question one"));
        const Thread thread = *writer.state->currentThread;
        // The hold between the two tokens keeps this run active while the reader opens the thread.
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Still "}},{"hold":"active"},
                                     {"event":"token","data":{"content":"going"}}])"));
        // Only the send is awaited here. Using turn() would wait for the end of a reply that
        // cannot end before the release.
        awaitTask(writer.state->send(QStringLiteral("Question two")));

        Engine reader(server);
        awaitTask(reader.state->openThread(thread));
        auto& m = reader.state->messages;
        // Two questions and two replies: the fourth entry is the reply of the run that is still
        // active.
        QCOMPARE(m.size(), size_t(4));
        QCOMPARE(m[0]->text, QStringLiteral("Question one"));
        QCOMPARE(m[1]->text, QStringLiteral("First answer"));
        QCOMPARE(m[1]->status.value_or(QString()), QStringLiteral("done"));
        // The tool_start and tool_end events of the same tool count as one step, not two.
        QCOMPARE(m[1]->steps.size(), size_t(1));
        // The script contains no category event, so this value does not come from the streamed
        // events.
        QCOMPARE(m[1]->category.value_or(QString()), QStringLiteral("inbox"));
        QCOMPARE(m[1]->followups.size(), size_t(1));
        QCOMPARE(m[2]->text, QStringLiteral("Question two"));
        const auto live = m[3];
        QVERIFY(live->streaming);
        QVERIFY(reader.state->streaming());
        // The reader joined after this token was scripted, so it must receive the earlier part of
        // the run too. The check has to come before the release, since afterwards the text may
        // already be complete.
        QTRY_COMPARE_WITH_TIMEOUT(live->text, QStringLiteral("Still "), 10'000);
        release(server, "active");
        QTRY_VERIFY_WITH_TIMEOUT(reader.settled(live), 10'000);
        QCOMPARE(live->text, QStringLiteral("Still going"));
        // The writer's own reply, followed at the same time, ended as well.
        QTRY_VERIFY_WITH_TIMEOUT(writer.settled(writer.last()), 10'000);
        QCOMPARE(writer.last()->text, QStringLiteral("Still going"));
    }

    void aHistoryThatArrivesAfterAnotherChatOpenedIsDropped()
    {
        Engine f(server);
        turn(f, QStringLiteral("About apples"));
        const Thread apples = *f.state->currentThread;
        awaitTask(f.state->newThread());
        turn(f, QStringLiteral("About pears"));
        const Thread pears = *f.state->currentThread;

        // Only the next history request for the apples thread is delayed, which makes its answer
        // arrive after the pears thread has been opened.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/threads/%1/history").arg(apples.id), 300);
        auto late = f.state->openThread(apples);
        awaitTask(f.state->openThread(pears));
        // The late task is awaited before the checks. Without this they could pass simply because
        // the apples history had not arrived yet.
        awaitTask(std::move(late));
        QCOMPARE(f.state->currentThread->id, pears.id);
        // One question and one answer. A merged history would give four messages, and a replaced
        // one would show the apples text below.
        QCOMPARE(f.state->messages.size(), size_t(2));
        QCOMPARE(f.state->messages[0]->text, QStringLiteral("About pears"));
    }

    void malformedHistoriesAreReportedNotShown_data()
    {
        // clang-format off
        QTest::addColumn<QString>("history");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("banner");
        // Of the four entries only the "hi" message survives: the first is a number, the third has
        // a string for tool_calls and the last has a number as its role. Hence one message plus
        // the banner.
        QTest::newRow("bad entries skipped")
            << R"({"messages":[1,{"role":"user","content":"hi"},{"role":"assistant","content":"x","tool_calls":"no"},{"role":7}]})"
            << 1 << "Some messages of this chat could not be read";
        QTest::newRow("messages not a list") << R"({"messages":"none"})" << 0
                                             << "This chat's history could not be read";
        // The list is empty, so the single expected message is the reply made for the active run.
        // The ".." would change the request path if it were inserted as a segment.
        QTest::newRow("a run id that is no path segment")
            << R"({"messages":[],"active_run_id":".."})" << 1 << "";
        // clang-format on
    }
    void malformedHistoriesAreReportedNotShown()
    {
        QFETCH(QString, history);
        QFETCH(int, messages);
        QFETCH(QString, banner);
        Engine f(server);
        awaitTask(f.state->ensureThread());
        const Thread t = *f.state->currentThread;
        // With status 200 this stands in for the next history answer: the request succeeds and
        // only its body is malformed.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads/%1/history").arg(t.id), 200, history);
        // Clears what ensureThread logged, so the path check below sees only requests made by
        // opening the thread.
        server.clearLog();
        awaitTask(f.state->openThread(t));
        QCOMPARE(int(f.state->messages.size()), messages);
        QCOMPARE(f.state->banner.value_or(QString()), banner);
        // Selects the run id row alone: the first row also has one message but sets a banner, and
        // the second has no messages.
        if (messages == 1 && banner.isEmpty()) {
            // The active run is refused before any request: the reply shows why and ends.
            QCOMPARE(f.last()->status.value_or(QString()), QStringLiteral("error"));
            QVERIFY(!f.state->streaming());
            for (const auto& e : server.requestLog())
                QVERIFY(!text(e, "path").contains(QStringLiteral("/runs/")));
        }
    }

    void renameShareExportAndDelete()
    {
        Engine f(server);
        turn(f, QStringLiteral("Trip: plan?"));
        Thread t = *f.state->currentThread;

        awaitTask(f.state->renameThread(t, QStringLiteral("Trip plan!")));
        QCOMPARE(f.state->currentThread->title.value_or(QString()), QStringLiteral("Trip plan!"));
        QCOMPARE(f.state->threads.front().title.value_or(QString()), QStringLiteral("Trip plan!"));
        // t is a copy that still carries the old title. It is refreshed because the export name
        // and heading checked below follow the title.
        t = *f.state->currentThread;

        const auto link = awaitTask(f.state->shareThread(t));
        QVERIFY(link && link->startsWith(server.baseUrl() + QStringLiteral("/s/")));

        const QString sharePath = QStringLiteral("/api/threads/%1/share").arg(t.id);
        // With an empty url the link is built from the token, which is percent-encoded: "tok 1"
        // becomes "tok%201".
        server.failNext(QStringLiteral("POST"), sharePath, 200, QStringLiteral(R"({"url":"","token":"tok 1"})"));
        QCOMPARE(awaitTask(f.state->shareThread(t)).value_or(QString()),
                 server.baseUrl() + QStringLiteral("/?share=tok%201"));
        // With neither url nor token there is no link to return, and the failure shows in the
        // banner.
        server.failNext(QStringLiteral("POST"), sharePath, 200, QStringLiteral("{}"));
        QVERIFY(!awaitTask(f.state->shareThread(t)));
        QVERIFY(!f.state->banner.value_or(QString()).isEmpty());

        // Cancelled: nothing written, nothing said.
        awaitTask(f.state->downloadChat(t));
        // "Trip plan!" becomes "Trip-plan-", then come a joining hyphen and the last six
        // characters of the id, which explains the double hyphen.
        QCOMPARE(f.fileDialogs->lastSuggestedName,
                 QStringLiteral("Trip-plan--") + t.id.right(6) + QStringLiteral(".md"));
        QVERIFY(f.notices.isEmpty());
        QTemporaryDir dir;
        // From here the dialog answers with a real path, so the same call now writes the file and
        // gives a notice.
        f.fileDialogs->answer = dir.filePath(QStringLiteral("chat.md"));
        awaitTask(f.state->downloadChat(t));
        QCOMPARE(f.notices, QStringList{"Chat downloaded as Markdown"});
        QFile saved(*f.fileDialogs->answer);
        QVERIFY2(saved.open(QIODevice::ReadOnly),
                 qPrintable(*f.fileDialogs->answer + QDir(dir.path()).entryList().join(",")));
        QVERIFY(saved.readAll().startsWith("# Trip plan!"));

        // The deleted thread is the open one, so the current thread and its messages must go along
        // with the list entry.
        awaitTask(f.state->deleteThread(t));
        QVERIFY(!f.state->currentThread);
        QVERIFY(f.state->messages.empty());
        QVERIFY(std::none_of(f.state->threads.begin(), f.state->threads.end(),
                             [&](const Thread& x) { return x.id == t.id; }));
    }

    void exportNamesFollowTheTitle_data()
    {
        // clang-format off
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("punctuation at the end") << "Trip plan!" << "Trip-plan--abcdef.md";
        QTest::newRow("untitled") << "" << "chat-abcdef.md";
        // The whole run of replaced characters collapses into one hyphen, and the joining hyphen
        // follows it.
        QTest::newRow("another script") << QString::fromUtf8("यात्रा") << "--abcdef.md";
        // Slashes are replaced but dots stay, so the result is a single file name with no
        // directory part.
        QTest::newRow("path characters") << "../../etc/passwd" << "..-..-etc-passwd-abcdef.md";
        // clang-format on
    }
    void exportNamesFollowTheTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        Thread t;
        t.id = QStringLiteral("t_123abcdef");
        // The empty row leaves the title unset, so it covers a thread without a title rather than
        // one with an empty string.
        if (!title.isEmpty())
            t.title = title;
        QCOMPARE(AppState::exportFileName(t), name);
    }

    void regenerateAndEditReplaceTheAnswer()
    {
        Engine f(server);
        server.nextEvents(
            events(R"([{"event":"category","data":{"id":"travel"}},{"event":"token","data":{"content":"Old"}}])"));
        const auto old = turn(f, QStringLiteral("Where to go"));
        QVERIFY(old);
        // This is a shared pointer to the message in the list, so the later edits are visible
        // through it.
        const auto question = f.state->messages.front();
        const QString streamPath = QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId());

        server.nextEvents(events(R"([{"event":"token","data":{"content":"New"}}])"));
        awaitTask(f.state->regenerate(old));
        // The new answer takes the place of the old one. An appended answer would make three
        // messages.
        QCOMPARE(f.state->messages.size(), size_t(2));
        const auto regenerated = f.last();
        QVERIFY(regenerated != old);
        // The second script sends no category event, so "travel" has to be carried over from the
        // first run.
        QCOMPARE(regenerated->category.value_or(QString()), QStringLiteral("travel"));
        // A re-run is refused while a reply is live.
        awaitTask(f.state->regenerate(regenerated));
        awaitTask(f.state->editAndResend(question, QStringLiteral("Somewhere else")));
        QCOMPARE(question->text, QStringLiteral("Where to go"));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(regenerated), 10'000);
        QCOMPARE(regenerated->text, QStringLiteral("New"));

        // Text that is blank after trimming is refused and leaves the question as it was.
        awaitTask(f.state->editAndResend(question, QStringLiteral("  ")));
        QCOMPARE(question->text, QStringLiteral("Where to go"));
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Edited"}}])"));
        awaitTask(f.state->editAndResend(question, QStringLiteral(" Somewhere else ")));
        QCOMPARE(question->text, QStringLiteral("Somewhere else"));
        QVERIFY(question->edited);
        QCOMPARE(f.state->messages.size(), size_t(2));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
        QCOMPARE(f.last()->text, QStringLiteral("Edited"));

        const auto sent = requests(server, "POST", streamPath);
        // The three requests are the first send, the regenerate and the accepted edit. This also
        // proves that the two calls refused during the live reply and the blank edit posted
        // nothing.
        QCOMPARE(sent.size(), size_t(3));
        QVERIFY(bodyOf(sent[1]).at("regenerate").as_bool());
        // A plain regenerate leaves the key out altogether instead of sending false.
        QVERIFY(!bodyOf(sent[1]).contains("edited"));
        QCOMPARE(text(bodyOf(sent[2]), "input"), QStringLiteral("Somewhere else"));
        QVERIFY(bodyOf(sent[2]).at("edited").as_bool());
    }

    void movingToAnotherChatLetsTheLiveReplyGo()
    {
        // Declared before the engine, so it is destroyed after it and covers the engine's whole
        // life.
        EngineTimings timings(60'000, 3'600'000);
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Half"}},{"hold":"bg"},
                                     {"event":"token","data":{"content":" done"}}])"));
        awaitTask(f.state->send(QStringLiteral("Long job")));
        const auto reply = f.last();
        // The chat is left once the reply has shown its first words (its run known before them).
        QTRY_VERIFY_WITH_TIMEOUT(reply->runId.has_value() && reply->text == u"Half", 10'000);
        // Copied now because newThread changes the current thread, while the final notice must
        // name the chat that was left.
        const QString title = f.state->currentThread->title.value_or(QString());
        awaitTask(f.state->newThread());
        QVERIFY(reply->background);
        QVERIFY(f.notices.isEmpty());  // let go silently
        QCOMPARE(f.state->backgroundCount(), 1);

        release(server, "bg");
        const QString statePath =
            QStringLiteral("/api/threads/%1/runs/%2").arg(f.state->backgroundRuns.front().threadId, *reply->runId);
        const QByteArray bearer = f.state->api().accessToken->toUtf8();
        // Asks the server directly until the run is done, so the single poll below is certain to
        // find a finished run and does not depend on timing.
        QTRY_VERIFY_WITH_TIMEOUT(text(server.request("GET", statePath, nullptr, bearer).body, "status") == u"done",
                                 10'000);
        awaitTask(f.state->pollBackground());
        // Its chat is not open: the message only takes the final status.
        QVERIFY(!reply->streaming);
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        // The rest of the answer, " done", is not added to a message whose chat is closed.
        QCOMPARE(reply->text, QStringLiteral("Half"));
        QCOMPARE(f.notices, QStringList{QStringLiteral("Done: ") + title});
    }

    void aBackgroundEventWithAReasonAndABackgroundSend()
    {
        EngineTimings timings(60'000, 3'600'000);
        Engine f(server);
        // The background event comes first and the hold keeps the run unfinished, so the notice
        // can be checked before any completion.
        server.nextEvents(events(R"([{"event":"background","data":{"reason":"Compiling your report"}},{"hold":"report"},
                                     {"event":"token","data":{"content":"Report"}}])"));
        awaitTask(f.state->send(QStringLiteral("Make a report")));
        QTRY_VERIFY_WITH_TIMEOUT(f.last()->background, 10'000);
        QCOMPARE(f.notices, QStringList{"Compiling your report in the background. Keep chatting; I will notify you "
                                        "when it is done."});
        release(server, "report");

        // A background send: posted without streaming, then followed by replay.
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Quietly done"}}])"));
        awaitTask(f.state->sendBackground(QStringLiteral("Do it quietly")));
        // The report's question and reply plus the new pair.
        QCOMPARE(f.state->messages.size(), size_t(4));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
        QCOMPARE(f.last()->text, QStringLiteral("Quietly done"));

        // A run reply without a run id cannot be followed: nothing is added, the text goes back.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads/%1/runs").arg(f.threadId()), 200,
                        QStringLiteral("{}"));
        awaitTask(f.state->sendBackground(QStringLiteral("Lost?")));
        QCOMPARE(f.state->messages.size(), size_t(4));
        QCOMPARE(f.unsent, QStringList{"Lost?"});
    }

    void filesAloneGoWithTheirNamesAndReadInTheBackground()
    {
        EngineTimings timings(60'000, 3'600'000);
        Engine f(server);
        // No thread exists yet, so attaching has to create one, as the next check confirms.
        awaitTask(f.state->attach(QStringLiteral("notes.txt"), QByteArray("hello"), QStringLiteral("text/plain")));
        QVERIFY(f.state->currentThread);
        QCOMPARE(f.state->pendingAttachments.size(), size_t(1));
        const QString fileId = text(f.state->pendingAttachments.front(), "id");
        // Removing an id that is not pending changes nothing.
        f.state->removePending(QStringLiteral("other"));
        QCOMPARE(f.state->pendingAttachments.size(), size_t(1));

        server.nextEvents(events(R"([{"hold":"files"},{"event":"token","data":{"content":"Read"}}])"));
        // Blank text is accepted here because a file is pending.
        QVERIFY(awaitTask(f.state->send(QStringLiteral("   "))));
        QVERIFY(f.state->pendingAttachments.empty());
        QCOMPARE(f.state->messages.front()->text, QStringLiteral("Attached notes.txt"));
        QCOMPARE(f.state->messages.front()->attachments.size(), size_t(1));
        const auto reply = f.last();
        // The script has no background event and is held before its first token, so the switch to
        // the background happens without either.
        QTRY_VERIFY_WITH_TIMEOUT(reply->background, 10'000);
        QCOMPARE(f.notices, QStringList{"Reading your files in the background. Keep chatting; I will notify you when "
                                        "it is done."});
        const auto sent = requests(server, "POST", QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId()));
        // The "Attached notes.txt" text is for display only: the request carries an empty input
        // and lists the file by its id.
        QCOMPARE(text(bodyOf(sent.front()), "input"), QString());
        QCOMPARE(boost::json::serialize(bodyOf(sent.front()).at("attachments")), "[\"" + fileId.toStdString() + "\"]");
        release(server, "files");
    }

private:
    // The engines are locals of the tests, so each is gone before the server it talks to is
    // destroyed.
    DevServer server;
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after it
// for the test slots to be found and linked.
LUMAQ_TEST(ThreadsTest)
#include "tst_threads.moc"
