// Card figures, offscreen:
//   build/bench/bench_cards
// - BM_Build200Cards: a thread of 200 cards of mixed kinds (the card-kinds script's cards, in
//   turn) built as widgets in one column 640 wide and laid out, pictures already cached;
// - BM_PaintChart/<type>: one chart card's chart painted at 640 by 220;
// - BM_PaintDenseChart/<type>: the same with 2,000 values (the most a chart card draws);
// - BM_ImageCache100: 100 pictures of 1000 by 800 fetched from the development back end; the
//   counters give the cache's cost after the loads and its cap (bytes).

#include "bench/support/bench_support.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "models/chat_message.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/charts/chart.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Server {
    QProcess process;
    QString base;
    bool start()
    {
        base = bench::startDevServer(process, QStringLiteral(ORIVEL_DEVSERVER_BIN)).base;
        return !base.isEmpty();
    }
    ~Server()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
};

Server& server()
{
    static Server s;
    static const bool started = s.start();
    (void)started;
    return s;
}

std::vector<CardData> showcaseCards()
{
    QFile file(QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/scripts/card_kinds.json"));
    file.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{base}}"), server().base);
    std::vector<CardData> cards;
    const boost::json::value script = JsonRead::parse(text);
    for (const auto& e : script.as_object().at("events").as_array()) {
        const auto& event = e.as_object();
        if (event.at("event").as_string() != "card")
            continue;
        CardData card;
        card.kind = JsonRead::toQString(event.at("data").at("kind").as_string());
        card.payload = event.at("data").at("payload").as_object();
        cards.push_back(std::move(card));
    }
    return cards;
}

void waitForPictures(const std::vector<CardData>& cards)
{
    // Build each card once and let its pictures arrive, so the figure is the build itself.
    QWidget holder;
    for (const auto& card : cards)
        makeShowCard(card, {}, &holder);
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_Build200Cards(benchmark::State& state)
{
    const auto cards = showcaseCards();
    waitForPictures(cards);
    for (auto _ : state) {
        QWidget thread;
        auto* column = new QVBoxLayout(&thread);
        for (int i = 0; i < 200; ++i) {
            CardData card = cards[std::size_t(i) % cards.size()];
            card.id = QStringLiteral("c%1").arg(i);
            column->addWidget(makeShowCard(card, {}, &thread));
        }
        thread.resize(640, 400);
        column->activate();
        benchmark::DoNotOptimize(column->totalHeightForWidth(640));
    }
}
BENCHMARK(BM_Build200Cards)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PaintChart(benchmark::State& state)
{
    ChartData data;
    data.type = ChartData::Type(state.range(0));
    data.unit = QStringLiteral("₹");
    data.labels = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    data.series = {{"2025", {42000, 38500, 51200, 46800, 39900, 61250, 45000, 47000, 52000, 49000, 51000, 60000}},
                   {"2026", {45500, 40100, 48700, 52300, 44000, 58900, 46000, 48000, 50000, 51000, 53000, 62000}}};
    QImage image(640, 220, QImage::Format_ARGB32_Premultiplied);
    const auto style = Charts::Style::fromTokens(tokens());
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        Charts::paint(p, QRectF(0, 0, 640, 220), data, style);
    }
    state.SetLabel(data.type == ChartData::Type::Bar ? "bar" : data.type == ChartData::Type::Line ? "line" : "pie");
}
BENCHMARK(BM_PaintChart)
    ->Arg(int(ChartData::Type::Bar))
    ->Arg(int(ChartData::Type::Line))
    ->Arg(int(ChartData::Type::Pie))
    ->Unit(benchmark::kMicrosecond);

// The most a chart card draws (2,000 values, the bound of ContentLimits) in one series: what the
// chart of an answer with a million values costs at each paint.
void BM_PaintDenseChart(benchmark::State& state)
{
    ChartData data;
    data.type = ChartData::Type(state.range(0));
    std::vector<double> values;
    for (int i = 0; i < 2000; ++i)
        values.push_back(double((i * 37) % 1000) / 10.0);
    data.series = {{"Load", std::move(values)}};
    QImage image(640, 220, QImage::Format_ARGB32_Premultiplied);
    const auto style = Charts::Style::fromTokens(tokens());
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        Charts::paint(p, QRectF(0, 0, 640, 220), data, style);
    }
    state.SetLabel(data.type == ChartData::Type::Bar ? "bar" : "line");
}
BENCHMARK(BM_PaintDenseChart)
    ->Arg(int(ChartData::Type::Bar))
    ->Arg(int(ChartData::Type::Line))
    ->Unit(benchmark::kMillisecond);

void BM_ImageCache100(benchmark::State& state)
{
    auto& loader = ImageLoader::instance();
    // The pictures come from the development back end on loopback, as the client's own would.
    static LumaqApi backend(server().base);
    loader.setBackend(&backend);
    qint64 peak = 0;
    for (auto _ : state) {
        loader.clear();
        int pending = 100;
        QEventLoop loop;
        QObject receiver;
        for (int i = 0; i < 100; ++i) {
            const QUrl url(server().base + QStringLiteral("/static/img/big-%1-%2.png").arg(state.iterations()).arg(i));
            loader.load(url, &receiver, [&](const QImage&) {
                peak = std::max(peak, loader.cacheCost());
                if (--pending == 0)
                    loop.quit();
            });
        }
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["cache_bytes_peak"] = double(peak);
    state.counters["cache_bytes_now"] = double(loader.cacheCost());
    state.counters["cache_cap"] = double(64 * 1024 * 1024);
}
BENCHMARK(BM_ImageCache100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (server().process.state() != QProcess::NotRunning) {
        server().process.terminate();
        server().process.waitForFinished(3000);
    }
    return 0;
}
