// Run streams against the development back end: events in order, the stop after "end", streams
// that cannot start, break, or carry a malformed event, replays, the 401 renewal, and listeners
// that cancel or drop the stream from inside a handler.

#include "api/json_read.h"
#include "api/timings.h"
#include "api_test_support.h"
#include "cutting_proxy.h"
#include "dev_server.h"
#include "slow_build.h"
#include "test_registry.h"

#include <QTest>

using namespace ApiTest;

class RunStreamTest : public QObject {
    Q_OBJECT

private:
    DevServer server;
    std::unique_ptr<LumaqApi> api;
    std::unique_ptr<LogCapture> capture;
    int defaultTimeoutMs = 0;
    QStringList secrets;
    QString thread;

    QString streamPath() const { return QStringLiteral("/api/threads/%1/runs/stream").arg(thread); }

    std::unique_ptr<RunStream> newRun(const QString& input = QStringLiteral("Tell me something"))
    {
        return api->streamRun(thread, input, {}, boost::json::object{{"app", "web"}}, QStringLiteral("auto"),
                              QStringLiteral("Europe/Paris"));
    }

    // The default script run to its end, as the reference for breaks and replays.
    Followed fullRun()
    {
        server.nextScript(QStringLiteral("default"));
        auto stream = newRun();
        return follow(stream.get());
    }

private slots:
    void initTestCase()
    {
        defaultTimeoutMs = Timings::current().requestTimeoutMs;
        capture = std::make_unique<LogCapture>();
        QVERIFY(server.start());
    }

    void init()
    {
        server.reset();
        api = std::make_unique<LumaqApi>(server.baseUrl());
        api->onTokens = [this](const QString& a, const QString& r) { secrets << a << r; };
        const auto reply = server.signInDemo();
        api->accessToken = JsonRead::text(reply, "access_token");
        api->refreshToken = JsonRead::text(reply, "refresh_token");
        secrets << *api->accessToken << *api->refreshToken;
        const auto created =
            await(api->post(QStringLiteral("/api/threads"), boost::json::object{{"title", "Streams"}}));
        QVERIFY(created.value && *created.value && (*created.value)->is_object());
        thread = JsonRead::text((*created.value)->get_object(), "id");
        server.clearLog();
    }

    void cleanup()
    {
        Timings::current().requestTimeoutMs = defaultTimeoutMs;
        Timings::current().runStreamIdleMs = Timings().runStreamIdleMs;
        api.reset();
    }

    void cleanupTestCase()
    {
        const QStringList lines = LogCapture::lines();
        capture.reset();
        verifyNoSecretIn(lines, secrets);
    }

    void scriptedRunInOrder()
    {
        const Followed run = fullRun();
        QVERIFY2(!run.error, qPrintable(textOf(run.error)));
        QCOMPARE(run.ends, 1);
        QVERIFY(run.types.size() > 3);
        QCOMPARE(run.types.first(), QStringLiteral("metadata"));
        QCOMPARE(lastType(run), QStringLiteral("end"));
        QCOMPARE(run.types.count(QStringLiteral("end")), 1);
        QCOMPARE(run.types.at(run.types.size() - 2), QStringLiteral("result"));
        QCOMPARE(JsonRead::text(run.events.front().data, "thread_id"), thread);
    }

