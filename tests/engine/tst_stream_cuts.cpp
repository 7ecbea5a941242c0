// Run streams cut between the client and the development back end by a proxy: at every byte of a
// reply, after every event, before the request arrives, and by a connection gone silent; and the
// replay after such a cut cut in its turn, at every byte and after every event. Whatever the cut,
// the reply ends as the uncut one does, with no event folded twice, one run at the back end, no
// run-starting request sent twice by the transport and nothing left streaming. Cuts that go on
// and on end the reply as failed and incomplete, never as one that looks finished.

#include "cutting_proxy.h"
#include "engine_support.h"
#include "slow_build.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace engine;

namespace {

const QRegularExpression kStart(QStringLiteral("^POST /api/threads/[^/]+/runs/stream$"));
const QRegularExpression kResume(QStringLiteral("^POST /api/threads/[^/]+/runs/[^/]+/resume$"));
const QRegularExpression kReplay(QStringLiteral("^GET /api/threads/[^/]+/runs/[^/]+/events\\?after="));

// Whether a cut after `offset` bytes of a chunked run reply of `size` may come too late to
// happen: past the run's last event only the end of the chunked frame is left ("\r\n0\r\n\r\n"),
// which a client that has the run's end already does not wait for, so on a loaded machine the
// connection may be gone before those bytes would have reached the cut.
bool onlyFrameLeft(qint64 offset, qint64 size)
{
    return offset >= size - 7;
}

// The run that every plain text gets here: metadata, two tokens, result and end (about 450 bytes
// on the wire, so that every byte of it can be cut in a few seconds).
const char* kSmallAnswer = R"({"name":"default","events":[
    {"event":"token","data":{"content":"Hello"}},{"event":"token","data":{"content":" world"}}]})";

// A text naming "approve" gets this: metadata, a token, approval_required, result and end; once
// approved, the continuation (a new message) gets metadata, two tokens, result and end.
const char* kApproval = R"({"name":"approval","keywords":["approve"],"events":[
    {"event":"token","data":{"content":"Drafting. "}},
    {"event":"approval_required","data":{"action_requests":[{"name":"send_email","args":{"to":"anna@example.com"}}],
                                         "review_configs":[{"allowed_decisions":["approve","reject"]}]}},
    {"event":"token","data":{"content":"Sent"},"if_decision":"approve"},
    {"event":"token","data":{"content":" to Anna."},"if_decision":"approve"}]})";

// A richer answer for the cuts between events: metadata, three tokens, a step, result and end.
const char* kAnswer = R"([{"event":"token","data":{"content":"Hello"}},
                          {"event":"step","data":{"tool":"web_search","event":"tool_start","label":"Looking"}},
                          {"event":"token","data":{"content":", wide"}},
                          {"event":"token","data":{"content":" world"}}])";

// Runs the event loop until done() holds or time runs out; checks after every timer tick of 1 ms,
// so a passing wait costs no more than the work it waits for.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10'000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    limit.start(timeoutMs);
    loop.exec();
    return done();
}

// What a reply ended as.
struct Ending {
    QString text;
    QString status;
    QString error;
    int steps = 0;
    bool approval = false;
    std::optional<qint64> events;  // seen, in its run's own numbering

    // The same answer, and every event of the run exactly once: the closing "end" may be missing
    // when the cut came right after "result", which completes the answer by itself.
    bool sameAs(const Ending& whole) const
    {
        return text == whole.text && status == whole.status && error == whole.error && steps == whole.steps &&
               approval == whole.approval && events && whole.events &&
               (*events == *whole.events || *events == *whole.events - 1);
    }
    QString describe() const
    {
        return QStringLiteral("text \"%1\", status %2, error \"%3\", steps %4, approval %5, events %6")
            .arg(text, status, error)
            .arg(steps)
            .arg(approval)
            .arg(events ? QString::number(*events) : QStringLiteral("?"));
    }
};

Ending endingOf(const ChatMessage& m)
{
    return {m.text,
            m.status.value_or(QString()),
            m.error.value_or(QString()),
            int(m.steps.size()),
            m.approval.has_value(),
            m.runEventsSeen()};
}

