// Composer figures, offscreen against the development back end:
//  - key press to painted character in the field while a reply streams 100 tokens a second
//    into the conversation above it;
//  - attaching a 20 MiB file: the longest stall of the event loop while it uploads, and the
//    growth of the process's peak memory.

#include "bench/support/bench_support.h"

#include "api/async.h"
#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/chat/chat_view.h"
#include "widgets/composer/composer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <unistd.h>

namespace {

// The resident set now, in kB (the peak of the whole run would hide the upload's own growth).
long rssKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Marks when the field's viewport has been painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

template <typename T>
void run(QCoro::Task<T> task)
{
    QCoro::waitFor(std::move(task));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LUMAQ_TEST_MODE", "1");
    QApplication app(argc, argv);
    QProcess process;
    const bench::DevServer server = bench::startDevServer(process, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    if (!server.ok()) {
        std::fprintf(stderr, "the development back end did not start\n");
        return 1;
    }

    FakeDesktopServices made = ServicesFactory::makeFakes();
    FakeFileDialogs* dialogs = made.fileDialogs;
    made.preferences->setText(QStringLiteral("lumaq.baseUrl"), server.base);
    AppState state(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = server.base;
    const auto reply = QCoro::waitFor(state.api().post(
        QStringLiteral("/api/auth/verify"),
        boost::json::object{{"identifier", server.identifier.toStdString()}, {"code", server.code.toStdString()}}));
    run(state.adoptAuthResponse(reply->as_object(), server.identifier));

    QWidget window;
    window.resize(1280, 800);
    auto* view = new ChatView(&state, &window);
    auto* composer = new Composer(state, view);
    view->setComposer(composer);
    view->resize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "bench_composer: the window was never shown\n");
        return 1;
    }

    // A long answer that grows by one token every 10 ms, as a live reply does.
    state.messages.push_back(ChatMessage::user(QStringLiteral("Tell me everything")));
    auto answer = ChatMessage::assistant();
    state.messages.push_back(answer);
    emit state.messagesChanged();
    QTimer tokens;
    int n = 0;
    QObject::connect(&tokens, &QTimer::timeout, [&] {
        SseEvent e;
        e.type = QStringLiteral("token");
        e.data = boost::json::object{{"text", (n++ % 12 == 11) ? "word.\n\n" : "word "}};
        answer->apply(e);
        emit state.messageUpdated(answer);
    });
    tokens.start(10);

    PaintWatch watch;
    composer->editor()->viewport()->installEventFilter(&watch);
    composer->editor()->setFocus();
    bench::Figures keys;
    QElapsedTimer clock;
    for (int i = 0; i < 300; ++i) {
        QTest::qWait(7);  // let tokens arrive between presses, as a typist's gaps do
        watch.painted = false;
        clock.start();
        QTest::keyClick(composer->editor(), char('a' + i % 26));
        while (!watch.painted && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        keys.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    tokens.stop();
    keys.print("key press to painted character, 100 tokens/s");

    // 20 MiB upload: a 2 ms heartbeat measures how long the event loop is held.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.pdf"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 20; ++i)
            file.write(block);
    }
    dialogs->openAnswer = {path};
    double longest = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    const long before = rssKb();
    long highest = before;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
        highest = std::max(highest, rssKb());
        beat.restart();
    });
    beat.start();
    heartbeat.start(2);
    QElapsedTimer total;
    total.start();
    run(composer->pickFiles());
    heartbeat.stop();
    const long after = highest;
    std::printf(
        "attach 20 MiB: %lld ms, longest event-loop stall %.1f ms, RSS growth at most %.1f MB (%.2fx the file)\n",
        total.elapsed(), longest, double(after - before) / 1024.0, double(after - before) / 1024.0 / 20.0);
    std::printf("pending attachments: %zu\n", state.pendingAttachments.size());
    process.terminate();
    process.waitForFinished(5000);
    return 0;
}
