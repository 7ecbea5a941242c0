// Figures of the conversation view, built offscreen on a state without a back end:
//   open:   a 1,000-message thread (Markdown, code, cards): time to the first complete paint and
//           the growth of peak memory;
//   scroll: a 10,000-message thread scrolled from top to bottom in screen-sized steps: row
//           widgets alive at most, and the p50/p95 frame time (layout + paint);
//   stream: 100 tokens a second into a long answer at the end of a 1,000-message thread: p95
//           frame time and the delay from a token's arrival to the paint that shows it.
// Usage: bench_chat_view [open|scroll|stream]... (all when none)

#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/chat/chat_view.h"
#include "widgets/chat/message_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstdio>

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

const char* kWords[] = {"plan", "budget", "week", "reading", "savings", "goal", "evening", "time", "note", "idea",
                        "money", "health", "sleep", "walk", "review"};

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
        out.push_back(i % 2 ? assistantMessage(i) : ChatMessage::user(QStringLiteral("Question %1: ").arg(i) + words(12, i)));
    return out;
}

struct Bench {
    Bench()
    {
        FakeDesktopServices made = ServicesFactory::makeFakes();
        state = std::make_unique<AppState>(
            AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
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
    std::vector<double> frames, layouts;
    int maxRows = 0;
    QElapsedTimer t;
    int guard = 0;
    while (bar->value() < bar->maximum() && guard++ < 200000) {
        t.start();
        bar->setValue(bar->value() + list->viewport()->height());
        // One frame: the posted layout requests, the deferred deletes, then the window's repaint.
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        layouts.push_back(t.nsecsElapsed() / 1e6);
        view.repaint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        maxRows = std::max(maxRows, list->rowWidgetCount());
    }
    std::printf("scroll 10000 messages: %zu screen steps, row widgets at most %d (limit 100), frame p50 %.2f ms, "
                "p95 %.2f ms (limit 16), max %.2f ms; of which layout p95 %.2f ms\n",
                frames.size(), maxRows, percentile(frames, 0.5), percentile(frames, 0.95),
                *std::max_element(frames.begin(), frames.end()), percentile(layouts, 0.95));
}

void benchStream()
{
    Bench b;
    ChatView view(b.state.get());
    view.resize(1100, 800);
    view.show();
    auto msgs = makeThread(999);
    auto live = ChatMessage::assistant();
    // A 4,000-word answer: the first 3,600 words are there, the last 400 stream in at 100 a second.
    QString head;
    for (int i = 0; i < 36; ++i)
        head += QStringLiteral("Paragraph %1. ").arg(i) + words(100, i) + QStringLiteral("\n\n");
    live->text = head;
    live->touch();
    msgs.push_back(live);
    b.state->messages = msgs;
    emit b.state->messagesChanged();
    QApplication::processEvents();
    view.list()->flush();
    std::vector<double> frames, delays;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> pending;  // arrival times of tokens not painted yet
    qint64 lastFrame = 0;
    const int tokens = 400;
    for (int i = 0; i < tokens; ++i) {
        // Tokens arrive every 10 ms.
        const qint64 due = qint64(i) * 10'000'000;
        while (clock.nsecsElapsed() < due)
            QThread::usleep(200);
        live->text += QLatin1String(kWords[i % 15]) + (i % 40 == 39 ? QStringLiteral("\n\n") : QStringLiteral(" "));
        live->streamedChars = live->text.size();
        live->touch();
        view.list()->messageChanged(live.get());
        pending.push_back(clock.nsecsElapsed());
        // A frame at most every 16 ms, as the list's own frame timer gives.
        if (clock.nsecsElapsed() - lastFrame >= 16'000'000 || i == tokens - 1) {
            QElapsedTimer f;
            f.start();
            view.list()->flush();
            QApplication::sendPostedEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            view.repaint();
            frames.push_back(f.nsecsElapsed() / 1e6);
            const qint64 now = clock.nsecsElapsed();
            for (qint64 arrived : pending)
                delays.push_back((now - arrived) / 1e6);
            pending.clear();
            lastFrame = now;
        }
    }
    std::printf("stream 100 tokens/s into a 4000-word answer under 1000 messages: %zu frames, frame p95 %.2f ms "
                "(limit 16), token on screen p95 %.1f ms, max %.1f ms (limit 50)\n",
                frames.size(), percentile(frames, 0.95), percentile(delays, 0.95),
                *std::max_element(delays.begin(), delays.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList which = app.arguments().mid(1);
    if (which.isEmpty())
        which = {"open", "scroll", "stream"};
    for (const QString& w : which) {
        if (w == u"open")
            benchOpen();
        else if (w == u"scroll")
            benchScroll();
        else if (w == u"stream")
            benchStream();
    }
    return 0;
}
