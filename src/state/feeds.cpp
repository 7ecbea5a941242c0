// Work items, ideas, waiting tasks and the dashboards list.

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"

namespace {
std::vector<boost::json::object> objectsOf(const boost::json::array& list)
{
    std::vector<boost::json::object> out;
    out.reserve(list.size());
    for (const auto& v : list)
        if (v.is_object())
            out.push_back(v.get_object());
    return out;
}

// True when the entry's "id", in its text form, is id.
bool hasId(const boost::json::object& o, const QString& id)
{
    return JsonRead::optAsText(o, "id") == id;
}

QString statusOf(const boost::json::object& o)
{
    const auto it = o.find("status");
    return it != o.end() && it->value().is_string() ? JsonRead::toQString(it->value().get_string()) : QString();
}

// A failure already caught, as a call that fails with it (for the guard to report).
QCoro::Task<int> rethrown(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    co_return 0;
}
}  // namespace

QCoro::Task<> AppState::loadWork()
{
    const quint64 generation = m_sessionGeneration;
    struct Kind {
        const char* name;
        bool activeOnly;
    };
    static constexpr Kind kinds[] = {{"goals", true}, {"reminders", true}, {"watches", true}, {"tasks", false}};
    decltype(work) loaded;
    for (const Kind& kind : kinds) {
        std::optional<LumaqApi::Query> query;
        if (kind.activeOnly)
            query = LumaqApi::Query{{QString::fromUtf8("status"), QString::fromUtf8("active")}};
        const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/") + QLatin1String(kind.name), query));
        if (generation != m_sessionGeneration)
            co_return;
        std::vector<boost::json::object> items;
        if (reply && *reply && (*reply)->is_array())
            items = objectsOf((*reply)->get_array());
        if (QLatin1String(kind.name) == QLatin1String("tasks")) {
            std::erase_if(items, [](const boost::json::object& t) {
                const QString s = statusOf(t);
                return s != QLatin1String("running") && s != QLatin1String("paused") && s != QLatin1String("scheduled");
            });
        }
        loaded.emplace_back(QString::fromLatin1(kind.name), std::move(items));
    }
    work = std::move(loaded);
    notify(Topic::Work);
}

int AppState::workCount() const
{
    int count = 0;
    for (const auto& [kind, items] : work)
        count += int(items.size());
    return count;
}

QCoro::Task<> AppState::loadWaitingTasks()
{
    const quint64 generation = m_sessionGeneration;
    try {
        const LumaqApi::Query query = {{QString::fromUtf8("status"), QString::fromUtf8("waiting_input")}};
        const auto reply = co_await m_api->get(QString::fromUtf8("/api/tasks"), query);
        if (generation != m_sessionGeneration)
            co_return;
        if (reply && reply->is_array())
            waitingTasks = objectsOf(reply->get_array());
        notify(Topic::Work);
    } catch (...) {
        // Waiting tasks are a hint in the frame; a failed load keeps the last list.
    }
}

QCoro::Task<> AppState::loadIdeas()
{
    const quint64 generation = m_sessionGeneration;
    const quint64 leavingsBefore = m_ideaLeavings;
    try {
        const LumaqApi::Query query = {{QString::fromUtf8("status"), QString::fromUtf8("new")}};
        const auto reply = co_await m_api->get(QString::fromUtf8("/api/ideas"), query);
        if (generation != m_sessionGeneration)
            co_return;
        if (reply && reply->is_array()) {
            ideas = objectsOf(reply->get_array());
            for (const auto& [leaving, id] : m_ideasLeft)
                if (leaving > leavingsBefore)
                    std::erase_if(ideas, [&](const boost::json::object& idea) { return hasId(idea, id); });
        }
        notify(Topic::Ideas);
    } catch (...) {
        // Ideas are optional: a failed load keeps the last list.
    }
}

int AppState::newIdeas() const
{
    return int(std::count_if(ideas.begin(), ideas.end(),
                             [](const boost::json::object& i) { return statusOf(i) == QLatin1String("new"); }));
}

QCoro::Task<QString> AppState::acceptIdea(QString id)
{
    const quint64 generation = m_sessionGeneration;
    const QString couldNot = QString::fromUtf8("Could not accept");
    std::optional<std::optional<boost::json::value>> reply;
    if (const auto path = pathWithId("/api/ideas/", id, "/accept"))
        reply = co_await guard(m_api->post(*path));
    if (generation != m_sessionGeneration)
        co_return couldNot;
    // The idea leaves the list even when taking it up failed: the guard has reported why.
    ideaLeft(id);
    if (!reply || !*reply || !(*reply)->is_object())
        co_return couldNot;
    const auto& o = (*reply)->get_object();
    if (const auto* text = JsonRead::present(o, "send"); text && text->is_string()) {
        // Handed to the conversation and not waited for: the send runs (and reports its own
        // failures) there, while the page that took the idea up says so at once.
        detach(send(JsonRead::toQString(text->get_string())), "sending an idea to the chat");
        co_return QString::fromUtf8("Sent to the chat");
    }
    co_return QString::fromUtf8("Task started \u2014 it runs in the background");
}

QCoro::Task<> AppState::dismissIdea(QString id)
{
    const quint64 generation = m_sessionGeneration;
    if (const auto path = pathWithId("/api/ideas/", id, "/dismiss"))
        co_await guard(m_api->post(*path));
    if (generation != m_sessionGeneration)
        co_return;
    ideaLeft(id);
}

void AppState::ideaLeft(const QString& id)
{
    std::erase_if(ideas, [&](const boost::json::object& idea) { return hasId(idea, id); });
    m_ideasLeft.emplace_back(++m_ideaLeavings, id);
    // Only loads in flight look at these; a few dozen cover any of them.
    if (m_ideasLeft.size() > 64)
        m_ideasLeft.erase(m_ideasLeft.begin());
    notify(Topic::Ideas);
}

QCoro::Task<> AppState::loadDashboards()
{
    const quint64 generation = m_sessionGeneration;
    std::optional<boost::json::value> reply;
    std::exception_ptr failure;
    try {
        const LumaqApi::Query query = {{QString::fromUtf8("all"), QString::fromUtf8("true")}};
        reply = co_await m_api->get(QString::fromUtf8("/api/dashboards"), query);
    } catch (const ApiException& e) {
        if (e.statusCode() == 404)
            reply = boost::json::array{};  // the account has no dashboards
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A load that returns into another session (signed out, perhaps in again) is dropped before
    // anything else: its failure must neither fill the new session's banner nor sign it out.
    if (generation != m_sessionGeneration)
        co_return;
    if (failure) {
        // Hand the same failure to the guard so it reports it like any other.
        auto report = guard(rethrown(failure));
        co_await std::move(report);
        co_return;
    }
    if (!reply || !reply->is_array())
        co_return;
    dashboards = objectsOf(reply->get_array());
    dashboardsLoaded = true;
    notify(Topic::Dashboards);
}

std::vector<boost::json::object> AppState::dashboardsWithData() const
{
    std::vector<boost::json::object> out;
    for (const auto& d : dashboards)
        if (JsonRead::flag(d, "has_data"))
            out.push_back(d);
    return out;
}

std::optional<boost::json::object> AppState::dashboardFor(const QString& categoryId) const
{
    for (const auto& d : dashboards) {
        const auto it = d.find("category");
        if (it != d.end() && it->value().is_string() && JsonRead::toQString(it->value().get_string()) == categoryId)
            return d;
    }
    return std::nullopt;
}
