// Figures of the conversation view, built offscreen on a state without a back end:
//   open:   a 1,000-message thread (Markdown, code, cards): time to the first complete paint and
//           the growth of peak memory;
//   scroll: a 10,000-message thread scrolled from top to bottom in screen-sized steps: row
//           widgets alive at most, and the p50/p95 frame time (layout + paint);
//   shapes: an answer of about 2,000 tokens streamed at 120 tokens a second at the end of a
//           200-message thread, through AppState's update signal and the real event loop, for
//           each answer shape (paragraphs, bullets, numbered, indented, code, table): frame time
//           (p50/p95), the delay from a token's arrival to the end of the paint that shows it,
//           and the process's CPU use.
//   large:  the largest answers, each opened alone in the view: a 300 KB one-paragraph answer, a
//           1 MB answer (the reply's text bound), a chart of 1,000,000 values and a report with a
//           50 MB section: the time to the first complete paint, and the longest frame while the
//           view is scrolled through it in screen-sized steps; and the 1 MB answer streamed in
//           2 KB pieces, 200 a second: the longest frame.
// Usage: bench_chat_view [open|scroll|stream|large|<shape>]... [--tokens N] [--rate R] (all when none)

#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/chat/chat_view.h"
#include "widgets/chat/message_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPaintEvent>
#include <QWindow>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <cstdio>
#include <sys/resource.h>

namespace {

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

const char* kWords[] = {"plan", "budget", "week",  "reading", "savings", "goal", "evening", "time",
                        "note", "idea",   "money", "health",  "sleep",   "walk", "review"};

QString words(int n, int seed)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        out += QLatin1String(kWords[(seed + i * 7) % 15]);
        out += (i % 12 == 11) ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return out;
}

std::shared_ptr<ChatMessage> assistantMessage(int i)
{
    auto m = ChatMessage::assistant();
    QString text = QStringLiteral("### Answer %1\n\n").arg(i) + words(40 + i % 60, i) + QStringLiteral("\n\n");
    if (i % 3 == 0)
        text += QStringLiteral("- first point with `code`\n- second point with **bold**\n\n");
    if (i % 4 == 1)
        text += QStringLiteral("```python\ndef f(x):\n    return x * %1\n```\n\n").arg(i);
    text += words(20, i + 3);
    m->text = text;
    if (i % 5 == 2)
        m->cards.push_back(CardData{QStringLiteral("bench_stats"),
                                    boost::json::object{{"title", "Figures"}, {"count", i}, {"note", "weekly"}},
                                    std::nullopt, true});
    m->runId = QStringLiteral("run_%1").arg(i);
    m->streaming = false;
    m->touch();
    return m;
}

std::vector<std::shared_ptr<ChatMessage>> makeThread(int n)
{
    std::vector<std::shared_ptr<ChatMessage>> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back(i % 2 ? assistantMessage(i)
                            : ChatMessage::user(QStringLiteral("Question %1: ").arg(i) + words(12, i)));
    return out;
}

