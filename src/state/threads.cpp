// The thread list.
#include "api/json_read.h"

#include "state/app_state.h"

QCoro::Task<> AppState::loadThreads()
{
    const quint64 generation = m_sessionGeneration;
    const LumaqApi::Query query = {{QString::fromUtf8("limit"), QString::fromUtf8("100")}};
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/threads"), query));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_array())
        co_return;
    std::vector<Thread> loaded;
    try {
        for (const auto& t : (*reply)->get_array()) {
            if (!t.is_object())
                throw MalformedJson("threads", "a list of objects");
            loaded.push_back(Thread::fromJson(t.get_object()));
        }
    } catch (const std::exception& e) {
        setBanner(QString::fromUtf8(e.what()));
        co_return;
    }
    threads = std::move(loaded);
    notify(Topic::Threads);
}
