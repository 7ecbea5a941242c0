#pragma once
// One outcome that a coroutine can await while platform callbacks produce it.
//
// Platform objects report through signals that may fire more than once or before anyone awaits
// them. A OneShot takes the first outcome only and wakes its awaiters exactly once, so a late or
// repeated callback can never resume a coroutine that has already moved on. Hold it in a
// std::shared_ptr shared by the producer and the awaiter.

#include <QObject>
#include <chrono>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace OneShotDetail {
class Signal : public QObject {
    Q_OBJECT
signals:
    void done();
};
}  // namespace OneShotDetail

template <typename T>
class OneShot {
public:
    bool finished() const { return m_value.has_value(); }

    // The first call wins; later calls change nothing.
    void finish(T value)
    {
        if (m_value)
            return;
        m_value.emplace(std::move(value));
        emit m_signal.done();
    }

    // The outcome, or none when it has not come within the time-out.
    QCoro::Task<std::optional<T>> wait(std::chrono::milliseconds timeout)
    {
        if (!m_value)
            co_await qCoro(&m_signal, &OneShotDetail::Signal::done, timeout);
        co_return m_value;
    }

private:
    std::optional<T> m_value;
    OneShotDetail::Signal m_signal;
};