struct Bench {
    Bench()
    {
        FakeDesktopServices made = ServicesFactory::makeFakes();
        state = std::make_unique<AppState>(AppServices::from(
            std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    }
    std::unique_ptr<AppState> state;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void benchOpen()
{
    Bench b;
    auto msgs = makeThread(1000);
    QApplication::processEvents();
    const long rssBefore = statusKb("VmRSS:");
    const long hwmBefore = statusKb("VmHWM:");
    QElapsedTimer t;
    t.start();
    ChatView view(b.state.get());
    view.resize(1100, 800);
    b.state->messages = msgs;
    emit b.state->messagesChanged();
    view.show();
    QApplication::processEvents();
    view.list()->flush();
    QApplication::sendPostedEvents();
    view.repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    const long hwmAfter = statusKb("VmHWM:");
    std::printf("open 1000 messages: first complete paint %.1f ms (limit 300), peak RSS growth %.1f MB (limit 60), "
                "rows alive %d\n",
                ms, (hwmAfter - std::max(rssBefore, 0L)) / 1024.0, view.list()->rowWidgetCount());
    Q_UNUSED(hwmBefore);
}

void benchScroll()
{
    Bench b;
    ChatView view(b.state.get());
    view.resize(1100, 800);
    view.show();
    b.state->messages = makeThread(10000);
    emit b.state->messagesChanged();
    QApplication::processEvents();
    MessageList* list = view.list();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    list->flush();
    QApplication::processEvents();
    int maxRows = 0;
    QElapsedTimer t;
    // One screen-sized step and its frame: the posted layout requests, the deferred deletes,
    // then the window's repaint.
    auto step = [&](int delta, std::vector<double>& frames) {
        t.start();
        bar->setValue(bar->value() + delta);
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.repaint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        maxRows = std::max(maxRows, list->rowWidgetCount() + list->keptRowCount());
    };
    std::vector<double> down, back, again;
    const int screen = list->viewport()->height();
    int guard = 0;
    while (bar->value() < bar->maximum() && guard++ < 200000)
        step(screen, down);
    const long rssEnd = statusKb("VmRSS:");
    // Back up ten screens and down again: the rows are still laid out.
    const int builtBefore = list->rowsBuilt();
    for (int i = 0; i < 10; ++i)
        step(-screen, back);
    for (int i = 0; i < 10; ++i)
        step(screen, again);
    const int builtBack = list->rowsBuilt() - builtBefore;
    auto line = [](const char* what, const std::vector<double>& f) {
        std::printf("  %-34s %5zu steps, frame p50 %5.2f ms, p95 %5.2f ms, max %6.2f ms\n", what, f.size(),
                    percentile(f, 0.5), percentile(f, 0.95), *std::max_element(f.begin(), f.end()));
    };
    std::printf("scroll 10000 messages, screen-sized steps (row widgets at most %d, kept at most %d, RSS %.0f MB):\n",
                maxRows, MessageList::kKeptRows, rssEnd / 1024.0);
    line("top to bottom, first visit", down);
    line("back up ten screens", back);
    line("down again", again);
    std::printf("  rows built while going back and down again: %d\n", builtBack);
}

// ---- streaming every answer shape

// Tokens of one answer shape, about 2,000 of them: a word with its space, a line break, a list
// marker, a table cell.
std::vector<QString> shapeTokens(const QString& shape, int count)
{
    std::vector<QString> out;
    out.reserve(size_t(count) + 64);
    int word = 0;
    auto next = [&word] {
        const int w = word++;
        return QLatin1String(kWords[(w * 7 + w / 15) % 15]);
    };
    if (shape == u"paragraphs" || shape == u"indented") {
        // Paragraphs of 60 words; "indented" ones start with a space.
        const QString start = shape == u"indented" ? QStringLiteral(" ") : QString();
        out.push_back(start);
        for (int i = 0; int(out.size()) < count; ++i) {
            out.push_back(next() + ((i % 12 == 11) ? QStringLiteral(". ") : QStringLiteral(" ")));
            if (i % 60 == 59)
                out.push_back(QStringLiteral("\n\n") + start);
        }
    } else if (shape == u"bullets" || shape == u"numbered") {
        // Items of 12 words.
        for (int item = 1; int(out.size()) < count; ++item) {
            out.push_back(shape == u"bullets" ? QStringLiteral("- ") : QString::number(item) + QStringLiteral(". "));
            for (int i = 0; i < 12; ++i)
                out.push_back(next() + (i == 11 ? QStringLiteral("\n") : QStringLiteral(" ")));
        }
    } else if (shape == u"code") {
        out.push_back(QStringLiteral("Here is the code:\n\n```python\n"));
        for (int line = 0; int(out.size()) < count; ++line) {
            out.push_back(QStringLiteral("    value_%1 = ").arg(line));
            out.push_back(QStringLiteral("compute(") + next() + QStringLiteral(", "));
            out.push_back(QString::number(line * 3) + QStringLiteral(")  # "));
            out.push_back(next() + QStringLiteral("\n"));
        }
    } else if (shape == u"table") {
        out.push_back(QStringLiteral("| Item | Amount | Change | Note |\n|---|---:|---:|---|\n"));
        for (int row = 0; int(out.size()) < count; ++row) {
            out.push_back(QStringLiteral("| ") + next() + u' ');
            out.push_back(QStringLiteral("| %1 ").arg(row * 17 % 1000));
            out.push_back(QStringLiteral("| +%1% ").arg(row % 9));
            out.push_back(QStringLiteral("| ") + next() + u' ');
            out.push_back(next() + QStringLiteral(" |\n"));
        }
    }
    out.resize(size_t(count));
    return out;
}

// Frames are measured where the event loop does them: every event the application delivers
// (token arrivals, the list's frame timer, layout requests, the paint) is timed, and the work
// since the end of one paint of the window up to the end of the next is one frame. A token is
// on screen when the first paint after its arrival has ended.
class BenchApp : public QApplication {
public:
    using QApplication::QApplication;

    struct Recorder {
        QWidget* window = nullptr;
        QElapsedTimer* clock = nullptr;
        qint64 work = 0;  // ns of work since the last paint ended
        std::vector<qint64> waiting;
        std::vector<double> frames;
        std::vector<double> delays;
        std::map<int, qint64> byType;                         // ns of work per event type
        std::map<QByteArray, std::pair<int, qint64>> paints;  // paint events and pixels, per class
        void tokenArrived() { waiting.push_back(clock->nsecsElapsed()); }
    };
    Recorder* recorder = nullptr;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (recorder && event->type() == QEvent::Paint) {
            auto& p = recorder->paints[receiver->metaObject()->className()];
            ++p.first;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                p.second += qint64(r.width()) * r.height();
            static const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");
            if (trace && recorder->frames.size() >= 100 && recorder->frames.size() < 104)
                std::printf("frame %zu paint %s %s rect %d,%d %dx%d\n", recorder->frames.size(),
                            receiver->metaObject()->className(), qPrintable(receiver->objectName()),
                            static_cast<QPaintEvent*>(event)->rect().x(), static_cast<QPaintEvent*>(event)->rect().y(),
                            static_cast<QPaintEvent*>(event)->rect().width(),
                            static_cast<QPaintEvent*>(event)->rect().height());
        }
        if (!recorder || m_depth > 0)
            return QApplication::notify(receiver, event);
        const bool paint = event->type() == QEvent::UpdateRequest &&
                           (receiver == recorder->window || receiver == recorder->window->windowHandle());
        const qint64 start = recorder->clock->nsecsElapsed();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 end = recorder->clock->nsecsElapsed();
        recorder->work += end - start;
        recorder->byType[int(event->type())] += end - start;
        if (paint) {
            recorder->frames.push_back(recorder->work / 1e6);
            recorder->work = 0;
            for (qint64 arrived : recorder->waiting)
                recorder->delays.push_back((end - arrived) / 1e6);
            recorder->waiting.clear();
        }
        return result;
    }

private:
    int m_depth = 0;
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void streamShape(const QString& shape, int count, double rate)
{
    Bench b;
    ChatView view(b.state.get());
    view.resize(1100, 800);
    view.show();
    auto msgs = makeThread(199);
    auto live = ChatMessage::assistant();
    live->streaming = true;
    live->touch();
    msgs.push_back(ChatMessage::user(QStringLiteral("Tell me about it")));
    msgs.push_back(live);
    b.state->messages = msgs;
    emit b.state->messagesChanged();
    QApplication::processEvents();
    view.list()->flush();
    QApplication::processEvents();

    const std::vector<QString> tokens = shapeTokens(shape, count);
    int rangeChanges = 0, valueChanges = 0;
    QObject::connect(view.list()->verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++rangeChanges; });
    QObject::connect(view.list()->verticalScrollBar(), &QScrollBar::valueChanged, [&] { ++valueChanges; });
    QElapsedTimer clock;
    clock.start();
    BenchApp::Recorder frames;
    frames.window = &view;
    frames.clock = &clock;
    static_cast<BenchApp*>(qApp)->recorder = &frames;
    const double cpuStart = cpuSeconds();
    const int layoutsBefore = view.list()->layouts();
    size_t sent = 0;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(2);
    // Tokens arrive on their schedule; one that is late (the loop was busy) arrives with the
    // next ones, as a socket would hand them over.
    QObject::connect(&feed, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        bool any = false;
        while (sent < tokens.size() && qint64(double(sent) * 1e9 / rate) <= now) {
            live->text += tokens[sent++];
            frames.tokenArrived();
            any = true;
        }
        if (any) {
            live->streamedChars = int(live->text.size());
            live->touch();
            emit b.state->messageUpdated(live);
        }
        if (sent == tokens.size())
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
    });
    feed.start();
    loop.exec();
    feed.stop();
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    static_cast<BenchApp*>(qApp)->recorder = nullptr;
    std::printf("%-10s %5zu tokens at %3.0f/s: %4zu frames, frame p50 %5.2f ms p95 %5.2f ms max %6.2f ms; "
                "token on screen p50 %5.1f ms p95 %5.1f ms max %6.1f ms; CPU %3.0f%%; %d list layouts\n",
                qPrintable(shape), tokens.size(), rate, frames.frames.size(), percentile(frames.frames, 0.5),
                percentile(frames.frames, 0.95),
                frames.frames.empty() ? 0.0 : *std::max_element(frames.frames.begin(), frames.frames.end()),
                percentile(frames.delays, 0.5), percentile(frames.delays, 0.95),
                frames.delays.empty() ? 0.0 : *std::max_element(frames.delays.begin(), frames.delays.end()),
                100.0 * cpu / wall, view.list()->layouts() - layoutsBefore);
    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
        std::printf("    scroll bar: %d range changes, %d value changes\n", rangeChanges, valueChanges);
        for (const auto& [type, ns] : frames.byType)
            std::printf("    event type %4d: %8.1f ms in all, %6.3f ms a frame\n", type, ns / 1e6,
                        ns / 1e6 / std::max<size_t>(1, frames.frames.size()));
        for (const auto& [cls, p] : frames.paints)
            std::printf("    paints of %-24s %6d, %8.0f pixels a frame\n", cls.constData(), p.first,
                        double(p.second) / std::max<size_t>(1, frames.frames.size()));
    }
    std::fflush(stdout);
}

