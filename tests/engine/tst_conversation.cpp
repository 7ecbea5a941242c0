// Sending, the queue, stopping, the watchdog, reconnection and the run context, against the
// development back end.

#include "engine_support.h"
#include "test_registry.h"

#include "api/clock.h"

using namespace engine;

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
        QCOMPARE(requests(server, "POST", QStringLiteral("/api/threads/%1/runs/%2/cancel").arg(f.threadId(), *reply->runId)).size(),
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
        server.nextEvents(events(R"([{"hold":"go"},{"event":"error","data":{"message":"Tool crashed"}},{"event":"end"}])"));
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
        QTest::addColumn<bool>("threadOpen");
        QTest::newRow("thread cannot be created") << false;
        QTest::newRow("run cannot start") << true;
    }
    void aTextThatCannotBeSentIsGivenBack()
    {
        QFETCH(bool, threadOpen);
        Engine f(server);
        if (threadOpen) {
            awaitTask(f.state->ensureThread());
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId()), 500);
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
        server.nextEvents(events(R"([{"event":"ack","data":{"text":"Looking"}},
                                     {"event":"reasoning","data":{"content":"hmm"}},
                                     {"hold":"slow"},
                                     {"event":"token","data":{"content":"Finished"}}])"));
        awaitTask(f.state->send(QStringLiteral("Plan a long trip")));
        const auto reply = f.last();
        // The notice depends on how many events the reply had seen when it moved.
        QString expected;
        QObject::connect(f.state.get(), &AppState::notice, [&] {
            if (expected.isEmpty())
                expected = reply->eventCount > 2 ? QStringLiteral("Taking a while \u2014 moved to the background. Keep "
                                                                  "chatting; I will notify you when it is done.")
                                                 : QStringLiteral("Reading your files in the background. Keep "
                                                                  "chatting; I will notify you when it is done.");
        });
        awaitTask(f.state->send(QStringLiteral("meanwhile")));
        QCOMPARE(f.state->queue.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(reply->background, 10'000);
        QCOMPARE(f.notices.front(), expected);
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
        QCOMPARE(f.notices.filter(QStringLiteral("Done: ")),
                 QStringList{QStringLiteral("Done: Plan a long trip")});
        QCOMPARE(f.state->backgroundCount(), 0);
        QVERIFY(!f.state->backgroundPollRunning());
        awaitTask(f.state->pollBackground());
        QCOMPARE(f.count(QStringLiteral("Done: ")), 1);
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
        QTRY_COMPARE_WITH_TIMEOUT(requests(server, "GET", runPath + QStringLiteral("/events")).size(), size_t(1), 10'000);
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

    void aReplayThatBreaksTooEndsTheReplyAndPausesTheQueue()
    {
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"a"}},{"event":"token","data":{"content":"b"}},
                                     {"event":"token","data":{"content":"c"}},{"hold":"twice"},
                                     {"event":"token","data":{"content":"d"}}])"));
        server.breakAfter(2, 2);  // the stream after metadata and "a", the replay after "b" and "c"
        awaitTask(f.state->send(QStringLiteral("Spell it")));
        const auto reply = f.last();
        QVERIFY(awaitTask(f.state->send(QStringLiteral("next"))));
        QCOMPARE(f.state->queue, QStringList{QStringLiteral("next")});

        QTRY_VERIFY_WITH_TIMEOUT(!reply->streaming, 10'000);
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("error"));
        QVERIFY(reply->error.has_value());
        QCOMPARE(reply->text, QStringLiteral("abc"));
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        // No second reconnection: it would ask for the events after "c" ("after=4"). Qt itself may
        // send the same replay request again when the cut reaches it before the reply's header.
        const auto replays = requests(server, "GET", runPath + QStringLiteral("/events"));
        QVERIFY(!replays.empty());
        for (const auto& r : replays)
            QVERIFY(text(r, "target").endsWith(QStringLiteral("after=2")));
        // The failed reply pauses the queue rather than blocking it: resuming sends what waits.
        QVERIFY(f.state->queuePaused);
        QCOMPARE(f.state->queue, QStringList{QStringLiteral("next")});
        f.state->resumeQueue();
        QTRY_VERIFY_WITH_TIMEOUT(f.state->queue.isEmpty() && f.state->messages.size() == 4, 10'000);
        QCOMPARE(f.state->messages[2]->text, QStringLiteral("next"));
        release(server, "twice");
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
        QCOMPARE(keys, (QStringList{"app", "screen", "dashboard", "settings_section", "viewport", "unread_notifications",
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
                     .match(local).hasMatch(), qPrintable(local));
        const QDateTime fixed(QDate(2024, 5, 1), QTime(14, 3, 9), Qt::OffsetFromUTC, 19'800);
        QCOMPARE(QDateTime::fromString(AppState::isoWithOffset(fixed), Qt::ISODate), fixed);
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
