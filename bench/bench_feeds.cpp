// Figures of the feeds, connectors and updater over the development back end on loopback:
// loadWork (four requests one after the other), loadConnectors, connecting a token connector
// (request + reload), and the update download of the 64 KiB stand-in installer with the number
// of progress notifications it caused.
// Usage: build/bench/bench_feeds [rounds]   (default 200)

#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <qcoro/qcorotask.h>
#include <vector>

#include "bench/support/bench_support.h"

namespace {

// Runs the event loop until the task is done and drops its result; only the time counts.
// Nanoseconds divided by 1e6 are milliseconds, so 1,500,000 ns becomes 1.5.
template <typename T>
double timed(QCoro::Task<T> task)
{
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(std::move(task));
    return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Never fewer than 10 rounds, also when the argument is not a number, which reads as 0.
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    QProcess process;
    const bench::DevServer server = bench::startDevServer(process, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    // The sign-in code is required as well as the address, because the requests below need a
    // token.
    if (server.base.isEmpty() || server.code.isEmpty()) {
        std::fprintf(stderr, "could not start the development back end\n");
        return 1;
    }

    FakeDesktopServices fakes = ServicesFactory::makeFakes();
    // Taken before the services are moved into the state; the fake itself stays where it is, so
    // the pointer can still be used for the downloads while the state lives.
    FakeInstaller* installer = fakes.installer;
    // Must precede the move as well, since it reaches the notifier through fakes.services.
    QCoro::waitFor(BrowserServices::boot(*fakes.services.browser.notifier));
    AppState state(
        AppServices::from(std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = server.base;
    boost::json::object body{{"identifier", server.identifier.toStdString()}, {"code", server.code.toStdString()}};
    const auto tokens = QCoro::waitFor(state.api().post(QStringLiteral("/api/auth/verify"), boost::json::value(body)));
    // Sets only the access token, which is enough for the API calls, without adopting the whole
    // sign-in answer.
    state.api().accessToken = QString::fromStdString(std::string(tokens->at("access_token").as_string()));

    bench::Figures work, connectors, connect, download;
    int progressCalls = 0;
    for (int r = 0; r < rounds; ++r) {
        work.ms.push_back(timed(state.loadWork()));
        connectors.ms.push_back(timed(state.loadConnectors()));
        // Each round connects with a different token, "token-0", "token-1" and so on.
        connect.ms.push_back(timed(state.connect(QStringLiteral("bank"), QStringLiteral("token-%1").arg(r))));
        QCoro::waitFor(state.disconnect(QStringLiteral("bank")));  // the same list size every round
    }
    // One path serves all rounds, and the file is removed after the last one.
    const QString file = QDir::temp().filePath(QStringLiteral("bench-feeds-Orivel-Setup.exe"));
    for (int r = 0; r < rounds; ++r) {
        // Counted afresh for each download; the highest count of all rounds is printed.
        int calls = 0;
        download.ms.push_back(timed(installer->download(
            QUrl(server.base + QStringLiteral("/downloads/Orivel-Setup.exe")), file, [&calls](double) { ++calls; })));
        progressCalls = std::max(progressCalls, calls);
    }
    QFile::remove(file);
    work.print("loadWork (4 requests in turn)");
    connectors.print("loadConnectors");
    connect.print("connect (token) + reload");
    download.print("update download, 64 KiB");
    std::printf("progress notifications per download: at most %d (64 KiB, once per whole percent)\n", progressCalls);
    // Stops the back end and allows it 5 seconds to exit, because destroying a QProcess that is
    // still running kills it.
    process.terminate();
    process.waitForFinished(5'000);
    return 0;
}
