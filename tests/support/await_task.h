#pragma once
// Runs a task to its end on a local event loop (tests only): gives its value or rethrows its
// exception, and throws when it has not ended within the time given. QCoro::waitFor cannot be
// used for tasks that may throw: its loop never ends then.

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace AwaitDetail {
template <typename T>
struct State {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

template <typename T>
QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
}  // namespace AwaitDetail

template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    auto state = std::make_shared<AwaitDetail::State<T>>();
    QEventLoop loop;
    state->loop = &loop;
    AwaitDetail::run(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    if (state->error)
        std::rethrow_exception(state->error);
    if (!state->done)
        throw std::runtime_error("task did not end in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}
