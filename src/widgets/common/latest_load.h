#pragma once
// Awaiting from a widget. A widget that awaits may be gone when the reply comes back, and a page
// that reloads must drop a reply that arrives after a newer one was asked for.
//
// Usage:
//   // the alive guard, after every co_await:
//   const Alive alive(this);
//   co_await state.loadMe();
//   if (!alive) co_return;
//
//   // the latest-wins loader (a member of the widget that awaits):
//   LatestLoad m_load;
//   QCoro::Task<> Page::reload()
//   {
//       const auto reply = co_await m_load.run(this, api.get(path));   // none: page gone, or a newer load began
//       if (!reply) co_return;
//       show(*reply);
//   }

#include <QObject>
#include <QWidget>
#include <QPointer>

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// True while `object` exists and no page it lies on has been closed. A page that is closing (Back
// pressed, taken off the stack) lives on until its deletion: a reply that comes back meanwhile
// must change nothing and start nothing for it.
bool stillShown(const QObject* object);

// True while `widget` is still part of its window: it exists, no page it lies on has been closed,
// no overlay it lies in (a dialog, the drawer) has finished, and nothing on its way up to the
// window was taken out. A view that is hidden only because a page was pushed over it (or another
// page of its stack shows) is still there and shows again when that page closes.
bool stillMounted(const QWidget* widget);

// True while the object it was made for is still shown (above).
template <typename T = QObject>
class Alive {
public:
    explicit Alive(T* object) : m_object(object) {}
    explicit operator bool() const { return stillShown(m_object.data()); }
    T* get() const { return m_object.data(); }
    T* operator->() const { return m_object.data(); }

private:
    QPointer<T> m_object;
};

// A generation counter: each run() takes a new ticket, and only the holder of the latest ticket
// gets its result. Owned by the widget that awaits (its `owner`), so it is read only while the
// owner still exists.
class LatestLoad {
public:
    // The task's value; none when the owner is gone (or its page closed) or a later run() (or invalidate()) came
    // meanwhile. A failure of the latest run is thrown to the caller; a stale failure is dropped.
    template <typename T>
    QCoro::Task<std::optional<T>> run(QObject* owner, QCoro::Task<T> task);
    // The same for a task without a value: true when it is the latest and the owner still exists.
    QCoro::Task<bool> run(QObject* owner, QCoro::Task<> task);

    // Makes every run in flight stale (a page cleared, another item chosen).
    void invalidate() { ++m_generation; }
    // True while the latest run has not ended.
    bool loading() const { return m_running == m_generation && m_running != 0; }
    quint64 generation() const { return m_generation; }

private:
    quint64 m_generation = 0;
    quint64 m_running = 0;
};

template <typename T>
QCoro::Task<std::optional<T>> LatestLoad::run(QObject* owner, QCoro::Task<T> task)
{
    const Alive<QObject> alive(owner);
    const quint64 ticket = ++m_generation;
    m_running = ticket;
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    // `this` belongs to the owner: it may be read only while the owner exists.
    if (!alive || ticket != m_generation)
        co_return std::nullopt;
    m_running = 0;
    if (failure)
        std::rethrow_exception(failure);
    co_return value;
}

inline QCoro::Task<bool> LatestLoad::run(QObject* owner, QCoro::Task<> task)
{
    const Alive<QObject> alive(owner);
    const quint64 ticket = ++m_generation;
    m_running = ticket;
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || ticket != m_generation)
        co_return false;
    m_running = 0;
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}
