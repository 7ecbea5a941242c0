#pragma once
// Runs a task to its end on a local event loop (tests only). QCoro::waitFor cannot be used for
// tasks that may throw: its loop never ends then.
//  - runToEnd gives the value or the exception, and whether the task ended in time;
//  - awaitTask gives the value, rethrows the exception, and throws when time ran out.

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// What a task giving nothing gives here.
struct NoValue {};

template <typename T>
using ValueOf = std::conditional_t<std::is_void_v<T>, NoValue, T>;

template <typename V>
struct TaskOutcome {
    std::optional<V> value;
    std::exception_ptr error;
    bool done = false;
};

namespace AwaitDetail {
template <typename T>
struct State {
    TaskOutcome<ValueOf<T>> outcome;
    QPointer<QEventLoop> loop;
};

template <typename T>
QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->outcome.value.emplace();
        } else {
            state->outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->outcome.error = std::current_exception();
    }
    state->outcome.done = true;
    if (state->loop)
        state->loop->quit();
}
}  // namespace AwaitDetail

template <typename T>
TaskOutcome<ValueOf<T>> runToEnd(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    auto state = std::make_shared<AwaitDetail::State<T>>();
    QEventLoop loop;
    state->loop = &loop;
    AwaitDetail::run(std::move(task), state);
    if (!state->outcome.done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    return std::move(state->outcome);
}

template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    auto outcome = runToEnd(std::move(task), timeoutMs);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.done)
        throw std::runtime_error("task did not end in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}
