// Figures of the sign-in page.
//
//   build/bench/bench_signin
//
//   BM_TokenReplyToFramePaint  from handing a token reply to AppState (as the flow does after
//                              /api/auth/verify) to the first paint of the frame that replaces the
//                              sign-in page; the development back end runs on a free loopback
//                              port; manual time, one fresh window per iteration.
//   BM_ConfettiFrame           one frame of the waitlist confetti (35 pieces in flight) painted on
//                              a 1280 × 800 canvas.
//   BM_CodeBoxesFrame          one frame of the six-box code entry (four digits, the fifth box
//                              active) rendered into a 1280 × 800 canvas.
// Runs under QT_QPA_PLATFORM=offscreen unless the variable is set.

#include "dev_server.h"
#include "state_fixture.h"

#include "app/lumaq_app.h"
#include "screens/shell.h"
#include "screens/signin/code_boxes.h"
#include "screens/signin/confetti.h"
#include "screens/signin/text_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

DevServer& server()
{
    static DevServer s;
    return s;
}

// Stops the clock at the first paint of the frame or of anything inside it.
class FramePaintWatch : public QObject {
public:
    explicit FramePaintWatch(LumaqApp& app) : m_app(app) { qApp->installEventFilter(this); }
    ~FramePaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            for (QWidget* w = widget; w; w = w->parentWidget())
                if (qobject_cast<Shell*>(w)) {
                    painted = true;
                    break;
                }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LumaqApp& m_app;
};

void BM_TokenReplyToFramePaint(benchmark::State& bench)
{
    for (auto _ : bench) {
        const boost::json::object tokens = server().signInDemo();
        StateFixture fixture(server());
        AppState* state = fixture.state.get();
        LumaqApp app(std::move(fixture.state));
        app.resize(1280, 800);
        app.show();
        while (app.findChild<Shell*>() == nullptr && !app.isVisible())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();  // the sign-in page is up and painted

        FramePaintWatch watch(app);
        QElapsedTimer clock;
        clock.start();
        detach(state->adoptAuthResponse(tokens, server().demoIdentifier), "bench sign-in");
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bench.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Let the loads that follow the sign-in end before the window goes.
        while (!state->settingsLoaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
BENCHMARK(BM_TokenReplyToFramePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ConfettiFrame(benchmark::State& bench)
{
    QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const auto& pieces = Confetti::pieces();
    qreal t = 0.3;
    for (auto _ : bench) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        Confetti::paint(p, canvas.size(), t, pieces);
        p.end();
        t = t > 0.6 ? 0.3 : t + 0.001;  // a different frame each time, all pieces in flight
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_ConfettiFrame)->Unit(benchmark::kMicrosecond);

void BM_CodeBoxesFrame(benchmark::State& bench)
{
    QWidget page;
    page.resize(1280, 800);
    TextController code;
    auto* boxes = new CodeBoxes(
        &code, [] {}, &page);
    boxes->setGeometry(420, 368, 440, 64);
    page.show();
    code.setText(QStringLiteral("4821"));
    QCoreApplication::processEvents();
    QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        canvas.fill(Qt::white);
        boxes->render(&canvas, boxes->pos());
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_CodeBoxesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!server().start()) {
        fprintf(stderr, "the development back end did not start\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server().stop();
    return 0;
}