    // Raw bodies injected in place of the run's reply: what the reader makes of them.
    void framing_data()
    {
        // clang-format off
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("failure");  // "", "api", "json"
        QTest::newRow("500 before any event") << 500 << QString() << QStringList{} << "api";
        QTest::newRow("nothing after end")
            << 200 << "event: token\ndata: {\"content\":\"a\"}\n\nevent: end\ndata: {}\n\nevent: token\ndata: {}\n\n"
            << QStringList{"token", "end"} << "";
        QTest::newRow("malformed event fails after the earlier ones")
            << 200 << "data: {\"type\":\"token\",\"content\":\"a\"}\n\ndata: {\"type\":5}\n\nevent: end\n\n"
            << QStringList{"token"} << "json";
        QTest::newRow("text after the last blank line is dropped")
            << 200 << "data: {\"type\":\"token\"}\r\n\r\n: comment\n\nevent: end" << QStringList{"token"} << "";
        QTest::newRow("status 200 error text as events")
            << 200 << "data: not json\n\n" << QStringList{"message"} << "";
        // clang-format on
    }
    void framing()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QStringList, types);
        QFETCH(QString, failure);
        server.failNext(QStringLiteral("POST"), streamPath(), status, body);
        auto stream = newRun();
        const Followed run = follow(stream.get());
        QCOMPARE(run.types, types);
        QCOMPARE(run.ends, 1);
        QVERIFY(run.errorBeforeEnd);
        if (failure.isEmpty()) {
            QVERIFY2(!run.error, qPrintable(textOf(run.error)));
        } else {
            QCOMPARE(run.failures, 1);
            if (failure == QLatin1String("api"))
                QCOMPARE(textOf(run.error), QStringLiteral("HTTP 500: Injected failure"));
            else
                QVERIFY(holds<MalformedJson>(run.error));
        }
        QVERIFY(!stream->isRunning());
    }

    void startFailures()
    {
        // An unknown run: the resume fails before any event with the back end's detail.
        auto resume = api->resumeRun(thread, QStringLiteral("r_missing"),
                                     boost::json::array{boost::json::object{{"type", "approve"}}});
        const Followed r = follow(resume.get());
        QVERIFY(r.types.isEmpty());
        QCOMPARE(textOf(r.error), QStringLiteral("HTTP 404: Not found"));
        QCOMPARE(r.ends, 1);

        LumaqApi offline(QStringLiteral("http://127.0.0.1:1"));
        auto nowhere = offline.replayRun(QStringLiteral("t"), QStringLiteral("r"), 0);
        const Followed n = follow(nowhere.get());
        QVERIFY(holds<NetworkError>(n.error));
        QCOMPARE(n.ends, 1);
    }

    void brokenStreamThenReplay()
    {
        const Followed reference = fullRun();
        QVERIFY(reference.types.size() > 4);

        const int k = 3;
        server.nextScript(QStringLiteral("default"));
        server.breakAfter(k);
        auto broken = newRun();
        const Followed first = follow(broken.get());
        QCOMPARE(first.types, reference.types.mid(0, k));
        QCOMPARE(first.ends, 1);
        QVERIFY(first.errorBeforeEnd);
        // Qt 6.4 reports a connection closed in the middle of a chunked body as a network error,
        // or, when it sees the close while reading, as an ordinary finish. Either way the stream
        // ends once with the events that arrived; the conversation engine takes a run stream that
        // closes before its closing events as a break and replays it.
        QVERIFY(first.failures <= 1);
        QVERIFY2(!first.error || holds<NetworkError>(first.error), qPrintable(textOf(first.error)));
        const QString runId = JsonRead::text(first.events.front().data, "run_id");
        QVERIFY(!runId.isEmpty());

        // The replay gives the events after the first k, to the end.
        auto rest = api->replayRun(thread, runId, k);
        const Followed second = follow(rest.get());
        QVERIFY2(!second.error, qPrintable(textOf(second.error)));
        QCOMPARE(second.types, reference.types.mid(k));
        const auto entries = parseLog(server.requestLog());
        QCOMPARE(lastOf(entries).target, QStringLiteral("/api/threads/%1/runs/%2/events?after=3").arg(thread, runId));
        QCOMPARE(lastOf(entries).header("accept"), QStringLiteral("text/event-stream"));
    }

    void renewedOnceAfter401()
    {
        server.expireTokens();
        server.nextScript(QStringLiteral("default"));
        auto stream = newRun();
        const Followed run = follow(stream.get());
        QVERIFY2(!run.error, qPrintable(textOf(run.error)));
        QCOMPARE(lastType(run), QStringLiteral("end"));
        auto entries = parseLog(server.requestLog());
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        QCOMPARE(countRequests(entries, "POST", streamPath()), 2);

        // A second 401 after the renewal fails the stream with it.
        server.clearLog();
        server.expireTokens();
        server.failNext(QStringLiteral("POST"), streamPath(), 401);
        server.failNext(QStringLiteral("POST"), streamPath(), 401);
        auto again = newRun();
        const Followed failed = follow(again.get());
        QVERIFY(failed.types.isEmpty());
        QCOMPARE(statusOf(failed.error), qint64(401));
        entries = parseLog(server.requestLog());
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        QCOMPARE(countRequests(entries, "POST", streamPath()), 2);
    }

    void listenerStopsFromHandler_data()
    {
        // clang-format off
        QTest::addColumn<QString>("action");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("cancel and deleteLater") << "cancel+deleteLater";
        QTest::newRow("delete") << "delete";
        // clang-format on
    }
    void listenerStopsFromHandler()
    {
        QFETCH(QString, action);
        server.nextScript(QStringLiteral("default"));
        auto stream = newRun();
        QPointer<RunStream> watch(stream.get());
        int ended = 0, later = 0;
        connect(stream.get(), &RunStream::ended, this, [&] { ++ended; });
        const Followed run = follow(stream.get(), 10'000, [&](RunStream* s, const SseEvent&) {
            if (action == QLatin1String("delete")) {
                stream.reset();
            } else {
                s->cancel();
                if (action.endsWith(QLatin1String("deleteLater")))
                    stream.release()->deleteLater();
            }
            return true;
        });
        QCOMPARE(run.types.size(), 1);
        QCOMPARE(run.failures, 0);
        if (watch)
            connect(watch, &RunStream::eventReceived, this, [&] { ++later; });
        // Another whole run turns the event loop long enough for anything left to arrive.
        QCOMPARE(lastType(fullRun()), QStringLiteral("end"));
        QCOMPARE(ended, 0);
        QCOMPARE(later, 0);
        QCOMPARE(bool(watch), action == QLatin1String("cancel"));
        if (watch)
            QVERIFY(!watch->isRunning());
    }

    // Qt sends a request again by itself when its connection closes before the reply's status
    // line. A replay may go again; a request that starts a run must not, since its first copy may
    // have started the run already: the stream fails instead, and its caller decides.
    void aStartIsSentOnceWhateverTheTransport_data()
    {
        // clang-format off
        QTest::addColumn<bool>("arrives");
        QTest::newRow("closed before the request reached the back end") << false;
        QTest::newRow("closed after the request reached the back end") << true;
        // clang-format on
    }
    void aStartIsSentOnceWhateverTheTransport()
    {
        QFETCH(bool, arrives);
        CuttingProxy proxy(server.port());
        QVERIFY(proxy.listen());
        api->baseUrl = proxy.baseUrl();
        const QRegularExpression start(QStringLiteral("^POST /api/threads/[^/]+/runs/stream$"));
        if (arrives)
            proxy.cutReplyAfterBytes(start, 0);
        else
            proxy.dropRequest(start);
        server.nextScript(QStringLiteral("default"));
        auto stream = newRun();
        const Followed run = follow(stream.get());
        QVERIFY(proxy.cut());
        QCOMPARE(proxy.seen(start), 1);
        QVERIFY(run.types.isEmpty());
        QCOMPARE(run.failures, 1);
        QVERIFY2(holds<NetworkError>(run.error), qPrintable(textOf(run.error)));
        const auto runs = server.request("GET", QStringLiteral("/__dev/runs")).body.at("started").to_number<int>();
        QCOMPARE(runs, arrives ? 1 : 0);
    }

    // Every start carries a key of its own; the same key sent again finds the run it started,
    // whether it comes back streamed or plain, and a replay carries none.
    void aStartSentAgainUnderItsKeyFindsItsRun()
    {
        server.nextScript(QStringLiteral("default"));
        auto stream = newRun();
        const Followed run = follow(stream.get());
        QCOMPARE(lastType(run), QStringLiteral("end"));
        const QString runId = JsonRead::text(run.events.front().data, "run_id");
        const QByteArray key = stream->idempotencyKey();
        QVERIFY(!key.isEmpty());
        QVERIFY(key != newRun()->idempotencyKey());

        const auto again = await(api->startRun(thread, stream->body(), key));
        QVERIFY2(!again.error, qPrintable(textOf(again.error)));
        QCOMPARE(JsonRead::text((*again.value)->as_object(), "run_id"), runId);
        const auto otherKey = await(api->startRun(thread, stream->body(), LumaqApi::newIdempotencyKey()));
        QVERIFY(JsonRead::text((*otherKey.value)->as_object(), "run_id") != runId);
        QCOMPARE(server.request("GET", QStringLiteral("/__dev/runs")).body.at("started").to_number<int>(), 2);

        auto replay = api->replayRun(thread, runId, 0);
        QCOMPARE(follow(replay.get()).types, run.types);
        const auto entries = parseLog(server.requestLog());
        QCOMPARE(entries.front().header("idempotency-key"), QString::fromLatin1(key));
        QCOMPARE(entries[1].header("idempotency-key"), QString::fromLatin1(key));
        QCOMPARE(lastOf(entries).header("idempotency-key"), QString());
    }

    // A connection can die without either end noticing. A stream with no byte for the idle time
    // has broken; the back end's keep-alive comments are bytes, so a quiet run is not broken.
    void aSilentStreamBreaks_data()
    {
        // clang-format off
        QTest::addColumn<int>("keepAliveMs");
        QTest::addColumn<bool>("breaks");
        QTest::newRow("no keep-alive") << 3'600'000 << true;
        QTest::newRow("keep-alive comments") << 30 << false;
        // clang-format on
    }
    void aSilentStreamBreaks()
    {
        QFETCH(int, keepAliveMs);
        QFETCH(bool, breaks);
        // Comments every 30 ms keep a stream with an idle limit of 250 ms (four times that in the
        // checking build, where a loaded machine may hold the back end up for longer) alive.
        const int idleMs = 250 * kSlowBuildFactor;
        Timings::current().runStreamIdleMs = idleMs;
        server.request("POST", QStringLiteral("/__dev/keepalive"), boost::json::object{{"ms", keepAliveMs}});
        server.nextEvents(boost::json::parse(R"([{"event":"token","data":{"content":"a"}},{"hold":"quiet"},
                                                {"event":"token","data":{"content":"b"}}])")
                              .as_array());
        // The run goes on once the keep-alive comments went on for the idle time, twice over.
        const int enough = std::max(20, 2 * idleMs / std::max(1, keepAliveMs) + 1);
        QTimer opener;
        opener.setInterval(20);
        QObject::connect(&opener, &QTimer::timeout, [&] {
            if (server.request("GET", QStringLiteral("/__dev/runs")).body.at("keepalives").to_number<int>() >= enough) {
                opener.stop();
                server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", "quiet"}});
            }
        });
        opener.start();
        auto stream = newRun();
        const Followed run = follow(stream.get());
        if (breaks) {
            QCOMPARE(run.types, (QStringList{"metadata", "token"}));
            QCOMPARE(run.failures, 1);
            QVERIFY2(holds<NetworkError>(run.error), qPrintable(textOf(run.error)));
            try {
                std::rethrow_exception(run.error);
            } catch (const NetworkError& e) {
                QCOMPARE(e.code(), QNetworkReply::TimeoutError);
            }
        } else {
            QVERIFY2(!run.error, qPrintable(textOf(run.error)));
            QCOMPARE(run.types, (QStringList{"metadata", "token", "token", "result", "end"}));
        }
    }

    void streamsHaveNoTransferTimeout()
    {
        Timings::current().requestTimeoutMs = 300;
        server.delayNext(QStringLiteral("POST"), streamPath(), 1'000);
        server.nextScript(QStringLiteral("default"));
        auto stream = newRun();
        const Followed run = follow(stream.get());
        QVERIFY2(!run.error, qPrintable(textOf(run.error)));
        QCOMPARE(lastType(run), QStringLiteral("end"));
    }
};

LUMAQ_TEST(RunStreamTest)
#include "tst_run_stream.moc"
