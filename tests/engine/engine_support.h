#pragma once
// An AppState signed in to the development back end, with everything the conversation engine
// announces written down. Runs are scripted per test: "hold" events make a run wait at a gate
// until the test releases it, so no test depends on timing.

#include "state_fixture.h"

#include "api/json_read.h"
#include "api/timings.h"
#include "models/chat_message.h"

#include <QTest>

namespace engine {

inline boost::json::array events(const char* json)
{
    return boost::json::parse(json).as_array();
}

inline boost::json::object object(const char* json)
{
    return boost::json::parse(json).as_object();
}

inline void release(DevServer& server, const char* gate)
{
    server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", gate}});
}

inline QString text(const boost::json::value& v, const char* key)
{
    return v.is_object() ? JsonRead::optAsText(v.as_object(), key).value_or(QString()) : QString();
}

// The logged requests whose method and path match, oldest first.
inline std::vector<boost::json::object> requests(DevServer& server, const char* method, const QString& path)
{
    std::vector<boost::json::object> out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && JsonRead::toQString(o.at("path").as_string()) == path)
            out.push_back(o);
    }
    return out;
}

// The JSON body of a logged request.
inline boost::json::object bodyOf(const boost::json::object& logged)
{
    const auto& b = logged.at("body");
    if (b.is_object())
        return b.as_object();
    if (b.is_string() && !b.as_string().empty()) {
        const auto v = boost::json::parse(std::string(b.as_string()));
        if (v.is_object())
            return v.as_object();
    }
    return {};
}

struct Engine : StateFixture {
    explicit Engine(DevServer& server) : StateFixture(server)
    {
        signIn(server);
        AppState* s = state.get();
        QObject::connect(s, &AppState::notice, [this](const QString& t) { notices << t; });
        QObject::connect(s, &AppState::toastRequested, [this](const QString& t) { toasts << t; });
        QObject::connect(s, &AppState::unsentText, [this](const QString& t) { unsent << t; });
        QObject::connect(s, &AppState::messagesChanged, [this] { ++listChanges; });
        QObject::connect(s, &AppState::messageUpdated,
                         [this](const std::shared_ptr<ChatMessage>& m) { updated.push_back(m); });
    }

    std::shared_ptr<ChatMessage> last() const { return state->messages.empty() ? nullptr : state->messages.back(); }
    QString threadId() const { return state->currentThread ? state->currentThread->id : QString(); }
    // True once no stream is followed into this message any more.
    bool settled(const std::shared_ptr<ChatMessage>& m) const { return m && !state->isFollowed(m.get()); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& t : notices)
            n += t.startsWith(prefix);
        return n;
    }

    QStringList notices, toasts, unsent;
    std::vector<std::shared_ptr<ChatMessage>> updated;
    int listChanges = 0;
};

// Shortened (or lengthened) engine timers for one test; the defaults come back afterwards.
struct EngineTimings {
    EngineTimings(int watchdogMs, int pollMs)
    {
        saved = Timings::current();
        Timings::current().runWatchdogMs = watchdogMs;
        Timings::current().backgroundPollMs = pollMs;
    }
    ~EngineTimings() { Timings::current() = saved; }
    Timings saved;
};

}  // namespace engine
