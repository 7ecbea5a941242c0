#pragma once
// Two rules for asynchronous code:
//  - an exception that reaches the Qt event loop ends the process, so every task that nobody
//    awaits is started through detach(), which catches and logs whatever it throws;
//  - a load wanted by several callers at once is sent once: SingleFlight hands every caller the
//    result of the one request in flight (a QCoro::Task can be awaited only once).

#include <QObject>
#include <QtGlobal>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace AsyncDetail {
void logDetachedFailure(const char* what, const char* reason);

template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, const char* what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logDetachedFailure(what, e.what());
    } catch (...) {
        logDetachedFailure(what, "unknown error");
    }
}
}  // namespace AsyncDetail

// Starts a task that nobody awaits; its failure is logged (never its arguments) and swallowed.
template <typename T>
void detach(QCoro::Task<T>&& task, const char* what = "background task")
{
    AsyncDetail::runDetached(std::move(task), what);
}

template <typename T>
class SingleFlight {
public:
    bool inFlight() const { return bool(m_current); }

    // Starts start() unless a flight is under way; every caller gets the same outcome
    // (value or exception).
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start)
    {
        if (auto flight = m_current) {
            if (!flight->done) {
                // A named awaiter: GCC 12 destroys a temporary one in a co_await too early.
                Landing landing{flight};
                co_await landing;
            }
            if (flight->error)
                std::rethrow_exception(flight->error);
            co_return T(*flight->value);  // a copy: every caller gets the value
        }
        auto flight = std::make_shared<Flight>();
        m_current = flight;
        try {
            flight->value.emplace(co_await start());
        } catch (...) {
            flight->error = std::current_exception();
        }
        if (m_current == flight)
            m_current.reset();
        flight->done = true;
        // The callers waiting for this flight go on now, inside this call, not from a queued
        // event: a flight ended by a shutdown must let its callers leave while their owner is
        // still whole, and a queued resumption would reach them after it is gone.
        const auto waiting = std::move(flight->waiting);
        for (const auto& caller : waiting)
            caller.resume();
        if (flight->error)
            std::rethrow_exception(flight->error);
        co_return T(*flight->value);  // a copy: every caller gets the value
    }

private:
    struct Flight {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiting;
    };
    // A caller waits in the flight itself; it holds the flight, so it outlives this object.
    struct Landing {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> caller) { flight->waiting.push_back(caller); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<Flight> m_current;
};
