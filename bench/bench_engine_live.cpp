// Conversation engine figures against the development back end over loopback:
//  (1) token latency: the back end stamps each "token" event with the monotonic clock as it
//      emits it (500 events a second); the time until AppState announces the changed message
//      (messageUpdated) is recorded per event: p50, p95, p99, max;
//  (2) a background poll pass over 20 runs: the run states are asked together; the pass is
//      compared with one round trip, with 20 requests one after the other, and with Qt's own
//      network stack asked for the same 20 addresses at once (the floor any pass can reach).
//
//   build/bench/bench_engine_live [events=2000]
//
// Both clocks are CLOCK_MONOTONIC of the same machine (std::chrono::steady_clock on Linux).

#include "bench/support/bench_support.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <qcoro/qcorotask.h>

namespace {

using Steady = std::chrono::steady_clock;

// Takes its own copy of the samples, since sorting must not disturb the caller's order, and picks
// the nearest rank rather than interpolating. For 2,000 samples and p = 0.95 the index is 0.95 ×
// 1999 + 0.5 = 1899.55, cut to 1899; p = 1.0 gives the last index, the maximum. An empty list
// gives 0. The cap at size − 1 keeps a p above 1 inside the list.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// With the 30 timings of part (2) the index is 0.5 × 29 + 0.5 = 15, so an even count gives the
// upper of the two middle values, not their mean.
double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

double msSince(Steady::time_point t)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

// Keeps Qt's events flowing on this thread while waiting, so the signal handlers that make the
// condition true can run. It returns silently when the time is up; a caller that must know which
// happened has to test the condition again.
void spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && Steady::now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and so becomes 10, the smallest count; without
    // an argument 2,000 events are sent.
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    // Declared before the state, so it is destroyed after it.
    QProcess server;
    // Only the error output goes straight to the terminal; standard output stays readable through
    // the QProcess.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const bench::DevServer backEnd =
        bench::startDevServer(server, QStringLiteral(ORIVEL_DEVSERVER_BIN),
                              {QStringLiteral("--delay-scale"), QStringLiteral("1"), QStringLiteral("--scripts"),
                               QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/scripts")});
    const QString base = backEnd.base, identifier = backEnd.identifier, code = backEnd.code;
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_engine_live: the development back end did not start\n");
        return 1;
    }

    // One hour, far longer than the benchmark takes, and set before the state is built, so a timed
    // pass cannot mix its requests with the measured ones.
    Timings::current().backgroundPollMs = 3'600'000;  // passes are driven by hand
    FakeDesktopServices made = ServicesFactory::makeFakes();
    // Has to happen before made.services is moved into the state on the next statement, so that
    // the address is already stored when the state is constructed.
    made.preferences->setText(QStringLiteral("lumaq.baseUrl"), base);
    AppState state(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = base;
    const auto tokens = QCoro::waitFor(
        state.api().post(QStringLiteral("/api/auth/verify"),
                         boost::json::value(boost::json::object{{"identifier", JsonRead::toUtf8(identifier)},
                                                                {"code", JsonRead::toUtf8(code)}})));
    // Signing in comes before everything else: rawConcurrent below dereferences the access token
    // to build its own header.
    QCoro::waitFor(state.adoptAuthResponse(tokens->as_object(), identifier));
    // Sends a control request to the back end and returns only when it is answered, so a script is
    // in place before the request that is to use it goes out.
    auto dev = [&](const char* path, boost::json::object body) {
        QCoro::waitFor(state.api().post(QString::fromUtf8(path), boost::json::value(std::move(body))));
    };

    // (1) token latency at 500 events a second.
    boost::json::array events;
    // A delay of 2 ms per event gives 1000 / 2 = 500 events a second, so 2,000 events take at
    // least 4 seconds. The semicolon after each stamp is needed because the reply joins all
    // contents into one text.
    for (int i = 0; i < count; ++i)
        events.push_back(
            boost::json::object{{"delay_ms", 2}, {"event", "token"}, {"data", {{"content", "{{mono_ns}};"}}}});
    dev("/__dev/next-script", boost::json::object{{"events", std::move(events)}});
    std::vector<double> latencies;
    // Reserved up front, so that growing the list does not hold up the handler while events are
    // arriving.
    latencies.reserve(size_t(count));
    // How many characters of the reply have been turned into samples so far; the handler reads
    // only what lies beyond.
    qsizetype seen = 0;
    std::shared_ptr<ChatMessage> reply;
    // While reply is still null, notifications are ignored and seen stays 0; text that has
    // gathered by then is read with the next notification that follows.
    QObject::connect(&state, &AppState::messageUpdated, [&](const std::shared_ptr<ChatMessage>& m) {
        // The clock is read before anything else, so the work of splitting and parsing is not
        // charged to the latency.
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
        // Leaves out other messages and changes that added no text.
        if (m != reply || m->text.size() <= seen)
            return;
        const QString added = m->text.mid(seen);
        seen = m->text.size();
        // One notification may carry several tokens, and each gets its own sample against the same
        // arrival time. With now at 5,000,000 and added text "2000000;4000000;" the samples are
        // 3.0 and 1.0 ms.
        for (const QString& stamp : added.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            latencies.push_back(double(now - stamp.toLongLong()) / 1e6);
    });
    const auto started = Steady::now();
    QCoro::waitFor(state.send(QStringLiteral("latency")));
    reply = state.messages.back();
    // Ends when the state no longer follows the reply, or after 60 seconds; the figures then cover
    // the samples received until that point.
    spinUntil([&] { return !state.isFollowed(reply.get()); }, 60'000);
    const double seconds = msSince(started) / 1000.0;
    std::printf("token latency, back end emit -> AppState::messageUpdated, %zu events in %.1f s (%.0f/s):\n",
                latencies.size(), seconds, double(latencies.size()) / seconds);
    std::printf("  p50 %.3f ms  p95 %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.95), percentile(latencies, 0.99), percentile(latencies, 1.0));

    // (2) a poll pass over 20 runs that are still running.
    const QString threadId = state.currentThread->id;
    std::vector<std::shared_ptr<ChatMessage>> held;
    // The held script must be set again before each post, since it applies to the next run only.
    // The gate keeps all 20 runs unfinished until it is released at the end.
    for (int i = 0; i < 20; ++i) {
        dev("/__dev/next-script",
            boost::json::object{{"events", boost::json::array{boost::json::object{{"hold", "bench"}}}}});
        const auto posted = QCoro::waitFor(
            state.api().post(QStringLiteral("/api/threads/") + threadId + QStringLiteral("/runs"),
                             boost::json::value(LumaqApi::runBody(QStringLiteral("run %1").arg(i),
                                                                  state.clientContext(), state.mind, std::nullopt))));
        // A message made by hand stands in for a reply the user left behind: the run id is what
        // ties it to the run on the back end.
        auto m = ChatMessage::assistant();
        m->runId = JsonRead::optText(posted->as_object(), "run_id");
        held.push_back(m);
        state.moveToBackground(m, threadId);
    }
    const QString one = QStringLiteral("/api/threads/") + threadId + QStringLiteral("/runs/") + *held.front()->runId;
    // The floor: the same 20 requests straight through Qt's network access manager, all at once.
    auto rawConcurrent = [&] {
        std::vector<QNetworkReply*> replies;
        for (const auto& m : held) {
            QNetworkRequest request(
                QUrl(base + QStringLiteral("/api/threads/") + threadId + QStringLiteral("/runs/") + *m->runId));
            request.setRawHeader("Authorization", "Bearer " + state.api().accessToken->toUtf8());
            // Uses the network manager of the API object itself, so both ways of asking share one
            // network stack and differ only in the layers above it.
            replies.push_back(state.api().network().get(request));
        }
        int left = int(replies.size());
        // Connecting after the requests were issued loses no signal, because replies finish from
        // the event loop and it does not run in between.
        for (QNetworkReply* r : replies)
            QObject::connect(r, &QNetworkReply::finished, [&left] { --left; });
        spinUntil([&] { return left == 0; }, 10'000);
        // The caller owns the replies that get() returns, so they are released here.
        for (QNetworkReply* r : replies)
            r->deleteLater();
    };
    std::vector<double> single, sequential, pass, raw;
    // The four ways are timed in turn within each round, so a slow spell of the machine touches
    // all of them instead of only one.
    for (int rep = 0; rep < 30; ++rep) {
        auto t = Steady::now();
        QCoro::waitFor(state.api().get(one));
        single.push_back(msSince(t));
        t = Steady::now();
        for (const auto& m : held)
            QCoro::waitFor(
                state.api().get(QStringLiteral("/api/threads/") + threadId + QStringLiteral("/runs/") + *m->runId));
        sequential.push_back(msSince(t));
        t = Steady::now();
        QCoro::waitFor(state.pollBackground());
        pass.push_back(msSince(t));
        t = Steady::now();
        rawConcurrent();
        raw.push_back(msSince(t));
    }
    // The printed count should read 20; a smaller one means that runs left the background and the
    // passes asked for less.
    std::printf("background poll pass over %d running runs (median of 30):\n", state.backgroundCount());
    std::printf("  one round trip %.3f ms  20 one after the other %.3f ms  one pass %.3f ms\n", median(single),
                median(sequential), median(pass));
    std::printf("  the same 20 requests sent at once straight through QNetworkAccessManager: %.3f ms\n", median(raw));

    // Lets the held runs go on, then closes the state while the back end is still there to answer.
    dev("/__dev/release", boost::json::object{{"gate", "bench"}});
    state.dispose();
    server.terminate();
    server.waitForFinished(5'000);
    return 0;
}
