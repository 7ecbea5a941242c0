// Rebuilding a long thread's messages from its stored history: 500 messages (250 turns) whose
// answers carry 20,000 stored run events between them (cards, steps, to-dos, reasoning).
//
//   build/bench/bench_history

#include "models/chat_message.h"
#include "state/app_state.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

namespace {

// Builds the stored form of a thread, one question and one answer per turn, so 250 turns give 500
// entries. The content depends only on the loop counters, so each run of the benchmark measures
// the same input.
boost::json::array history()
{
    namespace json = boost::json;
    json::array out;
    constexpr int turns = 250;
    constexpr int eventsPerAnswer = 80;  // 250 × 80 = 20,000
    for (int t = 0; t < turns; ++t) {
        out.push_back(json::object{
            {"role", "user"}, {"content", "Question " + std::to_string(t)}, {"attachments", json::array{}}});
        json::array ui;
        for (int e = 0; e < eventsPerAnswer; ++e) {
            // The four kinds take turns, so the 80 events of an answer hold 20 of each, and the
            // whole history 250 × 20 = 5,000 of each. No two neighbouring events are of the same
            // kind.
            switch (e % 4) {
            case 0:
                // The ids 0, 4, 8 up to 76 differ within an answer but repeat from one answer to
                // the next.
                ui.push_back(json::object{{"type", "card"},
                                          {"kind", "stat"},
                                          {"id", std::to_string(e)},
                                          {"data", json::object{{"label", "Spent"}, {"value", e * 10}}}});
                break;
            case 1:
                ui.push_back(json::object{{"type", "reasoning"}, {"content", "Thinking about the next step. "}});
                break;
            case 2:
                ui.push_back(json::object{{"type", "todos"},
                                          {"items", json::array{json::object{{"text", "Check"}, {"done", false}}}}});
                break;
            default:
                ui.push_back(json::object{
                    {"type", "followups"},
                    {"questions", json::array{json::object{{"label", "More"}, {"prompt", "Tell me more"}}}}});
                break;
            }
        }
        // The events are moved into the answer; ui is made anew at the top of each turn.
        out.push_back(
            json::object{{"role", "assistant"},
                         {"content", "An answer with **Markdown** and a list:\n- one\n- two\n"},
                         {"run_id", "r_" + std::to_string(t)},
                         {"ui", std::move(ui)},
                         {"tool_calls", json::array{json::object{{"name", "GMAIL_SEARCH"}, {"label", "Searching"}}}},
                         {"feedback", json::object{{"rating", "up"}}},
                         {"followups", json::array{}}});
    }
    return out;
}

// The history is built once, outside the timed loop, so only the rebuilding is measured.
void BM_RebuildHistory(benchmark::State& state)
{
    const boost::json::array entries = history();
    size_t messages = 0;
    for (auto _ : state) {
        auto built = AppState::messagesFromHistory(entries);
        messages = built.size();
        // Keeps the compiler from dropping a result that is otherwise barely used.
        benchmark::DoNotOptimize(built);
    }
    // Should show 500, one message per entry.
    state.counters["messages"] = double(messages);
    // Written out by hand, so it has to follow when the turns or the events per answer in
    // history() change.
    state.counters["ui_events"] = 20'000;
}
BENCHMARK(BM_RebuildHistory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
