// Frame times of the life overview's orbit, on a state without a back end, in a window shown on
// the offscreen platform (its raster backing store is what a desktop compositor receives):
//   loop:  one turn of the loop at 60 frames a second; each frame repaints what the arc, the
//          dots and the pulses cover, as the running overview does;
//   full:  the whole orbit repainted (an exposed window) with the background layer kept;
//   hover: the whole orbit after a hover change, the background layer drawn afresh;
//   intro: each frame of the entrance at 60 a second (items placed and scaled, then painted).
// With 40 and 60 dashboards over seven areas, at 1x and 2x (QT_SCALE_FACTOR); a window of
// 1240 x 880 gives the largest orbit (1240 x 680).
// Usage: bench_overview [--satellites N] [--scale S]   (both counts at both scales when none)

#include "api/timings.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/overview/davi360.h"
#include "widgets/overview/orbit_items.h"
#include "widgets/overview/orbit_view.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

// The processor time of this thread, in ms: what a frame costs the GUI thread itself, apart from
// waiting (for other processes on a busy machine, or for the raster engine's helper threads).
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Series {
    std::vector<double> ms, cpu;
    static double at(std::vector<double> s, double p)
    {
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(double(s.size()) * p))];
    }
    void print(const char* what, int satellites, qreal scale) const
    {
        std::printf("%-6s %2d satellites %gx  frames %4zu  median %6.3f ms  p95 %6.3f ms  max %6.3f ms"
                    "  (GUI thread: median %6.3f  max %6.3f)\n",
                    what, satellites, scale, ms.size(), at(ms, 0.5), at(ms, 0.95), at(ms, 1.0), at(cpu, 0.5),
                    at(cpu, 1.0));
    }
    void time(const std::function<void()>& work)
    {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
    }
};

void fill(AppState& state, int satellites)
{
    static const char* groups[] = {"money", "spending", "home", "health", "learning", "work", "life"};
    state.categories.clear();
    state.dashboards.clear();
    for (int i = 0; i < satellites; ++i) {
        CategoryInfo c;
        c.id = QStringLiteral("cat%1").arg(i);
        c.groupId = QString::fromLatin1(groups[i % 7]);
        c.groupOrder = i % 7;
        state.categories.push_back(c);
        state.dashboards.push_back(boost::json::object{{"category", c.id.toStdString()},
                                                       {"title", "Dashboard " + std::to_string(i)},
                                                       {"icon", i % 2 ? "\xF0\x9F\x93\x88" : "\xF0\x9F\x8F\xA6"},
                                                       {"has_data", i % 3 != 2},
                                                       {"high", i % 5 == 0 ? 2 : 0},
                                                       {"headline", "Headline"}});
    }
    state.dashboardsLoaded = true;
    emit state.dashboardsChanged();
}

void run(int satellites, qreal scale)
{
    FakeDesktopServices made = ServicesFactory::makeFakes();
    AppState state(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new Davi360(state, &window);
    column->addWidget(view, 0, Qt::AlignTop);
    column->addStretch(1);
    window.resize(1240, 880);
    window.show();
    fill(state, satellites);
    QApplication::processEvents();
    view->loopClock()->stop();
    if (view->introClock())
        view->introClock()->stop();
    davi::OrbitView* orbit = view->orbit();
    if (!orbit) {
        std::printf("no orbit shown\n");
        return;
    }

    Series intro;
    for (int frame = 0; frame <= 66; ++frame) {
        const qreal v = frame / 66.0;
        intro.time([&] {
            orbit->setIntro(v);
            orbit->repaint();
        });
    }
    orbit->repaint();  // warm the caches at rest

    Series loop;
    QRegion last;
    for (int frame = 0; frame < 420; ++frame) {
        const qreal v = frame / 420.0;
        const QRegion now = orbit->loopRegion(v);
        const QRegion dirty = now.united(last);
        last = now;
        loop.time([&] {
            orbit->setLoop(v);
            orbit->repaint(dirty);
        });
    }

    Series full;
    for (int frame = 0; frame < 60; ++frame)
        full.time([&] { orbit->repaint(); });

    Series hover;
    const auto& hubs = orbit->hubs();
    for (int frame = 0; frame < 60; ++frame) {
        const davi::HoverKey key{davi::HoverKey::Hub, hubs[size_t(frame) % hubs.size()]->info().id};
        hover.time([&] {
            orbit->setHovered(frame % 2 ? davi::HoverKey{} : key);
            orbit->repaint();
        });
    }
    loop.print("loop", satellites, scale);
    full.print("full", satellites, scale);
    hover.print("hover", satellites, scale);
    intro.print("intro", satellites, scale);
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int satIndex = int(args.indexOf(QStringLiteral("--satellites")));
    const int scaleIndex = int(args.indexOf(QStringLiteral("--scale")));
    if (satIndex < 0 || scaleIndex < 0) {
        // Every count at every scale, each in a process of its own (the scale is fixed at start).
        for (const char* scale : {"1", "2"}) {
            for (const char* count : {"40", "60"}) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedChannels);
                child.start(QString::fromLocal8Bit(argv[0]),
                            {QStringLiteral("--satellites"), QString::fromLatin1(count), QStringLiteral("--scale"),
                             QString::fromLatin1(scale)});
                child.waitForFinished(-1);
            }
        }
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_SCALE_FACTOR", args.value(scaleIndex + 1).toLatin1());
    QApplication app(argc, argv);
    ThemeManager theme;
    theme.setTransitionMs(0);
    theme.apply(app);
    run(args.value(satIndex + 1).toInt(), args.value(scaleIndex + 1).toDouble());
    return 0;
}