// ---- the largest answers

// Markdown paragraphs of 60 words, about `chars` characters in all; one paragraph when `oneParagraph`.
QString bigText(qsizetype chars, bool oneParagraph)
{
    QString out;
    out.reserve(chars + 64);
    for (int i = 0; out.size() < chars; ++i) {
        out += QLatin1String(kWords[(i * 7 + i / 15) % 15]);
        out += (i % 12 == 11) ? QStringLiteral(". ") : QStringLiteral(" ");
        if (!oneParagraph && i % 60 == 59)
            out += QStringLiteral("\n\n");
    }
    out.truncate(chars);
    return out;
}

// A card reaches an answer the way the client receives one: as a "card" event of the run.
std::shared_ptr<ChatMessage> answerWith(const QString& text, const char* cardKind = nullptr,
                                        boost::json::object payload = {})
{
    auto m = ChatMessage::assistant();
    m->text = text;
    if (cardKind) {
        boost::json::object data;
        data["kind"] = cardKind;
        data["payload"] = std::move(payload);
        m->apply(SseEvent{QStringLiteral("card"), std::move(data)});
    }
    m->runId = QStringLiteral("run_large");
    m->streaming = false;
    m->touch();
    return m;
}

void openLarge(const char* what, const std::shared_ptr<ChatMessage>& answer)
{
    Bench b;
    ChatView view(b.state.get());
    view.resize(1100, 800);
    view.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    b.state->messages = {ChatMessage::user(QStringLiteral("Show me")), answer};
    emit b.state->messagesChanged();
    QApplication::processEvents();
    view.list()->flush();
    QApplication::sendPostedEvents();
    view.repaint();
    const double open = t.nsecsElapsed() / 1e6;
    MessageList* list = view.list();
    QScrollBar* bar = list->verticalScrollBar();
    const int screen = list->viewport()->height();
    double longest = 0;
    int steps = 0;
    bar->setValue(0);
    while (bar->value() < bar->maximum() && steps < 400) {
        t.start();
        bar->setValue(bar->value() + screen);
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.repaint();
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        ++steps;
    }
    std::printf("%-34s open %8.1f ms (limit 300), longest frame scrolling through %7.1f ms (limit 100), %d steps%s\n",
                what, open, longest, steps, bar->value() < bar->maximum() ? " (stopped at 400)" : "");
    // An answer that fits the screen has nothing to scroll: its frames are its paints, measured
    // as the window is made narrower and wider again, each width laid out and painted whole.
    if (steps == 0) {
        longest = 0;
        for (int width : {1000, 900, 1100}) {
            t.start();
            view.resize(width, 800);
            QApplication::sendPostedEvents();
            view.repaint();
            longest = std::max(longest, t.nsecsElapsed() / 1e6);
        }
        std::printf("%-34s nothing to scroll: longest frame resizing the window %7.1f ms (limit 100), 3 widths\n", "",
                    longest);
    }
    std::fflush(stdout);
}

