// Approvals that resume their run, every client action through a scripted run, task answers,
// the browser take-over, ratings and the slash commands, against the development back end.

#include "engine_support.h"
#include "test_registry.h"

#include "services/speech_fakes.h"

#include <QImage>
#include <QSignalSpy>

using namespace engine;

// Drives an AppState through whole conversations and compares both what the client holds
// afterwards and what the back end logged. Each test builds its own Engine on the shared server,
// calls an action, waits for its task or for the reply to settle, and only then looks at messages,
// toasts and requests. Where a run or an answer must take a given course, the script, delay or
// forced reply is queued on the server before the call that is to meet it. The server is started
// once and reset before every test function and data row, so exact request counts hold.
class TurnsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // Each row pairs the decision handed to decide() with the JSON the resume request must carry.
    // The two differ where a grant is folded into the decision.
    void decidingAnApprovalResumesTheRun_data()
    {
        // clang-format off
        QTest::addColumn<QString>("decisions");
        // Expected as the decision recorded on the approval itself.
        QTest::addColumn<QString>("word");
        // An empty string stands for no grant and is passed on as nullopt.
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("answer");
        QTest::newRow("approve with a grant") << R"([{"type":"approve"}])" << "approved" << "always"
                                              << R"([{"type":"approve","grant":"always"}])" << "Sent";
        QTest::newRow("approve without a grant") << R"([{"type":"approve"}])" << "approved" << ""
                                                 << R"([{"type":"approve"}])" << "Sent";
        // A grant given along with a rejection must not reach the back end: "always" goes in, yet
        // the expected body has no "grant" key.
        QTest::newRow("reject keeps its decision") << R"([{"type":"reject","message":"not now"}])" << "rejected"
                                                   << "always" << R"([{"type":"reject","message":"not now"}])"
                                                   << "did not send";
        // clang-format on
    }
    // Pauses a run at its approval, decides it, and follows the run that goes on in a new reply.
    // The paused message keeps the decision while the answer text lands in the new one.
    void decidingAnApprovalResumesTheRun()
    {
        QFETCH(QString, decisions);
        QFETCH(QString, word);
        QFETCH(QString, grant);
        QFETCH(QString, sent);
        QFETCH(QString, answer);
        Engine f(server);
        server.nextScript(QStringLiteral("approval"));
        awaitTask(f.state->send(QStringLiteral("Please send an email to Anna")));
        // Kept because last() gives another message once the decision has started the resumed
        // reply.
        const auto asking = f.last();
        // A run that stops to ask counts as settled too, so this wait ends without the run being
        // done.
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(asking), 10'000);
        QVERIFY(asking->approval);
        QCOMPARE(asking->status.value_or(QString()), QStringLiteral("waiting_approval"));

        awaitTask(f.state->decide(asking, boost::json::parse(decisions.toStdString()).as_array(), word,
                                  grant.isEmpty() ? std::nullopt : std::optional<QString>(grant)));
        QCOMPARE(asking->approval->decision.value_or(QString()), word);
        // The user's message, the reply that asked and the resumed reply: deciding adds no user
        // message of its own.
        QCOMPARE(f.state->messages.size(), size_t(3));
        const auto resumed = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(resumed), 10'000);
        QVERIFY2(resumed->text.contains(answer), qPrintable(resumed->text));
        QCOMPARE(resumed->status.value_or(QString()), QStringLiteral("done"));
        // The run id in the path comes from the approval, so the resume must address the run that
        // asked.
        const auto resumes =
            requests(server, "POST",
                     QStringLiteral("/api/threads/%1/runs/%2/resume").arg(f.threadId(), asking->approval->runId));
        QCOMPARE(resumes.size(), size_t(1));
        // Compared as serialized text, so key order counts as well: "type" comes before "grant".
        QCOMPARE(boost::json::serialize(bodyOf(resumes.front()).at("decisions")), sent.toStdString());
    }

    // One scripted run sends every kind of action, including ones the client must refuse. Each is
    // checked twice, by its effect and by the note it leaves on the reply.
    void everyClientActionTakesEffect()
    {
        Engine f(server);
        QTemporaryDir dir;
        // The file dialog fake answers with this path, so the download is written into the
        // temporary directory and can be read back below.
        f.fileDialogs->answer = dir.filePath(QStringLiteral("budget.csv"));
        QList<NavRequest> navs;
        QStringList scrolls;
        QObject::connect(f.state.get(), &AppState::navRequested, [&](const NavRequest& r) { navs << r; });
        QObject::connect(f.state.get(), &AppState::scrollRequested, [&](const QString& t) { scrolls << t; });
        server.nextScript(QStringLiteral("all_actions"));
        awaitTask(f.state->send(QStringLiteral("Run every action")));
        const auto reply = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        // Waited for separately, since a settled run does not by itself mean that the file has
        // been written.
        QTRY_VERIFY_WITH_TIMEOUT(reply->actionNotes.contains(QStringLiteral("Downloaded budget.csv")), 10'000);

        QCOMPARE(reply->category.value_or(QString()), QStringLiteral("wealth"));
        // Only one navigation gets through. The refused one shows up as a toast and a note but
        // emits no signal.
        QCOMPARE(navs.size(), 1);
        QCOMPARE(navs[0].to, QStringLiteral("settings"));
        QCOMPARE(navs[0].id.value_or(QString()), QStringLiteral("voice"));
        QCOMPARE(scrolls, QStringList{"top"});
        // Toasts name a refused action as it was sent, "launch_rocket", while the note on the
        // reply spells it "launch rocket".
        QCOMPARE(f.toasts, (QStringList{"This app can't do navigate yet", "Copied", "Budget saved",
                                        "This app can't do launch_rocket yet"}));
        QTRY_COMPARE_WITH_TIMEOUT(f.state->appearance(), QStringLiteral("dark"), 10000);
        // The highlighted category belongs to the state and is separate from the reply's own
        // category, which is "wealth" here.
        QCOMPARE(f.state->activeCategory.value_or(QString()), QStringLiteral("personal-finance"));
        QCOMPARE(reply->links, QStringList{"https://bank.example/statements"});
        QFile saved(*f.fileDialogs->answer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("month,spent\nJan,420\n"));
        // The whole list is compared, so a missing, doubled or reordered note fails. Refused
        // actions leave a note at their place instead of stopping the ones after them.
        QCOMPARE(reply->actionNotes,
                 (QStringList{"Opened Settings → Voice", "Couldn't do navigate", "Switched to Dark appearance",
                              "Copied to clipboard", "Downloaded budget.csv",
                              "Highlighted Personal Finance in the panel", "Read aloud", "Scrolled to the top",
                              "Showed: Budget saved", "Couldn't open that link", "Couldn't do launch rocket"}));
        QCOMPARE(reply->text, QStringLiteral("Done — every action ran."));
    }

    // Answers one waiting task and checks the three places that must agree: the question in the
    // chat, the list of waiting tasks and the posted body.
    void answeringATaskMarksItsQuestions()
    {
        Engine f(server);
        // Without this wait the none_of check below could pass merely because the list had not
        // been loaded yet.
        QTRY_VERIFY_WITH_TIMEOUT(!f.state->waitingTasks.empty(), 10'000);
        // Built by hand with questions of two different tasks, so that marking the wrong one would
        // show.
        auto asking = ChatMessage::assistant();
        asking->inputRequests.push_back(object(R"({"task_id":"task_2","question":"Which evening?"})"));
        asking->inputRequests.push_back(object(R"({"task_id":"task_9","question":"Other"})"));
        f.state->messages.push_back(asking);

        // An id that would climb out of its path segment must be refused.
        QVERIFY(!awaitTask(f.state->answerTask(QStringLiteral("../me"), QStringLiteral("x"))));
        QVERIFY(requests(server, "POST", QStringLiteral("/api/me")).empty());
        QVERIFY(awaitTask(f.state->answerTask(QStringLiteral("task_2"), QStringLiteral("  Friday "))));
        QVERIFY(asking->inputRequests[0].at("answered").as_bool());
        // The other question must lack the key altogether; a false value would fail here too.
        QVERIFY(!asking->inputRequests[1].contains("answered"));
        QVERIFY(std::none_of(f.state->waitingTasks.begin(), f.state->waitingTasks.end(),
                             [](const auto& t) { return text(t, "id") == u"task_2"; }));
        const auto posted = requests(server, "POST", QStringLiteral("/api/tasks/task_2/answer"));
        // The answer went in as "  Friday " and must be posted without the outer spaces.
        QCOMPARE(text(bodyOf(posted.back()), "answer"), QStringLiteral("Friday"));
    }

    // Covers the console's pictures and input first, then both ways of handing the browser back.
    void theTakeoverConsoleReachesItsSession()
    {
        Engine f(server);
        // The space in the id means that it cannot go into a request path unescaped.
        const auto before = awaitTask(f.state->takeoverScreenshot(QStringLiteral("s 1")));
        QVERIFY(before);
        // fromData gives a null image for bytes that are not a PNG, so this checks the content and
        // not just that the field exists.
        QImage picture = QImage::fromData(QByteArray::fromBase64(text(*before, "png_base64").toLatin1()), "PNG");
        QVERIFY(!picture.isNull());
        QVERIFY(awaitTask(f.state->takeoverInput(QStringLiteral("s 1"), object(R"({"kind":"click","x":10,"y":20})"))));
        QVERIFY(!awaitTask(f.state->takeoverInput(QStringLiteral("s 1"), object(R"({"kind":"dance"})"))));
        const auto after = awaitTask(f.state->takeoverScreenshot(QStringLiteral("s 1")));
        QVERIFY(after);
        // A changed picture shows that the click reached the same session the pictures come from.
        QVERIFY(text(*after, "png_base64") != text(*before, "png_base64"));
        QVERIFY(!QImage::fromData(QByteArray::fromBase64(text(*after, "png_base64").toLatin1()), "PNG").isNull());
        QVERIFY(!awaitTask(f.state->takeoverScreenshot(QStringLiteral(".."))));
        // Neither the refused input nor the refused session id may raise the banner.
        QVERIFY(!f.state->banner);

        // With a task: the task is answered; without one: a new turn asks to run it again.
        auto withTask = ChatMessage::assistant();
        withTask->takeover = object(R"({"session_id":"s 1","task_id":"task_2"})");
        awaitTask(f.state->takeoverDone(withTask));
        QVERIFY(withTask->takeover->at("cleared").as_bool());
        QCOMPARE(text(bodyOf(requests(server, "POST", QStringLiteral("/api/tasks/task_2/answer")).back()), "answer"),
                 QStringLiteral("done \u2014 I cleared the browser check, continue"));
        // Answering the task is enough to go on, so no chat message is added.
        QVERIFY(f.state->messages.empty());
        auto without = ChatMessage::assistant();
        // The task id is the text "null", not a JSON null, and must still count as having no task.
        without->takeover = object(R"({"session_id":"s 1","task_id":"null"})");
        awaitTask(f.state->takeoverDone(without));
        QCOMPARE(f.state->messages.front()->text,
                 QStringLiteral("I cleared the check in the browser. Run the same browser task again."));
        // Lets the new turn finish, so that no run is still streaming when the Engine goes away.
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
    }

    // Rates a reply twice, the second time without a comment, and expects the first comment to go
    // along again.
    void aRatingResendsTheEarlierComment()
    {
        Engine f(server);
        awaitTask(f.state->send(QStringLiteral("Hi")));
        const auto reply = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        // The run id is read only after the reply has settled, as it is dereferenced without a
        // check.
        const QString path = QStringLiteral("/api/threads/%1/runs/%2/feedback").arg(f.threadId(), *reply->runId);
        awaitTask(f.state->sendFeedback(reply, QStringLiteral("up"), QStringLiteral(" Nice ")));
        awaitTask(f.state->sendFeedback(reply, QStringLiteral("down")));
        QCOMPARE(reply->rating.value_or(QString()), QStringLiteral("down"));
        const auto sent = requests(server, "POST", path);
        QCOMPARE(sent.size(), size_t(2));
        // The comment is trimmed before it is sent, and the trimmed form is what the second rating
        // repeats.
        QCOMPARE(boost::json::serialize(bodyOf(sent[0])), std::string(R"({"rating":"up","comment":"Nice"})"));
        QCOMPARE(boost::json::serialize(bodyOf(sent[1])), std::string(R"({"rating":"down","comment":"Nice"})"));
    }

    // Calls made while a load is out share its request, and calls made after it use the list it
    // left.
    void slashCommandsLoadOnceForEveryCaller()
    {
        Engine f(server);
        // Drops what the Engine's set-up logged, so the count at the end covers these calls alone.
        server.clearLog();
        // Both calls are made before either is awaited, so the second finds the first still
        // unanswered.
        auto first = f.state->loadCommands();
        auto second = f.state->loadCommands();
        const auto a = awaitTask(std::move(first));
        const auto b = awaitTask(std::move(second));
        QCOMPARE(a.size(), size_t(5));
        QCOMPARE(b.size(), a.size());
        QVERIFY(std::all_of(a.begin(), a.end(), [](const SlashCommand& c) { return c.command.startsWith(u'/'); }));
        QCOMPARE(awaitTask(f.state->loadCommands()).size(), a.size());
        // One request for three calls: the first, the one that joined it and the one answered from
        // the kept list.
        QCOMPARE(requests(server, "GET", QStringLiteral("/api/commands")).size(), size_t(1));
    }

    // The commands an account asked for just before it signed out are neither joined by the next
    // account's first ask nor kept for it when they arrive.
    void slashCommandsOfASignedOutAccountAreNotKept()
    {
        Engine f(server);
        server.clearLog();
        const QString path = QStringLiteral("/api/commands");
        // Waits for the old request to reach the back end before signing out, so it is really in
        // flight when the session ends. It expects exactly one commands request in the log, so the
        // log must be cleared before each use.
        auto signOutAndIn = [&] {
            QTRY_COMPARE(requests(server, "GET", path).size(), size_t(1));
            awaitTask(f.state->logout(false));
            f.signIn(server);
        };

        // The next account asks while the old request is still out: it sends its own.
        server.delayNext(QStringLiteral("GET"), path, 1'000);
        auto late = f.state->loadCommands();
        signOutAndIn();
        auto fresh = f.state->loadCommands();
        QTRY_COMPARE(requests(server, "GET", path).size(), size_t(2));
        QCOMPARE(awaitTask(std::move(fresh)).size(), size_t(5));
        // Its result does not matter, but it has to end before the variable is used for the second
        // half.
        awaitTask(std::move(late));

        // The old answer arriving first is not kept: the next ask goes to the back end.
        awaitTask(f.state->logout(false));
        // A new session again, so that the list kept for the last one cannot answer the next ask.
        f.signIn(server);
        server.clearLog();
        server.delayNext(QStringLiteral("GET"), path, 1'000);
        late = f.state->loadCommands();
        signOutAndIn();
        awaitTask(std::move(late));
        // The new session has not asked yet, so anything held here could only be the old account's
        // list.
        QVERIFY(!f.state->commands);
        QCOMPARE(awaitTask(f.state->loadCommands()).size(), size_t(5));
        // The held request and the new session's own; a kept old answer would have left it at one.
        QCOMPARE(requests(server, "GET", path).size(), size_t(2));
    }

    // The forced reply has status 200 and serves as a canned body: one good command, one without a
    // leading slash and a bare number. Only the first may survive, and the others must not fail
    // the whole load.
    void slashCommandsWithoutASlashAreDropped()
    {
        Engine f(server);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/commands"), 200,
                        QStringLiteral(R"([{"command":"/a","label":"A","prompt":"Do A"},{"command":"b"},7])"));
        const auto list = awaitTask(f.state->loadCommands());
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].insertText, QStringLiteral("Do A"));
    }

private:
    // Shared by all tests of the class, so state left on it is cleared by init().
    DevServer server;
};

LUMAQ_TEST(TurnsTest)
#include "tst_turns.moc"