// What a sweep of cuts came to, written out once it has passed, so that the run shows the figures
// and not only that they held.
struct Sweep {
    qint64 cuts = 0;
    qint64 same = 0;
    qint64 duplicated = 0;  // events seen beyond those of the whole reply
    qint64 streaming = 0;   // replies still streaming once the cut reply settled
    qint64 unended = 0;     // replies that differ from the whole one and yet show no failure

    void add(const Ending& cut, const Ending& whole, Engine& f)
    {
        ++cuts;
        same += cut.sameAs(whole);
        unended += !cut.sameAs(whole) && cut.status != u"error";
        if (cut.events && whole.events)
            duplicated += std::max<qint64>(0, *cut.events - *whole.events);
        streaming += f.state->streaming();
    }
    void report(const char* what, qint64 runs) const
    {
        qInfo("%s cut at each of %lld byte offsets: %lld ended as the whole one, %lld runs started, %lld duplicated "
              "events, %lld left streaming, %lld looking finished without their end",
              what, qlonglong(cuts), qlonglong(same), qlonglong(runs), qlonglong(duplicated), qlonglong(streaming),
              qlonglong(unended));
    }
};

// Whether a reply needed as many replays as it must: one for each cut made (`needed`). On a loaded
// machine a replay can go silent past the tests' shortened silence limit and be replayed once
// more; never more than the engine allows in a row before it gives a reply up.
bool replaysWithinBound(int replays, int needed)
{
    return replays >= needed && replays <= needed + kReplaysInARow;
}

// A shorter idle time for run streams for one test; the default comes back afterwards.
// A healthy stream must never reach the limit: in the checking build it is scaled for its speed.
struct StreamIdle {
    explicit StreamIdle(int ms) { Timings::current().runStreamIdleMs = ms * kSlowBuildFactor; }
    ~StreamIdle() { Timings::current().runStreamIdleMs = Timings().runStreamIdleMs; }
};

// A pause between replays for one test; the default comes back afterwards.
struct ReplayPause {
    explicit ReplayPause(int ms) { Timings::current().runReplayPauseMs = ms; }
    ~ReplayPause() { Timings::current().runReplayPauseMs = Timings().runReplayPauseMs; }
};

}  // namespace

class StreamCutsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(scripts.isValid());
        writeScript(QStringLiteral("default.json"), kSmallAnswer);
        writeScript(QStringLiteral("approval.json"), kApproval);
        QVERIFY(server.start({QStringLiteral("--scripts"), scripts.path()}));
        proxy = std::make_unique<CuttingProxy>(server.port());
        QVERIFY(proxy->listen());
    }
    void init()
    {
        server.reset();
        proxy->disarm();
    }

    // Every byte offset of a streamed reply: from a cut before its status line (where the
    // transport would send the request again by itself), through the header and the first event
    // (the run not known yet), to one inside the frame of the last chunk.
    void aReplyCutAtAnyByteEndsAsTheWholeOne()
    {
        StreamIdle idle(300);  // a few cuts leave the connection open and silent
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = send(f);
        QVERIFY2(whole.sameAs({QStringLiteral("Hello world"), QStringLiteral("done"), {}, 0, false, 5}),
                 qPrintable(whole.describe()));
        const qint64 size = proxy->replyBytes(kStart);
        QVERIFY(size > 300);

        const qint64 runsBefore = runsStarted();
        Sweep sweep;
        for (qint64 offset = 0; offset < size; ++offset) {
            const QString where = QStringLiteral("cut after %1 of %2 bytes").arg(offset).arg(size);
            proxy->cutReplyAfterBytes(kStart, offset);
            const int startsBefore = proxy->seen(kStart);
            const Ending cut = send(f);
            sweep.add(cut, whole, f);
            QVERIFY2(proxy->cut() || onlyFrameLeft(offset, size), qPrintable(where));
            QVERIFY2(cut.sameAs(whole), qPrintable(where + QStringLiteral(": ") + cut.describe()));
            QVERIFY2(proxy->seen(kStart) - startsBefore == 1, qPrintable(where + QStringLiteral(": start sent again")));
            QVERIFY2(!f.state->streaming(), qPrintable(where));
        }
        // Each cut run ended with the whole answer, so each made at least one run: one each.
        QCOMPARE(runsStarted() - runsBefore, size);
        sweep.report("reply", runsStarted() - runsBefore);
    }

    void aReplyCutAfterAnyEventEndsAsTheWholeOne_data()
    {
        // clang-format off
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("replays");
        QTest::newRow("after the header, before any event") << 0 << 1;
        QTest::newRow("after metadata: the run is known") << 1 << 1;
        QTest::newRow("in the middle of the answer") << 3 << 1;
        QTest::newRow("after the last content event") << 5 << 1;
        // A received "result" is the complete answer: nothing is asked for after it.
        QTest::newRow("after result, before end") << 6 << 0;
        // clang-format on
    }
    void aReplyCutAfterAnyEventEndsAsTheWholeOne()
    {
        QFETCH(int, events);
        QFETCH(int, replays);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = send(f, kAnswer);
        QVERIFY2(whole.sameAs({QStringLiteral("Hello, wide world"), QStringLiteral("done"), {}, 1, false, 7}),
                 qPrintable(whole.describe()));
        proxy->cutReplyAfterEvents(kStart, events);
        const qint64 runsBefore = runsStarted();
        const int startsBefore = proxy->seen(kStart);
        const int replaysBefore = proxy->seen(kReplay);
        const Ending cut = send(f, kAnswer);
        QVERIFY(proxy->cut());
        QVERIFY2(cut.sameAs(whole), qPrintable(cut.describe()));
        QCOMPARE(runsStarted() - runsBefore, 1);
        QCOMPARE(proxy->seen(kStart) - startsBefore, 1);
        const int replayed = proxy->seen(kReplay) - replaysBefore;
        if (replays == 0)
            QCOMPARE(replayed, 0);
        else
            QVERIFY2(replaysWithinBound(replayed, replays), qPrintable(QString::number(replayed)));
        QVERIFY(f.unsent.isEmpty());
    }

    // The replay after a cut is cut in its turn, after each of its events: it is replayed again
    // from the events seen by then (after a pause, when it brought nothing), and the reply ends
    // as the uncut one.
    void aReplayCutAfterAnyEventEndsAsTheWholeOne_data()
    {
        // clang-format off
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        // The answer's 7 events: metadata, three tokens and a step, result (6th) and end.
        for (const int first : {0, 1, 3, 5}) {
            for (int second = 0; second < 7 - first; ++second)
                QTest::addRow("stream cut after %d events, its replay after %d more", first, second) << first << second;
        }
        // clang-format on
    }
    void aReplayCutAfterAnyEventEndsAsTheWholeOne()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        ReplayPause pause(1);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = send(f, kAnswer);
        proxy->cutReplyAfterEvents(kStart, first);
        proxy->thenCutReplyAfterEvents(kReplay, second);
        const qint64 runsBefore = runsStarted();
        const int startsBefore = proxy->seen(kStart);
        const int replaysBefore = proxy->seen(kReplay);
        const Ending cut = send(f, kAnswer);
        QVERIFY(proxy->cut());
        QVERIFY2(cut.sameAs(whole), qPrintable(cut.describe()));
        QCOMPARE(runsStarted() - runsBefore, 1);
        QCOMPARE(proxy->seen(kStart) - startsBefore, 1);
        // A replay that brought the result completes the answer; else one more follows.
        const bool resultReplayed = first + second >= 6;
        const int replayed = proxy->seen(kReplay) - replaysBefore;
        QVERIFY2(replaysWithinBound(replayed, resultReplayed ? 1 : 2), qPrintable(QString::number(replayed)));
        QVERIFY(f.unsent.isEmpty());
    }

    // The replay after a cut is cut at each of its byte offsets, from before its status line to
    // inside the frame of its last chunk.
    void aReplayCutAtAnyByteEndsAsTheWholeOne()
    {
        StreamIdle idle(300);  // a few cuts leave the connection open and silent
        ReplayPause pause(1);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = send(f, kAnswer);
        proxy->cutReplyAfterEvents(kStart, 1);  // after metadata: the run is known
        QVERIFY2(send(f, kAnswer).sameAs(whole), "a single cut");
        const qint64 size = proxy->replyBytes(kReplay);
        QVERIFY(size > 300);

        const qint64 runsBefore = runsStarted();
        Sweep sweep;
        for (qint64 offset = 0; offset < size; ++offset) {
            const QString where = QStringLiteral("replay cut after %1 of %2 bytes").arg(offset).arg(size);
            proxy->cutReplyAfterEvents(kStart, 1);
            proxy->thenCutReplyAfterBytes(kReplay, offset);
            const int startsBefore = proxy->seen(kStart);
            const Ending cut = send(f, kAnswer);
            sweep.add(cut, whole, f);
            QVERIFY2(proxy->cut() || onlyFrameLeft(offset, size), qPrintable(where));
            QVERIFY2(cut.sameAs(whole), qPrintable(where + QStringLiteral(": ") + cut.describe()));
            QVERIFY2(proxy->seen(kStart) - startsBefore == 1, qPrintable(where + QStringLiteral(": start sent again")));
            QVERIFY2(!f.state->streaming(), qPrintable(where));
        }
        QCOMPARE(runsStarted() - runsBefore, size);
        sweep.report("replay after a cut", runsStarted() - runsBefore);
    }

    // Replays that keep breaking before they bring anything are given up after a bounded number,
    // with growing pauses between them: the reply fails and says that it is incomplete, keeps
    // what it had, and the queue waits.
    void aReplayThatKeepsBreakingFailsAsIncomplete()
    {
        ReplayPause pause(1);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        proxy->cutReplyAfterEvents(kStart, 2);  // metadata and "Hello"
        for (int i = 0; i < 6; ++i)
            proxy->thenCutReplyAfterEvents(kReplay, 0);  // the header, then nothing
        const int replaysBefore = proxy->seen(kReplay);
        awaitTask(f.state->newThread());
        server.nextEvents(events(kAnswer));
        awaitTask(f.state->send(QStringLiteral("Say hello")));
        const auto reply = f.last();
        QVERIFY(awaitTask(f.state->send(QStringLiteral("next"))));
        QVERIFY(waitFor([&] { return f.settled(reply); }));
        QVERIFY(!reply->streaming);
        QCOMPARE(reply->text, QStringLiteral("Hello"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("error"));
        QVERIFY2(reply->error.value_or(QString()).startsWith(QStringLiteral("This answer is incomplete")),
                 qPrintable(reply->error.value_or(QString())));
        // Five replays in a row that bring nothing, each after the two events seen. On a loaded
        // machine the proxy now and then lets one replay's first bytes through before its cut,
        // which counts as progress and allows one more; never more than the cuts lined up.
        const int replayed = proxy->seen(kReplay) - replaysBefore;
        QVERIFY2(replayed >= 5 && replayed <= 6, qPrintable(QString::number(replayed)));
        const auto replays =
            requests(server, "GET", QStringLiteral("/api/threads/%1/runs/%2/events").arg(f.threadId(), *reply->runId));
        QCOMPARE(int(replays.size()), replayed);
        for (const auto& r : replays)
            QVERIFY(text(r, "target").endsWith(QStringLiteral("after=2")));
        QVERIFY(f.state->queuePaused);
        QCOMPARE(f.state->queue, QStringList{QStringLiteral("next")});
        QVERIFY(!f.state->streaming());
    }

    // Stop between two replays: the pause before the next replay is not waited out, and the
    // run's own closing events end the reply.
    void stopBetweenReplaysEndsTheReply()
    {
        ReplayPause pause(3'600'000);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        proxy->cutReplyAfterEvents(kStart, 2);
        proxy->thenCutReplyAfterEvents(kReplay, 0);
        const int replaysBefore = proxy->seen(kReplay);
        awaitTask(f.state->newThread());
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Thinking"}},{"hold":"never"},
                                     {"event":"token","data":{"content":" done"}}])"));
        awaitTask(f.state->send(QStringLiteral("Think long")));
        const auto reply = f.last();
        // Both cuts made: the reply now waits out the pause before its next replay.
        QVERIFY(waitFor([&] { return proxy->cut(); }));
        QCOMPARE(proxy->seen(kReplay) - replaysBefore, 1);
        QVERIFY(reply->streaming);
        awaitTask(f.state->cancel());
        QVERIFY(waitFor([&] { return f.settled(reply); }));
        QVERIFY(!reply->streaming);
        QCOMPARE(reply->text, QStringLiteral("Thinking"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("cancelled"));
        QVERIFY(!reply->error);
        // The replay after the stop brings the run's closing events.
        const int replayed = proxy->seen(kReplay) - replaysBefore;
        QVERIFY2(replaysWithinBound(replayed, 2), qPrintable(QString::number(replayed)));
    }

    // The request dies on its way and the back end never hears of it. Asked for again under the
    // send's key, the run starts then, once.
    void aStartThatNeverArrivedIsMadeOnce()
    {
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = send(f);
        proxy->dropRequest(kStart);
        const qint64 runsBefore = runsStarted();
        const Ending cut = send(f);
        QVERIFY(proxy->cut());
        QVERIFY2(cut.sameAs(whole), qPrintable(cut.describe()));
        QCOMPARE(runsStarted() - runsBefore, 1);
        const auto streamed = requests(server, "POST", QStringLiteral("/api/threads/%1/runs/stream").arg(f.threadId()));
        QCOMPARE(streamed.size(), size_t(0));
        const auto asked = requests(server, "POST", QStringLiteral("/api/threads/%1/runs").arg(f.threadId()));
        QCOMPARE(asked.size(), size_t(1));
        const auto& headers = asked.front().at("headers").as_object();
        QVERIFY(headers.contains("idempotency-key"));
        QVERIFY(!headers.at("idempotency-key").as_string().empty());
    }

    // After an approval the continuation is a new message, while the back end numbers the run's
    // events once for the whole run: a replay of the continuation starts after its own events,
    // never before the pause (which would bring the approval back as a second card).
    void anApprovedRunCutAtAnyByteEndsAsTheWholeOne()
    {
        StreamIdle idle(300);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = approveAndFinish(f);
        QVERIFY2(whole.sameAs({QStringLiteral("Sent to Anna."), QStringLiteral("done"), {}, 0, false, 10}),
                 qPrintable(whole.describe()));
        const qint64 size = proxy->replyBytes(kResume);
        QVERIFY(size > 300);

        const qint64 runsBefore = runsStarted();
        Sweep sweep;
        for (qint64 offset = 0; offset < size; ++offset) {
            const QString where = QStringLiteral("continuation cut after %1 of %2 bytes").arg(offset).arg(size);
            proxy->cutReplyAfterBytes(kResume, offset);
            const int resumesBefore = proxy->seen(kResume);
            const Ending cut = approveAndFinish(f);
            sweep.add(cut, whole, f);
            QVERIFY2(proxy->cut() || onlyFrameLeft(offset, size), qPrintable(where));
            QVERIFY2(cut.sameAs(whole), qPrintable(where + QStringLiteral(": ") + cut.describe()));
            QVERIFY2(proxy->seen(kResume) - resumesBefore == 1,
                     qPrintable(where + QStringLiteral(": resume sent again")));
            QVERIFY2(approvalCards(f) == 1, qPrintable(where));
            QVERIFY2(!f.state->streaming(), qPrintable(where));
        }
        QCOMPARE(runsStarted() - runsBefore, size);
        sweep.report("continuation after an approval", runsStarted() - runsBefore);
    }

    // The decision dies on its way: the run still waits for it, so it is sent again, once.
    void aDecisionThatNeverArrivedIsSentAgain()
    {
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = approveAndFinish(f);
        proxy->dropRequest(kResume);
        const Ending cut = approveAndFinish(f);
        QVERIFY(proxy->cut());
        QVERIFY2(cut.sameAs(whole), qPrintable(cut.describe()));
        QCOMPARE(approvalCards(f), 1);
        const auto resumed = f.last();
        const QString runPath =
            QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), resumed->runId.value_or(QString()));
        const auto resumes = requests(server, "POST", runPath + QStringLiteral("/resume"));
        QCOMPARE(resumes.size(), size_t(1));
        QVERIFY(!text(resumes.front().at("headers"), "idempotency-key").isEmpty());
        QCOMPARE(requests(server, "GET", runPath + QStringLiteral("/events")).size(), size_t(0));
    }

    void anApprovedRunCutAfterAnyEventEndsAsTheWholeOne_data()
    {
        // clang-format off
        QTest::addColumn<int>("events");
        for (int k = 0; k <= 4; ++k)
            QTest::addRow("continuation cut after %d events", k) << k;
        // clang-format on
    }
    void anApprovedRunCutAfterAnyEventEndsAsTheWholeOne()
    {
        QFETCH(int, events);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        const Ending whole = approveAndFinish(f);
        proxy->cutReplyAfterEvents(kResume, events);
        const qint64 runsBefore = runsStarted();
        const Ending cut = approveAndFinish(f);
        QVERIFY(proxy->cut());
        QVERIFY2(cut.sameAs(whole), qPrintable(cut.describe()));
        QCOMPARE(runsStarted() - runsBefore, 1);
        QCOMPARE(approvalCards(f), 1);
        // The replay goes on after the pause's five events and those the continuation saw; none
        // follows a "result" (the fourth event).
        const auto resumed = f.last();
        const auto replays = requests(
            server, "GET",
            QStringLiteral("/api/threads/%1/runs/%2/events").arg(f.threadId(), resumed->runId.value_or(QString())));
        if (events < 4)
            QVERIFY2(replaysWithinBound(int(replays.size()), 1), qPrintable(QString::number(replays.size())));
        else
            QCOMPARE(replays.size(), size_t(0));
        if (!replays.empty())
            QVERIFY(text(replays.front(), "target").endsWith(QStringLiteral("after=%1").arg(5 + events)));
    }

    // A connection can die without either end noticing: a stream that brings nothing for the set
    // time is a break like any other, and the reply is replayed.
    void aSilentStreamIsReplayed()
    {
        StreamIdle idle(400);
        Engine f(server);
        const auto reply = startSilentAnswer(f);
        QVERIFY(reply);
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        QVERIFY(waitFor([&] { return !requests(server, "GET", runPath + QStringLiteral("/events")).empty(); }));
        release(server, "silence");
        QVERIFY(endsWhole(f, reply));
        const auto replays = requests(server, "GET", runPath + QStringLiteral("/events"));
        QVERIFY2(replaysWithinBound(int(replays.size()), 1), qPrintable(QString::number(replays.size())));
        for (const auto& r : replays)
            QVERIFY(text(r, "target").endsWith(QStringLiteral("after=2")));
    }

    // A back end that writes no keep-alive comments says nothing for as long as a tool step takes.
    // Silent replays beyond those the engine allows in a row do not fail the reply while the
    // run's own state says it is still going; once the step ends, the answer comes whole.
    void aLongSilentStepIsFollowedWhileTheRunGoesOn()
    {
        StreamIdle idle(100);
        ReplayPause pause(1);
        Engine f(server);
        const auto reply = startSilentAnswer(f);
        QVERIFY(reply);
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        const auto replayed = [&] { return int(requests(server, "GET", runPath + QStringLiteral("/events")).size()); };
        waitFor([&] { return replayed() > kReplaysInARow + 2 || f.settled(reply); }, 30'000 * kSlowBuildFactor);
        QVERIFY(reply->streaming);
        QVERIFY2(replayed() > kReplaysInARow + 2, qPrintable(QString::number(replayed())));
        QVERIFY(!requests(server, "GET", runPath).empty());
        QVERIFY2(!reply->error, qPrintable(reply->error.value_or(QString())));
        release(server, "silence");
        QVERIFY(endsWhole(f, reply));
    }

    // A silent stream is followed on while the run goes on, so a reply that shows nothing is
    // replayed again and again; it still moves to the background at the deadline it started with.
    void aBlankReplyThatKeepsGoingSilentMovesAtItsFirstDeadline()
    {
        StreamIdle idle(100);
        ReplayPause pause(1);
        // Many silences fit before the deadline, each followed by a replay.
        const int deadline = 12 * Timings::current().runStreamIdleMs;
        EngineTimings timings(deadline, 3'600'000);
        Engine f(server);
        server.request("POST", QStringLiteral("/__dev/keepalive"), boost::json::object{{"ms", 3'600'000}});
        server.nextEvents(events(R"([{"hold":"silence"},{"event":"token","data":{"content":"Late"}}])"));
        QElapsedTimer sinceSent;
        sinceSent.start();
        awaitTask(f.state->send(QStringLiteral("Think long")));
        const auto reply = f.last();
        QVERIFY(waitFor([&] { return reply->runId.has_value(); }));
        const QString replayPath = QStringLiteral("/api/threads/%1/runs/%2/events").arg(f.threadId(), *reply->runId);
        qint64 movedAfter = -1;
        size_t replaysBefore = 0;
        QObject::connect(f.state.get(), &AppState::notice, f.state.get(), [&] {
            if (movedAfter < 0) {
                movedAfter = sinceSent.elapsed();
                replaysBefore = requests(server, "GET", replayPath).size();
            }
        });
        QVERIFY2(
            waitFor([&] { return reply->background; }, 10 * deadline),
            qPrintable(QStringLiteral("still live after %1 replays").arg(requests(server, "GET", replayPath).size())));
        QCOMPARE(f.count(QStringLiteral("Taking a while")), 1);
        // (a coarse timer may fire up to 5 % early)
        QVERIFY2(movedAfter >= deadline - deadline / 20, qPrintable(QString::number(movedAfter)));
        QVERIFY2(replaysBefore >= 2, qPrintable(QString::number(replaysBefore)));
        QVERIFY(reply->text.isEmpty() && reply->streaming && !reply->error);
        release(server, "silence");
    }

    // Streams that keep going silent while the run ends: when the back end then says the run is
    // over, its rest is fetched once more and the reply ends as the run did.
    void aSilentRunThatEndedMeanwhileEndsTheReplyAsItEnded_data()
    {
        // clang-format off
        QTest::addColumn<QString>("ending");  // the script's events after "Still "
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("done") << R"({"event":"token","data":{"content":"here"}})"
                              << "done" << "Still here" << "";
        QTest::newRow("error") << R"({"event":"error","data":{"message":"Tool crashed"}},{"event":"end"})"
                               << "error" << "Still " << "Tool crashed";
        QTest::newRow("cancelled") << R"({"event":"result","data":{"status":"cancelled"}},{"event":"end"})"
                                   << "cancelled" << "Still " << "";
        QTest::newRow("waiting for approval")
            << R"({"event":"approval_required","data":{"action_requests":[{"name":"send_email","args":{}}]}})"
            << "waiting_approval" << "Still " << "";
        // clang-format on
    }
    void aSilentRunThatEndedMeanwhileEndsTheReplyAsItEnded()
    {
        QFETCH(QString, ending);
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(QString, error);
        StreamIdle idle(100);
        ReplayPause pause(1);
        Engine f(server);
        f.state->api().baseUrl = proxy->baseUrl();
        // The reply says "Still " and its stream goes silent; so does every replay until the engine
        // asks the run's state. By then the run, which waits for nothing, has long ended.
        proxy->silenceReplyAfterEvents(kStart, 2);
        for (int i = 0; i < kReplaysInARow; ++i)
            proxy->thenSilenceReplyAfterEvents(kReplay, 0);
        server.nextEvents(
            events((QStringLiteral(R"([{"event":"token","data":{"content":"Still "}},)") + ending + QStringLiteral("]"))
                       .toUtf8()
                       .constData()));
        awaitTask(f.state->send(QStringLiteral("Think long")));
        const auto reply = f.last();
        QVERIFY(waitFor([&] { return f.settled(reply); }, 30'000 * kSlowBuildFactor));
        QVERIFY(proxy->cut());
        QVERIFY(reply->runId);
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        QVERIFY(!requests(server, "GET", runPath).empty());
        const QByteArray bearer = f.state->api().accessToken->toUtf8();
        QCOMPARE(engine::text(server.request("GET", runPath, nullptr, bearer).body, "status"), status);
        QVERIFY(!reply->streaming);
        QCOMPARE(reply->status.value_or(QString()), status);
        QCOMPARE(reply->text, text);
        QCOMPARE(reply->error.value_or(QString()), error);
    }

    // A back end that writes keep-alive comments into a quiet stream tells how often it does so:
    // once a few of them are missed, the connection counts as dead, long before the limit kept
    // for a stream that has shown nothing of the kind (left at its 45 s here).
    void aSilenceOfAFewKeepAlivesIsABreak()
    {
        server.request("POST", QStringLiteral("/__dev/keepalive"), boost::json::object{{"ms", 50}});
        Engine f(server);
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Still "}},{"hold":"quiet"},
                                     {"event":"token","data":{"content":"here"}}])"));
        awaitTask(f.state->send(QStringLiteral("Think long")));
        const auto reply = f.last();
        QVERIFY(waitFor([&] { return reply->runId.has_value(); }));
        const QString runPath = QStringLiteral("/api/threads/%1/runs/%2").arg(f.threadId(), *reply->runId);
        const auto keepAlives = [&] {
            return server.request("GET", QStringLiteral("/__dev/runs")).body.at("keepalives").to_number<int>();
        };
        QVERIFY(waitFor([&] { return keepAlives() >= 3; }));
        // The back end falls silent, as a connection that died without a word would be.
        server.request("POST", QStringLiteral("/__dev/keepalive"), boost::json::object{{"ms", 3'600'000}});
        QVERIFY(requests(server, "GET", runPath + QStringLiteral("/events")).empty());
        QVERIFY(waitFor([&] { return !requests(server, "GET", runPath + QStringLiteral("/events")).empty(); },
                        10'000 * kSlowBuildFactor));
        release(server, "quiet");
        QVERIFY(waitFor([&] { return f.settled(reply); }));
        QCOMPARE(reply->text, QStringLiteral("Still here"));
        QCOMPARE(reply->status.value_or(QString()), QStringLiteral("done"));
        const auto replays = requests(server, "GET", runPath + QStringLiteral("/events"));
        QVERIFY2(replaysWithinBound(int(replays.size()), 1), qPrintable(QString::number(replays.size())));
        for (const auto& r : replays)
            QVERIFY(text(r, "target").endsWith(QStringLiteral("after=2")));
    }

private:
    void writeScript(const QString& name, const char* json)
    {
        QFile file(scripts.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // Starts an answer that says "Still " and then nothing until the test releases "silence", on
    // a back end that writes no keep-alive comments; its reply once the run is known, else none.
    std::shared_ptr<ChatMessage> startSilentAnswer(Engine& f)
    {
        server.request("POST", QStringLiteral("/__dev/keepalive"), boost::json::object{{"ms", 3'600'000}});
        server.nextEvents(events(R"([{"event":"token","data":{"content":"Still "}},{"hold":"silence"},
                                     {"event":"token","data":{"content":"here"}}])"));
        awaitTask(f.state->send(QStringLiteral("Think long")));
        auto reply = f.last();
        if (!reply || !waitFor([&] { return reply->runId.has_value(); }))
            return nullptr;
        return reply;
    }

    // Whether the silent answer, released, ends as it would have without the silence.
    static bool endsWhole(Engine& f, const std::shared_ptr<ChatMessage>& reply)
    {
        return waitFor([&] { return f.settled(reply); }) && reply->text == u"Still here" &&
               reply->status.value_or(QString()) == u"done" && !reply->error;
    }

    qint64 runsStarted()
    {
        return server.request("GET", QStringLiteral("/__dev/runs")).body.at("started").to_number<qint64>();
    }

    // Sends a text in a new chat and waits for its reply to settle; without a script the back
    // end plays the small answer (or the approval, for a text naming it).
    Ending send(Engine& f, const char* script = nullptr, const char* input = "Say hello")
    {
        awaitTask(f.state->newThread());
        if (script)
            server.nextEvents(events(script));
        awaitTask(f.state->send(QString::fromLatin1(input)));
        const auto reply = f.last();
        if (!reply || reply->role != Role::Assistant || !waitFor([&] { return f.settled(reply) && !reply->streaming; }))
            return {QStringLiteral("<still streaming>")};
        return endingOf(*reply);
    }

    // Asks for the approval in a new chat, approves, and waits for the continuation to settle.
    Ending approveAndFinish(Engine& f)
    {
        const Ending asking = send(f, nullptr, "Please approve this email");
        const auto asked = f.state->messages.back();
        if (!asking.approval || asking.status != u"waiting_approval" || asking.events != 5)
            return {QStringLiteral("<no approval> ") + asking.describe()};
        awaitTask(f.state->decide(asked, events(R"([{"type":"approve"}])"), QStringLiteral("approved"), std::nullopt));
        const auto resumed = f.last();
        if (resumed == asked || !waitFor([&] { return f.settled(resumed) && !resumed->streaming; }))
            return {QStringLiteral("<still streaming>")};
        return endingOf(*resumed);
    }

    static int approvalCards(Engine& f)
    {
        int n = 0;
        for (const auto& m : f.state->messages)
            n += m->approval.has_value();
        return n;
    }

    QTemporaryDir scripts;
    DevServer server;
    std::unique_ptr<CuttingProxy> proxy;
};

LUMAQ_TEST(StreamCutsTest)
#include "tst_stream_cuts.moc"