void streamLarge()
{
    Bench b;
    ChatView view(b.state.get());
    view.resize(1100, 800);
    view.show();
    auto live = ChatMessage::assistant();
    live->streaming = true;
    live->touch();
    b.state->messages = {ChatMessage::user(QStringLiteral("Write it all")), live};
    emit b.state->messagesChanged();
    QApplication::processEvents();
    view.list()->flush();
    QApplication::processEvents();

    const QString all = bigText(1'000'000, false);
    const qsizetype piece = 2048;
    const double rate = 200;
    QElapsedTimer clock;
    clock.start();
    BenchApp::Recorder frames;
    frames.window = &view;
    frames.clock = &clock;
    static_cast<BenchApp*>(qApp)->recorder = &frames;
    qsizetype sent = 0;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(2);
    QObject::connect(&feed, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        bool any = false;
        while (sent < all.size() && qint64(double(sent / piece) * 1e9 / rate) <= now) {
            live->text += all.mid(sent, piece);
            sent += piece;
            frames.tokenArrived();
            any = true;
        }
        if (any) {
            live->streamedChars = int(live->text.size());
            live->touch();
            emit b.state->messageUpdated(live);
        }
        if (sent >= all.size())
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
    });
    feed.start();
    loop.exec();
    feed.stop();
    static_cast<BenchApp*>(qApp)->recorder = nullptr;
    std::printf("%-34s %4zu frames, frame p50 %6.2f ms p95 %6.2f ms, longest %7.1f ms (limit 100)\n",
                "1 MB answer streamed (2 KB pieces)", frames.frames.size(), percentile(frames.frames, 0.5),
                percentile(frames.frames, 0.95),
                frames.frames.empty() ? 0.0 : *std::max_element(frames.frames.begin(), frames.frames.end()));
    std::fflush(stdout);
}

