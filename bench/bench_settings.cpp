// Figures of the settings window: opening it on each section (from the call to the first painted
// frame of the window) and switching between sections (from the tap to the painted frame).
//
//   build/bench/bench_settings [rounds]
//
// It starts the development back end on a free loopback port, signs the demo account in on fake
// desktop seams, loads the settings and its catalogue, then opens the window as a dialog over a
// 1300 x 900 window offscreen, `rounds` times per section (default 30), and switches sections
// `rounds` times each. Targets: first paint under 100 ms, a switch under 30 ms.

#include "bench/support/bench_support.h"
#include "api/async.h"
#include "screens/frame/navigation.h"
#include "widgets/common/page_stack.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "settings/settings_sections.h"
#include "settings/settings_window.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QVBoxLayout>
#include <cstdio>
#include <qcoro/qcorotask.h>

namespace {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ThemeManager theme;
    theme.apply(app);
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

    QProcess server;
    const bench::DevServer dev = bench::startDevServer(server, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    if (!dev.ok()) {
        std::fprintf(stderr, "could not start the development back end\n");
        return 1;
    }
    FakeDesktopServices fakes = ServicesFactory::makeFakes();
    QCoro::waitFor(BrowserServices::boot(*fakes.services.browser.notifier));
    AppState state(
        AppServices::from(std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = dev.base;
    try {
        wait(state.api().post(QStringLiteral("/api/auth/start"),
                              boost::json::value(boost::json::object{{"identifier", dev.identifier.toStdString()}})));
        const auto tokens =
            wait(state.api().post(QStringLiteral("/api/auth/verify"),
                                  boost::json::value(boost::json::object{{"identifier", dev.identifier.toStdString()},
                                                                         {"code", dev.code.toStdString()}})));
        if (!tokens || !tokens->is_object() || !wait(state.adoptAuthResponse(tokens->get_object(), dev.identifier))) {
            std::fprintf(stderr, "could not sign in\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not sign in: %s\n", e.what());
        return 1;
    }
    QCoro::waitFor(state.loadPrefs());
    QCoro::waitFor(state.loadPhone());
    state.dispose();  // no polls or timers of the session while measuring

    QWidget window;
    window.resize(1300, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new PageStack;
    stack->setHome(new QWidget);
    layout->addWidget(stack);
    FloatingMessageHost::of(&window);
    window.show();
    settle(200);

    std::printf("Settings window, dialog over a 1300 x 900 window (%d rounds)\n", rounds);
    bench::Figures all;
    for (const SettingsSectionDef& def : SettingsSections::all()) {
        bench::Figures open;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            detach(showSettings(stack, state, def.id));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            window.repaint();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            open.ms.push_back(ms);
            all.ms.push_back(ms);
            if (InWindowDialog* dialog = InWindowDialog::topmost(stack))
                dialog->reject();
            settle(5);
        }
        open.print(qPrintable(QStringLiteral("open on \"%1\" to first paint").arg(def.id)));
    }
    all.print("open on any section to first paint");

    detach(showSettings(stack, state, QStringLiteral("general")));
    settle(50);
    // The window of the dialog just opened: those of the rounds above may still be closing.
    InWindowDialog* shown = InWindowDialog::topmost(stack);
    auto* settings = shown ? shown->findChild<SettingsWindow*>() : nullptr;
    if (!settings) {
        std::fprintf(stderr, "the settings did not open\n");
        return 1;
    }
    bench::Figures switching;
    const auto& sections = SettingsSections::all();
    for (int r = 0; r < rounds; ++r)
        for (const SettingsSectionDef& def : sections) {
            QElapsedTimer timer;
            timer.start();
            settings->openSection(def.id);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            window.repaint();
            switching.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    switching.print("switch to another section to painted frame");

    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
    return 0;
}
