// Figures of hostile content, offscreen:
//   card:    a list card of 100,000 items opened (built, laid out, first paint): time and peak
//            memory growth, the payload itself not counted;
//   stalls:  the longest the window is held while one hostile event is applied to the last reply
//            of a chat and drawn (apply + relayout + repaint), per case;
//   steps:   100,000 step ends without starts, and 100,000 starts then their ends, folded;
//   sse:     200 MB of one event without a blank line through the stream parser: memory;
//   gallery: a gallery of 10,000 picture addresses on the development back end: requests
//            started and most at once;
//   title:   a list whose title is 50 MB: time and peak memory growth to the first paint.
// Usage: bench_hostile [card|stalls|steps|sse|gallery|title]... (all when none)

#include "bench/support/bench_support.h"

#include "api/content_limits.h"
#include "api/lumaq_api.h"
#include "api/sse_parser.h"
#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/cards/card_view.h"
#include "widgets/chat/chat_view.h"
#include "widgets/chat/message_list.h"
#include "widgets/common/image_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

using boost::json::array;
using boost::json::object;

// Reads one figure of this process from the kernel, in kB. For the key "VmRSS:" and the line
// "VmRSS:   123456 kB" the key is cut off, the rest trimmed and split at the blank, which gives
// 123456. The key includes its colon, so it cannot match a longer name. A missing file or key
// gives 0.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to what is resident now.
void resetPeak()
{
    // When the file cannot be opened nothing changes, and the peak read later still includes
    // earlier highs of the process.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Expects a fixed order: read VmRSS, call resetPeak, do the work, then call this. A start of
// 100,000 kB and a peak of 151,200 kB give 51,200 / 1024 = 50 MB. Memory freed before the call
// still counts, because the high-water mark does not fall by itself.
double peakGrowthMb(long rssBefore)
{
    return double(statusKb("VmHWM:") - rssBefore) / 1024.0;
}

// A state on fake services; no back end address is set here, so benchGallery adds one itself.
std::unique_ptr<AppState> makeState()
{
    FakeDesktopServices made = ServicesFactory::makeFakes();
    return std::make_unique<AppState>(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
}

// Each item has its own texts and address, so no two entries are alike.
object listPayload(int n)
{
    array items;
    items.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        items.push_back(object{{"title", "Result number " + std::to_string(i)},
                               {"subtitle", "A short summary of what result " + std::to_string(i) + " is about"},
                               {"source", "example.com"},
                               {"url", "https://example.com/r/" + std::to_string(i)}});
    return object{{"title", "Search results"}, {"items", std::move(items)}};
}

// The payload exists before the memory baseline is read, which keeps it out of the growth;
// everything after the clock starts is the cost of opening the card.
void benchCard()
{
    auto state = makeState();
    CardData card{QStringLiteral("list"), listPayload(100'000), std::nullopt, true};
    // Clears events left over from building the state, so they are not charged to the card.
    QApplication::processEvents();
    const long rss = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    QWidget host;
    auto* view = new CardView(card, CardEnv{state.get(), nullptr, 0, true}, &host);
    host.resize(720, 800);
    // Asking for the height at 720 pixels makes the card work out its layout for that width; the
    // host shows only the top 800 pixels of it.
    view->setGeometry(0, 0, 720, view->heightForWidth(720));
    host.show();
    QApplication::processEvents();
    // Paints at once instead of waiting for the next scheduled paint, so the first frame lies
    // within the measured time.
    host.repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("list card of 100,000 items: opened and painted in %.1f ms (limit 200), peak memory growth %.1f MB "
                "(limit 50), %lld widgets\n",
                ms, peakGrowthMb(rss), qlonglong(view->findChildren<QWidget*>().size()));
}

// One chat whose last reply takes the hostile event; the stall is apply + relayout + repaint.
struct Chat {
    Chat()
    {
        // The state comes first because the view is given a pointer to it.
        state = makeState();
        view = std::make_unique<ChatView>(state.get());
        view->resize(1100, 800);
        view->show();
    }
    // `before` is applied and drawn before the clock starts: a reply that already holds 10,000
    // steps got them one event and one frame at a time, and only the next event is measured.
    double stall(const std::function<void(ChatMessage&)>& apply, bool streaming = false,
                 const std::function<void(ChatMessage&)>& before = {})
    {
        // Each call starts with a new reply that already has some text, so one case does not
        // inherit what another applied.
        auto reply = ChatMessage::assistant();
        reply->apply(SseEvent{QStringLiteral("token"), object{{"content", "Here is what I found."}}});
        reply->streaming = streaming;
        state->messages = {ChatMessage::user(QStringLiteral("Go")), reply};
        // The message list is replaced directly, so the signal has to be sent by hand for the view
        // to notice.
        emit state->messagesChanged();
        view->list()->flush();
        QApplication::processEvents();
        // The chat is drawn once before the clock starts; otherwise the first case would also pay
        // for the first frame.
        view->repaint();
        if (before) {
            before(*reply);
            view->list()->messageChanged(reply.get());
            view->list()->flush();
            QApplication::processEvents();
            view->repaint();
        }
        QElapsedTimer t;
        t.start();
        // From here to the last repaint is the stall: the event changes the reply, the list is
        // told, flush carries out the pending update, and the window is painted.
        apply(*reply);
        view->list()->messageChanged(reply.get());
        view->list()->flush();
        // Delivers only events already posted, such as layout requests, and does not wait for
        // timers or the network, whose timing would blur the figure.
        QApplication::sendPostedEvents();
        view->repaint();
        // The first delivery and paint can post further layout work, so a second round brings that
        // into the measured time too.
        QApplication::sendPostedEvents();
        view->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // Emptying the chat happens after the time is taken, so removing a huge card is charged
        // neither to this case nor to the next.
        state->messages.clear();
        emit state->messagesChanged();
        view->list()->flush();
        QApplication::processEvents();
        return ms;
    }
    // Members are destroyed in reverse order, so the view goes before the state it points to.
    std::unique_ptr<AppState> state;
    std::unique_ptr<ChatView> view;
};

// Gives a card event the shape that ChatMessage::apply receives, with the kind and the payload
// side by side in its data.
SseEvent cardEvent(const QString& kind, object payload)
{
    object data;
    data["kind"] = kind.toStdString();
    data["payload"] = std::move(payload);  // an initializer list would copy it
    return SseEvent{QStringLiteral("card"), std::move(data)};
}

// The key names the array, since kinds differ in where they keep their entries: the cases below
// use "items", "options" and "stats".
object itemsPayload(const char* key, int n, const std::function<boost::json::value(int)>& item)
{
    array items;
    items.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        items.push_back(item(i));
    return object{{"title", "Hostile"}, {key, std::move(items)}};
}

// The client has made its first requests (signing in, the conversation) long before a card
// shows, and with them loaded the network stack's plugins once (the proxy lookup and the TLS
// backend take tens of milliseconds): the first picture of a card must not be charged with that.
void warmNetwork()
{
    QNetworkAccessManager net;
    // The https address makes the TLS backend load. Whether the connection succeeds does not
    // matter, only that the request has run its course.
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:9/"))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit its signal again, and the loop would then
    // never end.
    if (!reply->isFinished())
        loop.exec();
    delete reply;
}

// Runs the cases one after another in the same chat window and reports each stall and the longest.
// Building the payloads happens while the list of cases is filled, outside the measured time.
void benchStalls()
{
    Chat chat;
    warmNetwork();
    // With the defaults a case needs only a name and its event; streaming and before serve the
    // case of the open timeline.
    struct Case {
        const char* name;
        std::function<void(ChatMessage&)> apply;
        bool streaming = false;
        std::function<void(ChatMessage&)> before = {};
    };
    const auto text = [](int i) { return boost::json::value("Entry " + std::to_string(i)); };
    // The picture addresses use the reserved .invalid domain, which does not resolve, so no
    // picture ever arrives and changes the layout.
    const auto named = [](int i) {
        return boost::json::value(object{{"title", "Entry " + std::to_string(i)},
                                         {"url", "https://e.com/" + std::to_string(i)},
                                         {"image", "https://img.invalid/" + std::to_string(i) + ".png"}});
    };
    std::vector<Case> cases;
    // Each case runs once: its payload is moved into the event, as a parsed event's is, so the
    // stall counts what the client does with it and not a copy the benchmark would make.
    const auto card = [](const char* kind, object payload) {
        // The lambda is mutable because it gives its payload away on the first call; a second call
        // would send an emptied card, so a case must not be run twice.
        return [kind, payload = std::move(payload)](ChatMessage& m) mutable {
            m.apply(cardEvent(QString::fromLatin1(kind), std::move(payload)));
        };
    };
    cases.push_back({"list card, 100,000 items", card("list", listPayload(100'000))});
    cases.push_back({"news card, 100,000 items with pictures", card("news", itemsPayload("items", 100'000, named))});
    cases.push_back({"files card, 100,000 files", card("files", itemsPayload("items", 100'000, named))});
    cases.push_back({"gallery, 10,000 pictures", card("gallery", itemsPayload("items", 10'000, named))});
    cases.push_back({"products, 100,000", card("products", itemsPayload("items", 100'000, named))});
    cases.push_back({"choices, 100,000 options", card("choices", itemsPayload("options", 100'000, text))});
    cases.push_back({"stats, 100,000 figures", card("stats", itemsPayload("stats", 100'000, named))});
    {
        array sections;
        for (int i = 0; i < 10'000; ++i)
            sections.push_back(object{{"heading", "Part " + std::to_string(i)}, {"body", "Some *text*."}});
        // Filled by assignment so the 10,000 sections are moved in; an initializer list would copy
        // them.
        object report;
        report["sections"] = std::move(sections);
        cases.push_back({"report, 10,000 sections", card("report", std::move(report))});
    }
    cases.push_back(
        {"progress, 100,000 steps", card("progress", itemsPayload("items", 100'000, [](int i) {
                                             return boost::json::value(object{{"text", "Step " + std::to_string(i)}});
                                         }))});
    {
        // Here the size lies in the number of keys of a single object rather than in an array.
        object payload;
        for (int i = 0; i < 100'000; ++i)
            payload["key_" + std::to_string(i)] = "value";
        cases.push_back({"unknown kind, 100,000 keys", card("mystery", std::move(payload))});
    }
    {
        array values, labels;
        for (int i = 0; i < 100'000; ++i) {
            // The values run from 0 to 96 and start over, so the line rises and falls across the
            // whole chart; there is one label for each value.
            values.push_back(i % 97);
            labels.emplace_back("L" + std::to_string(i));
        }
        object series;
        series["name"] = "s";
        series["values"] = std::move(values);
        array all;
        all.push_back(std::move(series));
        object chart;
        chart["labels"] = std::move(labels);
        chart["series"] = std::move(all);
        cases.push_back({"chart, 100,000 values", card("chart", std::move(chart))});
    }
    {
        object huge;
        // 16 × 1,048,576 − 100 = 16,777,116 letters without a blank, so there is no word boundary
        // to break the line at. The single item adds another title of 1 MiB.
        huge["title"] = std::string(16 * 1024 * 1024 - 100, 'w');
        object item;
        item["title"] = std::string(1024 * 1024, 'w');
        huge["items"] = array{std::move(item)};
        cases.push_back({"list title of 16 MB", card("list", std::move(huge))});
    }
    // The event carries no data, only the size of what was cut, 20,971,520 bytes, so this measures
    // how the reply shows that something was left out.
    cases.push_back({"event of 20 MB, left out", [](ChatMessage& m) {
                         SseEvent cut;
                         cut.cutBytes = 20 * 1024 * 1024;
                         m.apply(cut);
                     }});
    cases.push_back({"10,001st step end, timeline open",
                     [](ChatMessage& m) {
                         m.apply(SseEvent{QStringLiteral("step"), object{{"tool", "t"}}});
                     },
                     true,
                     [](ChatMessage& m) {
                         // With its text removed the reply holds nothing but steps. The 10,000
                         // ends are applied here in one go, before the clock starts, and only the
                         // one after them is timed.
                         m.text.clear();
                         for (int i = 0; i < 10'000; ++i)
                             m.apply(SseEvent{QStringLiteral("step"), object{{"tool", "t"}}});
                     }});
    // All thousand cards are applied before the list is told once, so the figure is the cost of
    // them arriving within a single frame.
    cases.push_back({"1,000 cards in one reply", [](ChatMessage& m) {
                         for (int i = 0; i < 1000; ++i)
                             m.apply(cardEvent(QStringLiteral("list"), object{{"items", array{"a", "b"}}}));
                     }});
    double worst = 0;
    // BENCH_CASE=<part of a name> runs only the cases that match (for profiling one of them).
    const QString only = qEnvironmentVariable("BENCH_CASE");
    // The match is on part of the name and respects case. With a filter set, the longest stall
    // covers only the cases that ran, and stays 0 when none matched.
    for (const Case& c : cases) {
        if (!only.isEmpty() && !QString::fromLatin1(c.name).contains(only))
            continue;
        const double ms = chat.stall(c.apply, c.streaming, c.before);
        worst = std::max(worst, ms);
        std::printf("  %-40s %8.1f ms\n", c.name, ms);
    }
    std::printf("longest stall of one hostile event or card: %.1f ms (limit 100)\n", worst);
}

// Folds steps into a reply without any window. The first part keeps the normal bound on steps per
// reply, the second raises it so that every start is kept and has to be matched by an end.
void benchSteps()
{
    const int n = 100'000;
    {
        auto m = ChatMessage::assistant();
        QElapsedTimer t;
        t.start();
        // The tool names repeat in a cycle of five, so many steps share a name.
        for (int i = 0; i < n; ++i)
            m->apply(SseEvent{QStringLiteral("step"), object{{"tool", "tool_" + std::to_string(i % 5)}}});
        std::printf("100,000 step ends without starts: %.1f ms (%zu steps kept, then cut with a note)\n",
                    double(t.nsecsElapsed()) / 1e6, m->steps.size());
    }
    {
        ContentLimits::current().replySteps = n;
        auto m = ChatMessage::assistant();
        QElapsedTimer t;
        t.start();
        // All starts come first, so when the ends begin there are 20,000 open steps for each of
        // the five names, a heavy load for matching ends to starts.
        for (int i = 0; i < n; ++i)
            m->apply(SseEvent{QStringLiteral("step"),
                              object{{"tool", "tool_" + std::to_string(i % 5)}, {"event", "tool_start"}}});
        for (int i = 0; i < n; ++i)
            m->apply(SseEvent{QStringLiteral("step"), object{{"tool", "tool_" + std::to_string(i % 5)}}});
        std::printf("100,000 starts then their 100,000 ends (bound raised): %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
        // The limits are shared by the whole process, so they go back to their defaults before
        // another benchmark runs.
        ContentLimits::current() = ContentLimits();
    }
}

void benchSse()
{
    SseParser parser;
    std::vector<SseEvent> events;
    const long rss = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    // Opens a data line with an unfinished JSON string, so everything fed in the loop belongs to
    // the same event.
    parser.feedUtf8("data: {\"type\":\"token\",\"content\":\"", events);
    const QByteArray piece(64 * 1024, 'x');
    qsizetype most = 0;
    // 200 × 16 = 3,200 pieces of 64 KiB make 200 MiB.
    for (int i = 0; i < 200 * 16; ++i) {
        parser.feedUtf8(piece, events);
        // Sampled after each piece, so the highest value shows whether the parser keeps collecting
        // the event or lets go of it.
        most = std::max(most, parser.pendingBytes());
    }
    // The blank line closes the huge block at last, and a small event follows to show that the
    // parser goes on reading normally; two events are expected.
    parser.feedUtf8("\"}\n\ndata: {\"type\":\"end\"}\n\n", events);
    std::printf("200 MB without a blank line: %.0f ms, parser buffer at most %.1f MB, peak memory growth %.1f MB, "
                "events: %zu (the left-out block and the end)\n",
                double(t.nsecsElapsed()) / 1e6, double(most) / (1024 * 1024), peakGrowthMb(rss), events.size());
}

void benchGallery()
{
    QProcess process;
    const bench::DevServer server = bench::startDevServer(process, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    // Without a back end only this benchmark is skipped; the others that were asked for still run.
    if (!server.ok()) {
        std::printf("gallery: the development back end did not start\n");
        return;
    }
    auto state = makeState();
    state->api().baseUrl = server.base;
    ImageLoader& loader = ImageLoader::instance();
    loader.setBackend(&state->api());
    array items;
    // Every address is different, so one answer cannot serve several pictures.
    for (int i = 0; i < 10'000; ++i)
        items.push_back(object{{"image", (server.base + QStringLiteral("/static/img/g%1.png").arg(i)).toStdString()}});
    CardData card{QStringLiteral("gallery"), object{{"items", std::move(items)}}, std::nullopt, true};
    // The loader is a single shared object and its counter keeps running, so the requests of this
    // card are the difference.
    const int before = loader.fetches();
    int mostInFlight = 0;
    {
        QWidget host;
        auto* view = new CardView(card, CardEnv{state.get(), nullptr, 0, true}, &host);
        host.resize(720, 800);
        view->setGeometry(0, 0, 720, view->heightForWidth(720));
        host.show();
        QElapsedTimer t;
        t.start();
        // Runs until nothing is in flight or queued, at most 20 seconds. The number in flight is
        // sampled between short slices of event handling, and the highest sample is printed.
        while ((loader.inFlight() || loader.queued()) && t.elapsed() < 20'000) {
            mostInFlight = std::max(mostInFlight, loader.inFlight());
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    std::printf("gallery of 10,000 addresses: %d requests started, at most %d at once (limit 6)\n",
                loader.fetches() - before, mostInFlight);
    process.terminate();
    process.waitForFinished(3000);
}

// Same order as benchCard: the 50 MiB title exists before the baseline is read, so the growth
// shows what opening the card adds to it.
void benchTitle()
{
    auto state = makeState();
    CardData card{QStringLiteral("list"),
                  object{{"title", std::string(50 * 1024 * 1024, 'w')}, {"items", array{"one", "two"}}}, std::nullopt,
                  true};
    QApplication::processEvents();
    const long rss = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    {
        // Destroying the host at the end of this block does not lower the printed growth, because
        // the kernel keeps the highest mark.
        QWidget host;
        auto* view = new CardView(card, CardEnv{state.get(), nullptr, 0, true}, &host);
        host.resize(720, 800);
        view->setGeometry(0, 0, 720, view->heightForWidth(720));
        host.show();
        QApplication::processEvents();
        host.repaint();
    }
    std::printf("list titled with 50 MB: opened and painted in %.1f ms, peak memory growth %.1f MB\n",
                double(t.nsecsElapsed()) / 1e6, peakGrowthMb(rss));
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, since that is when Qt picks its
    // platform plugin; this lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LUMAQ_TEST_MODE", "1");
    QApplication app(argc, argv);
    // Taken from Qt rather than from argv, so options that Qt itself understands are already
    // removed; the first entry is the program name.
    QStringList which = app.arguments().mid(1);
    if (which.isEmpty())
        which = {QStringLiteral("card"), QStringLiteral("stalls"),  QStringLiteral("steps"),
                 QStringLiteral("sse"),  QStringLiteral("gallery"), QStringLiteral("title")};
    // Runs the names in the order given, and a repeated name runs again. A name that matches
    // nothing is passed over without a message.
    for (const QString& w : which) {
        if (w == u"card")
            benchCard();
        else if (w == u"stalls")
            benchStalls();
        else if (w == u"steps")
            benchSteps();
        else if (w == u"sse")
            benchSse();
        else if (w == u"gallery")
            benchGallery();
        else if (w == u"title")
            benchTitle();
    }
    return 0;
}