void benchLarge()
{
    openLarge("300 KB one-paragraph answer", answerWith(bigText(300'000, true)));
    openLarge("1 MB answer", answerWith(bigText(1'000'000, false)));
    {
        boost::json::array values;
        values.reserve(1'000'000);
        for (int i = 0; i < 1'000'000; ++i)
            values.push_back(double((i * 37) % 1000) / 10.0);
        boost::json::object series;
        series["name"] = "Load";
        series["values"] = std::move(values);
        boost::json::object chart;
        chart["type"] = "line";
        chart["title"] = "A million values";
        boost::json::array all;
        all.push_back(std::move(series));
        chart["series"] = std::move(all);
        openLarge("chart of 1,000,000 values",
                  answerWith(QStringLiteral("Here is the chart."), "chart", std::move(chart)));
    }
    {
        const QByteArray body = bigText(50'000'000, false).toUtf8();
        boost::json::object section;
        section["heading"] = "Everything";
        section["body"] = boost::json::string_view(body.constData(), size_t(body.size()));
        boost::json::object report;
        report["title"] = "The long report";
        boost::json::array sections;
        sections.push_back(std::move(section));
        report["sections"] = std::move(sections);
        openLarge("report with a 50 MB section",
                  answerWith(QStringLiteral("Here is the report."), "report", std::move(report)));
    }
    streamLarge();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    BenchApp app(argc, argv);
    QStringList which = app.arguments().mid(1);
    int tokens = 2000;
    double rate = 120;
    if (const auto i = which.indexOf(QStringLiteral("--tokens")); i >= 0 && i + 1 < which.size()) {
        tokens = which.at(i + 1).toInt();
        which.remove(i, 2);
    }
    if (const auto i = which.indexOf(QStringLiteral("--rate")); i >= 0 && i + 1 < which.size()) {
        rate = which.at(i + 1).toDouble();
        which.remove(i, 2);
    }
    const QStringList shapes{"paragraphs", "bullets", "numbered", "indented", "code", "table"};
    if (which.isEmpty())
        which = QStringList{"open", "scroll"} + shapes;
    if (which.contains(QStringLiteral("stream"))) {
        which.removeAll(QStringLiteral("stream"));
        which += shapes;
    }
    for (const QString& w : which) {
        if (w == u"open")
            benchOpen();
        else if (w == u"scroll")
            benchScroll();
        else if (w == u"large")
            benchLarge();
        else if (shapes.contains(w))
            streamShape(w, tokens, rate);
    }
    return 0;
}
