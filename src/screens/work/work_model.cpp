/*
 * Holds the four lists behind the work page and sends the changes made there. load() fetches the
 * kinds one after another, swaps the new lists in together, then has the application state load
 * its notifications; changed() is emitted at its start and at its end. The actions send one
 * request and then call load(), so the page shows what the server holds instead of a local guess.
 * Since the model can be destroyed while a coroutine waits, each one checks a QPointer to it
 * before using its members again.
 */
#include "screens/work/work_model.h"

#include "api/api_path.h"
#include "api/json_read.h"
#include "state/app_state.h"

#include <QPointer>

// The order matters: a kind's position here is its index in m_lists and in the lists load()
// gathers. The names also serve as the path segment after /api/, so "goals" is read from
// /api/goals.
const std::vector<QString>& WorkModel::kinds()
{
    static const std::vector<QString> all = {QStringLiteral("tasks"), QStringLiteral("goals"),
                                             QStringLiteral("watches"), QStringLiteral("reminders")};
    return all;
}

// One empty list per kind from the start, so items() has valid lists to return before the first
// load.
WorkModel::WorkModel(AppState& state, QObject* parent) : QObject(parent), m_state(state), m_lists(kinds().size()) {}

// The reference points into m_lists and must not be kept across a load(), which replaces them. An
// unknown kind gives a shared empty list.
const std::vector<boost::json::object>& WorkModel::items(const QString& kind) const
{
    static const std::vector<boost::json::object> none;
    for (size_t i = 0; i < kinds().size(); ++i)
        if (kinds()[i] == kind)
            return m_lists[i];
    return none;
}

QCoro::Task<> WorkModel::load()
{
    const QPointer<WorkModel> self(this);
    // Each load takes a new number, and only the holder of the latest may publish. If load 1 is
    // waiting when load 2 starts, load 1 resumes, sees 1 against 2 and stops, leaving lists and
    // loading flag to load 2.
    const quint64 ticket = ++m_generation;
    AppState& state = m_state;
    m_loading = true;
    emit changed();

    // The results gather here, so items() goes on returning the previous lists until all kinds
    // have been read.
    std::vector<std::vector<boost::json::object>> fresh(kinds().size());
    for (size_t i = 0; i < kinds().size(); ++i) {
        const QString kind = kinds()[i];
        std::optional<LumaqApi::Query> query;
        if (kind == QLatin1String("reminders"))
            query = LumaqApi::Query{{QStringLiteral("status"), QStringLiteral("active")}};
        try {
            auto call = state.api().get(QStringLiteral("/api/") + kind, query);
            const auto reply = co_await std::move(call);
            // A reply that is empty or not an array leaves the list empty, and elements that are
            // not objects are dropped, so callers can rely on records being objects.
            if (reply && reply->is_array())
                for (const auto& item : reply->get_array())
                    if (item.is_object())
                        fresh[i].push_back(item.get_object());
        } catch (...) {
            // A kind that fails shows an empty list; the others still load.
        }
        // Stands after the catch so that it also runs when the request failed. self is tested
        // first because m_generation is a member and cannot be read once the model is gone.
        if (!self || ticket != m_generation)
            co_return;  // the page closed, or a newer load took over
    }
    // The lists are in place from here, but listeners hear of it with the last changed(), after
    // the notifications have loaded too.
    m_lists = std::move(fresh);
    auto notifications = state.loadNotifications();
    co_await std::move(notifications);
    if (!self || ticket != m_generation)
        co_return;
    m_loading = false;
    emit changed();
}

// PATCH sends the body, or an empty object if there is none; DELETE and POST ignore it. Any method
// other than PATCH or DELETE is sent as POST.
QCoro::Task<> WorkModel::sendThenLoad(QString method, QString path, std::optional<boost::json::object> body)
{
    const QPointer<WorkModel> self(this);
    LumaqApi& api = m_state.api();
    try {
        if (method == QLatin1String("PATCH")) {
            auto call = api.patch(path, boost::json::value(body.value_or(boost::json::object{})));
            co_await std::move(call);
        } else if (method == QLatin1String("DELETE")) {
            auto call = api.del(path);
            co_await std::move(call);
        } else {
            auto call = api.post(path);
            co_await std::move(call);
        }
    } catch (...) {
        co_return;  // not reported on this page; what it shows stays
    }
    // Reached only when the request went through; a failed one has already returned without a
    // reload.
    if (self) {
        auto reload = load();
        co_await std::move(reload);
    }
}

QCoro::Task<> WorkModel::setStatus(QString kind, QString id, QString status)
{
    QString path;
    try {
        // Kind "goals" and id 42 give /api/goals/42. pathSegment() throws for an id that cannot
        // stand in a path, and then no request is made.
        path = QStringLiteral("/api/") + kind + QLatin1Char('/') + pathSegment(id);
    } catch (const InvalidPathId&) {
        co_return;  // a record without a usable id cannot be changed
    }
    auto call =
        sendThenLoad(QStringLiteral("PATCH"), path, boost::json::object{{"status", JsonRead::toJsonString(status)}});
    co_await std::move(call);
}

QCoro::Task<> WorkModel::retryTask(QString id)
{
    QString path;
    try {
        path = QStringLiteral("/api/tasks/") + pathSegment(id) + QStringLiteral("/retry");
    } catch (const InvalidPathId&) {
        co_return;
    }
    auto call = sendThenLoad(QStringLiteral("POST"), path, std::nullopt);
    co_await std::move(call);
}

QCoro::Task<> WorkModel::cancelReminder(QString id)
{
    QString path;
    try {
        path = QStringLiteral("/api/reminders/") + pathSegment(id);
    } catch (const InvalidPathId&) {
        co_return;
    }
    auto call = sendThenLoad(QStringLiteral("DELETE"), path, std::nullopt);
    co_await std::move(call);
}

// Goes through the application state and not sendThenLoad(), and differs from it on failure: the
// reload happens even if the call threw. Snooze and chase below follow the same pattern.
QCoro::Task<> WorkModel::ackReminder(QString id)
{
    const QPointer<WorkModel> self(this);
    try {
        auto call = m_state.ackReminder(id);
        co_await std::move(call);
    } catch (...) {
        // A reminder without a usable id: nothing was sent; the list is read again all the same.
    }
    if (self) {
        auto reload = load();
        co_await std::move(reload);
    }
}

QCoro::Task<> WorkModel::snoozeReminder(QString id, int minutes)
{
    const QPointer<WorkModel> self(this);
    try {
        auto call = m_state.snoozeReminder(id, minutes);
        co_await std::move(call);
    } catch (...) {
        // A reminder without a usable id: nothing was sent; the list is read again all the same.
    }
    // The model may have been destroyed during the wait, and load() is a member, so it is called
    // only if the model is still there.
    if (self) {
        auto reload = load();
        co_await std::move(reload);
    }
}

QCoro::Task<> WorkModel::setReminderChase(QString id, QString chase)
{
    const QPointer<WorkModel> self(this);
    try {
        auto call = m_state.setReminderChase(id, chase);
        co_await std::move(call);
    } catch (...) {
        // A reminder without a usable id: nothing was sent; the list is read again all the same.
    }
    if (self) {
        auto reload = load();
        co_await std::move(reload);
    }
}
