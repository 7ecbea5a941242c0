// The frame's key bindings: the time from a key press reaching the focused text field to its
// action having run, and what a settings change costs when the shortcuts did not change (the
// bindings are rebuilt only when they do; the rebuild count is reported).
//
//   build/bench/bench_key_bindings
//
// Offscreen (QT_QPA_PLATFORM=offscreen unless set); the state runs on fake desktop services with
// the back end's catalogue of shortcuts and talks to no server.

#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/keys/frame_key_bindings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace {

boost::json::object shortcut(const char* id, const char* keys)
{
    return boost::json::object{{"id", id}, {"title", id}, {"group", "app"}, {"default_keys", keys}};
}

struct Rig {
    Rig()
    {
        FakeDesktopServices made = ServicesFactory::makeFakes();
        state = std::make_unique<AppState>(AppServices::from(
            std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
        state->catalogue["shortcuts"] = boost::json::array{shortcut("send", "Enter"),
                                                           shortcut("send_background", "Meta+Enter"),
                                                           shortcut("attach", "Meta+U"),
                                                           shortcut("dictation", "Meta+Shift+D"),
                                                           shortcut("new_chat", "Meta+Shift+O"),
                                                           shortcut("settings", "Meta+,"),
                                                           shortcut("search", "Meta+K"),
                                                           shortcut("thinking", "Meta+Shift+T"),
                                                           shortcut("voice", "Meta+Shift+V"),
                                                           shortcut("shortcuts", "Meta+/")};
        auto* layout = new QVBoxLayout(&window);
        frame = new QWidget;
        field = new QLineEdit;
        (new QVBoxLayout(frame))->addWidget(field);
        layout->addWidget(frame);
        FrameHooks hooks;
        hooks.showChatSearch = [this] { ++searches; };
        bindings = std::make_unique<FrameKeyBindings>(*state, frame, hooks);
        emit state->settingsChanged();
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        field->setFocus();
    }
    std::unique_ptr<AppState> state;
    QWidget window;
    QWidget* frame;
    QLineEdit* field;
    std::unique_ptr<FrameKeyBindings> bindings;
    qint64 searches = 0;
};

Rig* rig = nullptr;

// One Ctrl+K press and release sent to the focused field, as the platform delivers them: the
// shortcut-override pass, then the press. The action counts the search hook's calls.
void BM_KeyPressToAction(benchmark::State& s)
{
    const qint64 before = rig->searches;
    for (auto _ : s) {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier);
        QApplication::sendEvent(rig->field, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QApplication::sendEvent(rig->field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier);
        QApplication::sendEvent(rig->field, &release);
    }
    if (rig->searches - before != qint64(s.iterations()))
        s.SkipWithError("an action did not run");
    s.counters["actions"] = double(rig->searches - before);
}
BENCHMARK(BM_KeyPressToAction)->Unit(benchmark::kMicrosecond);

// A key the bindings do not hold goes on to the text field untouched.
void BM_UnboundKeyPress(benchmark::State& s)
{
    for (auto _ : s) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier);
        QApplication::sendEvent(rig->field, &press);
    }
}
BENCHMARK(BM_UnboundKeyPress)->Unit(benchmark::kMicrosecond);

// A settings change that leaves the shortcuts as they were: the table is read and compared,
// the bindings are not rebuilt.
void BM_SettingsChangeWithoutShortcutChange(benchmark::State& s)
{
    const int before = rig->bindings->rebuildCount();
    for (auto _ : s)
        emit rig->state->settingsChanged();
    s.counters["rebuilds"] = double(rig->bindings->rebuildCount() - before);
}
BENCHMARK(BM_SettingsChangeWithoutShortcutChange)->Unit(benchmark::kMicrosecond);

// Every other change moves one shortcut: each is one rebuild.
void BM_SettingsChangeWithShortcutChange(benchmark::State& s)
{
    const int before = rig->bindings->rebuildCount();
    bool flip = false;
    for (auto _ : s) {
        flip = !flip;
        rig->state->settings["keyboard"] = boost::json::object{
            {"shortcuts", boost::json::object{{"search", boost::json::object{{"enabled", true},
                                                                             {"keys", flip ? "Alt+S" : "Meta+K"}}}}}};
        emit rig->state->settingsChanged();
    }
    s.counters["changes"] = double(s.iterations());
    s.counters["rebuilds"] = double(rig->bindings->rebuildCount() - before);
    rig->state->settings.erase("keyboard");
    emit rig->state->settingsChanged();
}
BENCHMARK(BM_SettingsChangeWithShortcutChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Rig r;
    rig = &r;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
