// Figures of the cards that ask, against the development back end over loopback.
//
//   build/bench/bench_ask_cards [runs=30]
//
//   (a) approve → resumed run: from the click on "Approve" of an approval card to the first event
//       of the resumed run folded into the new reply in AppState (its event count leaves 0);
//       one paused run per sample.
//   (b) screenshot decode + paint: one 1280 × 900 PNG screenshot reply (Base64, as the back end
//       sends it) decoded into the take-over console and its view painted at once (repaint);
//       five different page pictures in turn.
//   (c) RSS over ten minutes of polling: the console polls the back end's session, whose pictures
//       are made 1280 × 900, as many times as ten minutes at the real 1.8 s interval mean
//       (333 polls), with the interval shortened to 1 ms; VmRSS of /proc/self/status is read
//       after 10 warm-up polls and after the last one.
// Runs under QT_QPA_PLATFORM=offscreen unless the variable is set.

#include "bench/support/bench_support.h"

#include "api/json_read.h"
#include "api/timings.h"
#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/cards/card_kinds.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace {

using Steady = std::chrono::steady_clock;

void spinUntil(const std::function<bool()>& done, int timeoutMs = 30'000)
{
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && Steady::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// A page-like 1280 × 900 picture (bars, blocks and lines of text), as a PNG in Base64.
std::string pagePng(int variant)
{
    QImage page(1280, 900, QImage::Format_RGB32);
    page.fill(QColor(248, 248, 250));
    QPainter p(&page);
    p.fillRect(0, 0, 1280, 64, QColor(30 + variant * 20, 60, 120));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
    p.drawText(24, 42, QStringLiteral("Checkout · step %1").arg(variant + 1));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    for (int row = 0; row < 24; ++row) {
        p.setPen(QColor(40, 40, 40));
        p.drawText(40, 110 + row * 30,
                   QStringLiteral("Line %1 of the page, variant %2: the quick brown fox jumps over the "
                                  "lazy dog near the booking form")
                       .arg(row)
                       .arg(variant));
        p.fillRect(900, 96 + row * 30, 300, 18, QColor(200 - row * 3, 220, 240 - variant * 10));
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return png.toBase64().toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const bench::DevServer dev = bench::startDevServer(server, QStringLiteral(ORIVEL_DEVSERVER_BIN),
                                                       {QStringLiteral("--delay-scale"), QStringLiteral("0")});
    if (!dev.ok()) {
        std::fprintf(stderr, "bench_ask_cards: the development back end did not start\n");
        return 1;
    }
    FakeDesktopServices made = ServicesFactory::makeFakes();
    made.preferences->setText(QStringLiteral("lumaq.baseUrl"), dev.base);
    AppState state(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = dev.base;
    const auto tokens = QCoro::waitFor(
        state.api().post(QStringLiteral("/api/auth/verify"),
                         boost::json::value(boost::json::object{{"identifier", JsonRead::toUtf8(dev.identifier)},
                                                                {"code", JsonRead::toUtf8(dev.code)}})));
    QCoro::waitFor(state.adoptAuthResponse(tokens->as_object(), dev.identifier));
    auto control = [&](const char* path, boost::json::object body) {
        QCoro::waitFor(state.api().post(QString::fromUtf8(path), boost::json::value(std::move(body))));
    };

    // (a) approve click → first resumed event in AppState.
    bench::Figures approve;
    for (int i = 0; i < runs; ++i) {
        boost::json::array script{
            boost::json::object{
                {"event", "approval_required"},
                {"data",
                 {{"action_requests", boost::json::array{boost::json::object{
                                          {"name", "GMAIL_SEND_EMAIL"}, {"args", {{"to", "anna@example.com"}}}}}}}}},
            boost::json::object{{"event", "token"}, {"data", {{"content", "Sent."}}}, {"if_decision", "approve"}},
        };
        control("/__dev/next-script", boost::json::object{{"events", std::move(script)}});
        QCoro::waitFor(state.send(QStringLiteral("Please send an email")));
        const auto asking = state.messages.back();
        spinUntil([&] { return !state.isFollowed(asking.get()) && asking->approval; });
        if (!asking->approval) {
            std::fprintf(stderr, "bench_ask_cards: no approval arrived\n");
            return 1;
        }
        QWidget window;
        window.resize(720, 600);
        QWidget* card = makeAskCard(CardData{QStringLiteral("approval"), {}, std::nullopt, true},
                                    CardEnv{&state, asking, -1, true}, &window);
        card->setGeometry(10, 10, 680, 560);
        window.show();
        QCoreApplication::processEvents();
        auto* button = card->findChild<QPushButton*>(QStringLiteral("approveButton"));
        const size_t before = state.messages.size();
        QElapsedTimer clock;
        clock.start();
        button->click();
        std::shared_ptr<ChatMessage> resumed;
        while (clock.elapsed() < 30'000) {
            if (state.messages.size() > before && state.messages.back() != asking &&
                state.messages.back()->eventCount > 0) {
                resumed = state.messages.back();
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        approve.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!resumed) {
            std::fprintf(stderr, "bench_ask_cards: the run did not resume\n");
            return 1;
        }
        spinUntil([&] { return !state.isFollowed(resumed.get()); });
    }

    // (b) one 1280 × 900 screenshot reply decoded and painted into the console.
    Timings::current().takeoverPollMs = 3'600'000;  // the replies are handed in by hand
    auto message = ChatMessage::assistant();
    message->takeover = boost::json::object{{"session_id", "bench"}, {"reason", "a human check"}};
    std::vector<boost::json::object> replies;
    for (int v = 0; v < 5; ++v)
        replies.push_back(boost::json::object{
            {"png_base64", pagePng(v)}, {"url", "https://shop.example/checkout"}, {"width", 1280}, {"height", 900}});
    bench::Figures paint;
    {
        QWidget window;
        window.resize(1020, 1000);
        auto* console = new AskCards::TakeoverConsole(&state, message, &window);
        console->setGeometry(10, 10, 980, 980);
        window.show();
        spinUntil([&] { return !console->image().isNull(); });
        QWidget* screen = console->findChild<QWidget*>(QStringLiteral("takeoverScreen"));
        for (int i = 0; i < std::max(60, runs * 2); ++i) {
            const auto& reply = replies[size_t(i) % replies.size()];
            QElapsedTimer clock;
            clock.start();
            console->applyScreenshot(reply);
            screen->repaint();
            paint.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (console->image().size() != QSize(1280, 900)) {
                std::fprintf(stderr, "bench_ask_cards: the picture was not decoded\n");
                return 1;
            }
            QCoreApplication::processEvents();
        }
        std::printf("  (reply: %.2f MB of Base64 per picture)\n",
                    double(replies.front().at("png_base64").as_string().size()) / 1e6);
    }

    // (c) RSS while the console polls for the equivalent of ten minutes.
    const int polls = int(10 * 60 * 1000 / Timings{}.takeoverPollMs);
    control("/__dev/screenshot-size", boost::json::object{{"width", 1280}, {"height", 900}});
    Timings::current().takeoverPollMs = 1;
    double rssBefore = 0, rssAfter = 0;
    double seconds = 0;
    {
        QWidget window;
        window.resize(1020, 1000);
        auto* console = new AskCards::TakeoverConsole(&state, message, &window);
        console->setGeometry(10, 10, 980, 980);
        window.show();
        int applied = 0;
        QObject::connect(console, &AskCards::TakeoverConsole::screenshotApplied, [&] { ++applied; });
        spinUntil([&] { return applied >= 10; }, 60'000);
        rssBefore = rssMiB();
        const int start = applied;
        QElapsedTimer clock;
        clock.start();
        spinUntil([&] { return applied - start >= polls; }, 600'000);
        seconds = double(clock.elapsed()) / 1000;
        rssAfter = rssMiB();
        if (applied - start < polls || console->image().size() != QSize(1280, 900)) {
            std::fprintf(stderr, "bench_ask_cards: polling stopped after %d replies\n", applied - start);
            return 1;
        }
    }

    std::printf("cards that ask, development back end on loopback (%s)\n", qPrintable(dev.base));
    approve.print("(a) Approve click -> first resumed run event");
    paint.print("(b) 1280x900 PNG screenshot decoded + painted");
    std::printf("(c) RSS while polling 1280x900 screenshots: %d polls (10 min at 1.8 s) in %.1f s: "
                "before %.1f MiB, after %.1f MiB, growth %+.1f MiB\n",
                polls, seconds, rssBefore, rssAfter, rssAfter - rssBefore);
    server.terminate();
    if (!server.waitForFinished(5'000)) {
        server.kill();
        server.waitForFinished(5'000);
    }
    return 0;
}
