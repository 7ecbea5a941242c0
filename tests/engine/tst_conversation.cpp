// Sending, the queue, stopping, the watchdog, reconnection and the run context, against the
// development back end.

#include "engine_support.h"
#include "test_registry.h"

#include "api/clock.h"

#include <ctime>

using namespace engine;

namespace {
const QString kTakingAWhile =
    QStringLiteral("Taking a while \u2014 moved to the background. Keep chatting; I will notify you when it is done.");
}  // namespace

class ConversationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void sendStreamsTheReplyIntoItsOwnRow()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Hello "}},
                                     {"event":"token","data":{"content":"there"}}])"));
        const QString text = QString(61, QLatin1Char('x'));
        QVERIFY(awaitTask(f.state->send(QStringLiteral("  ") + text + QStringLiteral("  "))));
        QCOMPARE(f.state->threads.front().title.value_or(QString()), text.left(60));
        QCOMPARE(f.state->messages.size(), size_t(2));
        QCOMPARE(f.state->messages[0]->text, text);
        const auto reply = f.last();
        QVERIFY(f.state->streaming());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QCOMPARE(reply->text, QStringLiteral("Hello there"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        QVERIFY(!reply->streaming);
        QVERIFY(!f.state->streaming());
        // The list changed once (both messages added); every later change named the reply alone.
        QCOMPARE(f.listChanges, 1);
        QVERIFY(f.updated.size() >= 3);
        for (const auto& m : f.updated)
            QCOMPARE(m, reply);
    }

    void textsSentWhileALiveReplyStreamsWaitInTheQueue()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"hold":"first"},{"event":"token","data":{"content":"One"}}])"));
        QVERIFY(awaitTask(f.state->send(QStringLiteral("first"))));
        QVERIFY(awaitTask(f.state->send(QStringLiteral("second"))));
        QVERIFY(awaitTask(f.state->send(QStringLiteral(" third "))));
        // Files alone are not queued: they stay pending.
        QVERIFY(!awaitTask(f.state->send(QStringLiteral("   "))));
        QCOMPARE(f.state->queue, (QStringList{"second", "third"}));
        QCOMPARE(f.state->messages.size(), size_t(2));

        release(server, "first");
        QTRY_VERIFY_WITH_TIMEOUT(f.state->messages.size() == 6 && f.settled(f.last()), 10'000);
        QVERIFY(f.state->queue.isEmpty());
        QCOMPARE(f.state->messages[0]->text, QStringLiteral("first"));
        QCOMPARE(f.state->messages[1]->text, QStringLiteral("One"));
        QCOMPARE(f.state->messages[2]->text, QStringLiteral("second"));
        QCOMPARE(f.state->messages[4]->text, QStringLiteral("third"));
        for (const auto& m : f.state->messages)
            QVERIFY(!m->streaming);
    }

    void stopPausesTheQueueUntilResumed()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Working"}},{"hold":"never"}])"));
        QVERIFY(awaitTask(f.state->send(QStringLiteral("first"))));
        const auto reply = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(reply->runId.has_value(), 10'000);
        awaitTask(f.state->send(QStringLiteral("second")));
        awaitTask(f.state->send(QStringLiteral("third")));
        awaitTask(f.state->cancel());
        QVERIFY(f.state->queuePaused);
        // The run's own closing events end the reply; the paused queue sends nothing.
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("cancelled"));
        QCOMPARE(f.state->messages.size(), size_t(2));
        QCOMPARE(f.state->queue.size(), 2);
        QCOMPARE(
            requests(server, "POST", QStringLiteral("/api/threads/%1/runs/%2/cancel").arg(f.threadId(), *reply->runId))
                .size(),
            size_t(1));

        f.state->resumeQueue();
        QTRY_VERIFY_WITH_TIMEOUT(f.state->messages.size() == 6 && f.settled(f.last()), 10'000);
        QCOMPARE(f.state->messages[4]->text, QStringLiteral("third"));
    }

    void removingTheLastQueuedTextUnpauses()
    {
        Engine f(server);
        f.state->queue = {QStringLiteral("a"), QStringLiteral("b")};
        f.state->queuePaused = true;
        f.state->removeQueued(5);
        QCOMPARE(f.state->queue.size(), 2);
        f.state->removeQueued(0);
        QVERIFY(f.state->queuePaused);
        f.state->removeQueued(0);
        QVERIFY(!f.state->queuePaused);
    }

    void aReplyEndingInAnErrorPausesWaitingTexts()
    {
        Engine f(server);
        server.nextEvents(
            events(R"([{"hold":"go"},{"event":"error","data":{"message":"Tool crashed"}},{"event":"end"}])"));
        awaitTask(f.state->send(QStringLiteral("first")));
        const auto reply = f.last();
        awaitTask(f.state->send(QStringLiteral("second")));
        release(server, "go");
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QCOMPARE(reply->error.value_or(QString()), QStringLiteral("Tool crashed"));
        QVERIFY(f.state->queuePaused);
        QCOMPARE(f.state->queue, QStringList{"second"});
        QCOMPARE(f.state->messages.size(), size_t(2));
    }

    void aTextThatCannotBeSentIsGivenBack_data()
    {
        // clang-format off
        QTest::addColumn<bool>("threadOpen");
        QTest::newRow("thread cannot be created") << false;
        QTest::newRow("run cannot start") << true;
        // clang-format on
    }
    void aTextThatCannotBeSentIsGivenBack()
    {
        QFETCH(bool, threadOpen);
        Engine f(server);
        if (threadOpen) {
            awaitTask(f.state->ensureThread());
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId()),
                            500);
        } else {
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads"), 500);
        }
        const bool sent = awaitTask(f.state->send(QStringLiteral("Keep this text")));
        QTRY_COMPARE_WITH_TIMEOUT(f.unsent, QStringList{"Keep this text"}, 10'000);
        if (threadOpen) {
            // The turn shows why it failed; the queue is not blocked.
            QVERIFY(sent);
            QCOMPARE(f.last()->status.value_or(QString()), QStringLiteral("error"));
            QCOMPARE(f.last()->error.value_or(QString()), QStringLiteral("Injected failure"));
            QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
            QVERIFY(!f.state->streaming());
        } else {
            QVERIFY(!sent);
            QVERIFY(f.state->messages.empty());
            QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Injected failure"));
        }
    }

    void aSilentReplyMovesToTheBackgroundAndIsFinishedOnce()
    {
        EngineTimings timings(30, 3'600'000);  // the poll is driven by hand here
        Engine f(server);
        // Only this reply is meant to be overdue: once it has moved, the queued text that goes
        // next gets the usual watchdog, or a slow machine would move that one too.
        QObject::connect(f.state.get(), &AppState::notice, f.state.get(),
                         [] { Timings::current().runWatchdogMs = 3'600'000; });
        server.nextEvents(events(R"([{"event":"ack","data":{"text":"Looking"}},
                                     {"event":"reasoning","data":{"content":"hmm"}},
                                     {"hold":"slow"},
                                     {"event":"token","data":{"content":"Finished"}}])"));
        awaitTask(f.state->send(QStringLiteral("Plan a long trip")));
        const auto reply = f.last();
        awaitTask(f.state->send(QStringLiteral("meanwhile")));
        QCOMPARE(f.state->queue.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(reply->background, 10'000);
        // However many events it had seen when the watchdog fired, no file was sent with it.
        QCOMPARE(f.notices, QStringList{kTakingAWhile});
        QVERIFY(f.state->backgroundPollRunning());
        QCOMPARE(f.state->backgroundCount(), 1);
        // Nothing live any more: the waiting text goes at once.
        QTRY_VERIFY_WITH_TIMEOUT(f.state->messages.size() == 4 && f.settled(f.last()), 10'000);

        awaitTask(f.state->pollBackground());
        QCOMPARE(f.count(QStringLiteral("Done: ")), 0);
        QCOMPARE(f.state->backgroundCount(), 1);

        release(server, "slow");
        const QString statePath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        const QByteArray bearer = f.state->api().accessToken->toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(text(server.request("GET", statePath, nullptr, bearer).body, "status") == u"done",
                                 10'000);
        // Two passes at once: the run is finished, replayed and announced once.
        auto first = f.state->pollBackground();
        auto second = f.state->pollBackground();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply) && !reply->streaming, 10'000);
        QCOMPARE(reply->text, QStringLiteral("Finished"));
        QCOMPARE(f.notices.filter(QStringLiteral("Done: ")), QStringList{QStringLiteral("Done: Plan a long trip")});
        QCOMPARE(f.state->backgroundCount(), 0);
        QVERIFY(!f.state->backgroundPollRunning());
        awaitTask(f.state->pollBackground());
        QCOMPARE(f.count(QStringLiteral("Done: ")), 1);
    }

    // The watchdog fires before the run has been named (the back end names it late), so the
    // reply can only be judged when its run id comes: with an event that goes on, the silent
    // reply moves then, as a reply that took a while; with the result, the run has ended and is
    // finished here like any other.
    void aReplyOverdueBeforeItsRunIsNamed_data()
    {
        // clang-format off
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("moved");
        QTest::newRow("named by its metadata")
            << R"([{"hold":"named"},{"event":"metadata","data":{"run_id":"{{run_id}}","thread_id":"{{thread_id}}"}},
                  {"hold":"rest"}])"
            << true;
        QTest::newRow("named by its result") << R"([{"hold":"named"}])" << false;
        // clang-format on
    }
    void aReplyOverdueBeforeItsRunIsNamed()
    {
        QFETCH(QString, script);
        QFETCH(bool, moved);
        EngineTimings timings(0, 3'600'000);  // the watchdog fires at the first turn of the loop
        Engine f(server);
        server.nextEvents(events(script.toUtf8().constData()), false);
        QVERIFY(awaitTask(f.state->send(QStringLiteral("Plan my week"))));
        const auto reply = f.last();
        const QString streamPath = QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId());
        QTRY_VERIFY_WITH_TIMEOUT(!requests(server, "POST", streamPath).empty(), 10'000);
        QVERIFY(!reply->runId);
        QVERIFY(!reply->background);
        server.clearLog();

        release(server, "named");
        if (moved) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->background, 10'000);
            QCOMPARE(f.notices, QStringList{kTakingAWhile});
            release(server, "rest");
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QVERIFY(!reply->background);
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        QVERIFY(f.notices.isEmpty());
        // The work after a result: the notifications and the dashboards are loaded again.
        QTRY_VERIFY_WITH_TIMEOUT(!requests(server, "GET", QStringLiteral("/api/dashboards")).empty(), 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(!requests(server, "GET", QStringLiteral("/api/notifications")).empty(), 10'000);
    }

    void aBrokenStreamIsReplayedOnceFromTheEventsSeen()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"a"}},{"hold":"break"},
                                     {"event":"token","data":{"content":"b"}},{"event":"token","data":{"content":"c"}}])"));
        server.breakAfter(2);  // metadata and "a"
        awaitTask(f.state->send(QStringLiteral("Spell it")));
        const auto reply = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(reply->runId.has_value(), 10'000);
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        QTRY_COMPARE_WITH_TIMEOUT(requests(server, "GET", runPath + QStringLiteral("/events")).size(), size_t(1),
                                  10'000);
        release(server, "break");
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QCOMPARE(reply->text, QStringLiteral("abc"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        // The back end keeps every event of a run whatever its state: no need to ask it first.
        QCOMPARE(requests(server, "GET", runPath).size(), size_t(0));
        const auto replays = requests(server, "GET", runPath + QStringLiteral("/events"));
        QCOMPARE(replays.size(), size_t(1));
        QVERIFY(text(replays.front(), "target").endsWith(QStringLiteral("after=2")));
    }

    // A replay that breaks in its turn is replayed again, from the events seen by then; since it
    // brought events before it broke, the next replay goes at once.
    void aReplayThatBreaksTooIsReplayedAgain()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"a"}},{"event":"token","data":{"content":"b"}},
                                     {"event":"token","data":{"content":"c"}},{"hold":"twice"},
                                     {"event":"token","data":{"content":"d"}}])"));
        server.breakAfter(2, 2);  // the stream after metadata and "a", the replay after "b" and "c"
        awaitTask(f.state->send(QStringLiteral("Spell it")));
        const auto reply = f.last();
        QVERIFY(awaitTask(f.state->send(QStringLiteral("next"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->runId.has_value(), 10'000);
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        const auto replayedAfter = [&](const QString& seen) {
            const auto replays = requests(server, "GET", runPath + QStringLiteral("/events"));
            return std::any_of(replays.begin(), replays.end(), [&](const auto& r) {
                return text(r, "target").endsWith(QStringLiteral("after=") + seen);
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(replayedAfter(QStringLiteral("4")), 10'000);
        QVERIFY(reply->streaming);
        release(server, "twice");
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QCOMPARE(reply->text, QStringLiteral("abcd"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        QVERIFY(!reply->error);
        // Qt itself may send the same replay request again when a cut reaches it before the
        // reply's header; the engine asks after 2, then after 4, and never before what it saw.
        QStringList afters;
        for (const auto& r : requests(server, "GET", runPath + QStringLiteral("/events")))
            afters << text(r, "target").section(u'=', -1);
        afters.removeDuplicates();
        QCOMPARE(afters, (QStringList{"2", "4"}));
        QTRY_VERIFY_WITH_TIMEOUT(f.state->messages.size() == 4, 10'000);
        QVERIFY(!f.state->queuePaused);
        QCOMPARE(f.state->messages[2]->text, QStringLiteral("next"));
    }

    // A stream that ends before the run's closing events is a break, live or replayed: a reply
    // never shows as finished without its end. The replay that ended early is replayed again.
    void aReplayThatEndsEarlyIsReplayedAgain()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"a"}},{"hold":"rest"},
                                     {"event":"token","data":{"content":"b"}},{"event":"token","data":{"content":"c"}},
                                     {"event":"token","data":{"content":"d"}}])"));
        server.endEarly(2, 2);  // the live stream after metadata and "a", its replay after "b" and "c"
        QVERIFY(awaitTask(f.state->send(QStringLiteral("Spell it"))));
        const auto reply = f.last();
        QVERIFY(awaitTask(f.state->send(QStringLiteral("next"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->runId.has_value(), 10'000);
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        QTRY_COMPARE_WITH_TIMEOUT(requests(server, "GET", runPath + QStringLiteral("/events")).size(), size_t(1),
                                  10'000);
        release(server, "rest");
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply), 10'000);
        QCOMPARE(reply->text, QStringLiteral("abcd"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        QVERIFY2(!reply->error, qPrintable(reply->error.value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(f.state->messages.size() == 4, 10'000);
        QVERIFY(!f.state->queuePaused);
        QCOMPARE(f.state->messages[2]->text, QStringLiteral("next"));
        const auto replays = requests(server, "GET", runPath + QStringLiteral("/events"));
        QCOMPARE(replays.size(), size_t(2));
        QVERIFY(text(replays.front(), "target").endsWith(QStringLiteral("after=2")));
        QVERIFY(text(replays.back(), "target").endsWith(QStringLiteral("after=4")));
    }

    // The replay of an ended background run into the open chat that ends early is replayed again:
    // the reply gets the rest of its answer rather than looking finished without it.
    void aBackgroundReplayThatEndsEarlyIsReplayedAgain()
    {
        EngineTimings timings(60'000, 3'600'000);  // the poll is driven by hand here
        Engine f(server);
        server.nextEvents(events(R"([{"event":"background","data":{"reason":"Compiling your report"}},
                                     {"hold":"bg"},{"event":"token","data":{"content":"Report"}}])"));
        QVERIFY(awaitTask(f.state->send(QStringLiteral("Write the report"))));
        const auto reply = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(reply->background, 10'000);
        release(server, "bg");
        const QString statePath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        const QByteArray bearer = f.state->api().accessToken->toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(text(server.request("GET", statePath, nullptr, bearer).body, "status") == u"done",
                                 10'000);
        server.endEarly(0);
        awaitTask(f.state->pollBackground());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(reply) && !reply->streaming, 10'000);
        QVERIFY2(!reply->error, qPrintable(reply->error.value_or(QString())));
        QCOMPARE(reply->text, QStringLiteral("Report"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        QCOMPARE(f.count(QStringLiteral("Done: ")), 1);
        QCOMPARE(requests(server, "GET", statePath + QStringLiteral("/events")).size(), size_t(2));
    }

    // A background send counts as a send that is starting while it makes the chat's thread: sends
    // that start together in a new chat share one thread, whichever came first.
    void sendsStartingTogetherShareOneThread_data()
    {
        // clang-format off
        QTest::addColumn<bool>("backgroundFirst");
        QTest::newRow("background send first") << true;
        QTest::newRow("normal send first") << false;
        // clang-format on
    }
    void sendsStartingTogetherShareOneThread()
    {
        QFETCH(bool, backgroundFirst);
        Engine f(server);
        // Both start before either has its thread: the first waits for the back end's reply.
        std::optional<QCoro::Task<>> quiet;
        if (backgroundFirst)
            quiet.emplace(f.state->sendBackground(QStringLiteral("Tidy my notes")));
        auto normal = f.state->send(QStringLiteral("Hello there"));
        if (!backgroundFirst)
            quiet.emplace(f.state->sendBackground(QStringLiteral("Tidy my notes")));
        QVERIFY(awaitTask(std::move(normal)));
        awaitTask(std::move(*quiet));
        QTRY_VERIFY_WITH_TIMEOUT(
            f.state->messages.size() == 4 && f.settled(f.state->messages[1]) && f.settled(f.last()), 10'000);
        QCOMPARE(requests(server, "POST", QStringLiteral("/api/threads")).size(), size_t(1));
        QVERIFY(f.state->currentThread);
        const QString runs = QStringLiteral("/api/threads/%1/runs").arg(f.threadId());
        QCOMPARE(requests(server, "POST", runs).size() +
                     requests(server, "POST", runs + QStringLiteral("/stream")).size(),
                 size_t(2));
        QCOMPARE(awaitTask(f.state->api().get(QStringLiteral("/api/threads")))->as_array().size(), size_t(1));
    }

    // The selected text goes with its chat; sign-out also takes the run mode, so the next
    // account's first run carries neither.
    void theSelectionGoesWithItsChat_data()
    {
        // clang-format off
        QTest::addColumn<QString>("how");
        QTest::newRow("new chat") << "new";
        QTest::newRow("chat opened") << "open";
        QTest::newRow("open chat deleted") << "delete";
        QTest::newRow("sign-out") << "sign-out";
        // clang-format on
    }
    void theSelectionGoesWithItsChat()
    {
        QFETCH(QString, how);
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Secret answer"}}])"));
        QVERIFY(awaitTask(f.state->send(QStringLiteral("First chat"))));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
        const Thread chat = *f.state->currentThread;
        f.state->selectedText = QStringLiteral("Secret answer");
        f.state->setMind(QStringLiteral("deep"));
        const bool signOut = how == u"sign-out";
        if (how == u"new")
            awaitTask(f.state->newThread());
        else if (how == u"open")
            awaitTask(f.state->openThread(chat));
        else if (how == u"delete")
            awaitTask(f.state->deleteThread(chat));
        else
            awaitTask(f.state->logout(true));
        QVERIFY(!f.state->selectedText);
        QCOMPARE(f.state->mind, signOut ? QStringLiteral("auto") : QStringLiteral("deep"));
        if (!signOut)
            return;

        f.signIn(server);
        QVERIFY(awaitTask(f.state->send(QStringLiteral("Hello again"))));
        const QString streamPath = QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId());
        QTRY_COMPARE_WITH_TIMEOUT(requests(server, "POST", streamPath).size(), size_t(1), 10'000);
        const auto sent = requests(server, "POST", streamPath);
        const auto body = bodyOf(sent.front());
        QCOMPARE(text(body, "mind"), QStringLiteral("auto"));
        QVERIFY(body.at("context").as_object().at("selected_text").is_null());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
    }

    void theContextCarriesTheScreenAndTheWindow()
    {
        Engine f(server);
        f.state->viewport = QSizeF(640.4, 359.6);
        f.state->selectedText = QStringLiteral("  ") + QString(501, QLatin1Char('s')) + QStringLiteral("  ");
        f.state->setScreen(QStringLiteral("dashboard"), QStringLiteral("finance"), QStringLiteral("voice"));
        const auto context = f.state->clientContext();
        QStringList keys;
        for (const auto& kv : context)
            keys << QString::fromUtf8(kv.key().data(), int(kv.key().size()));
        QCOMPARE(keys,
                 (QStringList{"app", "screen", "dashboard", "settings_section", "viewport", "unread_notifications",
                              "appearance", "reply_language", "local_time", "selected_text"}));
        QCOMPARE(boost::json::serialize(context.at("viewport")), std::string(R"({"w":640,"h":360})"));
        QCOMPARE(text(context, "app"), QStringLiteral("web"));
        QCOMPARE(text(context, "dashboard"), QStringLiteral("finance"));
        QVERIFY(context.at("settings_section").is_null());
        QCOMPARE(text(context, "reply_language"), QStringLiteral("en"));
        QCOMPARE(text(context, "selected_text"), QString(500, QLatin1Char('s')));
        f.state->selectedText = QStringLiteral("   ");
        QVERIFY(f.state->clientContext().at("selected_text").is_null());

        const QString local = text(context, "local_time");
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                     .match(local)
                     .hasMatch(),
                 qPrintable(local));
        const QDateTime fixed(QDate(2024, 5, 1), QTime(14, 3, 9), Qt::OffsetFromUTC, 19'800);
        QCOMPARE(QDateTime::fromString(AppState::isoWithOffset(fixed), Qt::ISODate), fixed);
    }

    // The local time and its offset, in zones whose offsets are negative, in half and in
    // quarter hours, or push the date past midnight.
    void localTimeWithItsOffset_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expected");  // for 2024-01-15 12:00:09 UTC
        QTest::newRow("UTC") << QByteArray("UTC") << "2024-01-15T12:00:09+00:00";
        QTest::newRow("whole hours behind") << QByteArray("America/Los_Angeles") << "2024-01-15T04:00:09-08:00";
        QTest::newRow("half an hour, behind") << QByteArray("America/St_Johns") << "2024-01-15T08:30:09-03:30";
        QTest::newRow("nine and a half behind") << QByteArray("Pacific/Marquesas") << "2024-01-15T02:30:09-09:30";
        QTest::newRow("half an hour, ahead") << QByteArray("Asia/Kolkata") << "2024-01-15T17:30:09+05:30";
        QTest::newRow("45 minutes") << QByteArray("Asia/Kathmandu") << "2024-01-15T17:45:09+05:45";
        QTest::newRow("45 minutes, next day") << QByteArray("Pacific/Chatham") << "2024-01-16T01:45:09+13:45";
        // clang-format on
    }
    void localTimeWithItsOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("TZ");
        const bool had = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", ":" + zone);
        tzset();
        const QDateTime instant(QDate(2024, 1, 15), QTime(12, 0, 9), Qt::UTC);
        const QString got = AppState::isoWithOffset(instant);
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
        QCOMPARE(got, expected);
    }

    void thinkingTogglesBetweenDeepAndAuto()
    {
        Engine f(server);
        f.state->setMind(QStringLiteral("fast"));
        f.state->toggleThinking();
        QCOMPARE(f.state->mind, QStringLiteral("deep"));
        QVERIFY(f.state->thinking());
        f.state->toggleThinking();
        QCOMPARE(f.state->mind, QStringLiteral("auto"));
        f.state->setScreen(QStringLiteral("work"), QStringLiteral("finance"));
        QVERIFY(!f.state->screenDashboard);
    }

private:
    DevServer server;
};

LUMAQ_TEST(ConversationTest)
#include "tst_conversation.moc"
