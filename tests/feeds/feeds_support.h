#pragma once
// Shared by the feeds, connectors, location and updater tests.

#include "state_fixture.h"

#include "api/timings.h"

#include <QSignalSpy>
#include <QTest>

// Signs in and waits until the loads that sign-in leaves running (ideas, waiting tasks,
// announcement, first inbox sync check) have answered, so that no test control set afterwards
// is taken by one of them.
inline void signInSettled(StateFixture& f, DevServer& server)
{
    QSignalSpy ideas(f.state.get(), &AppState::ideasChanged);
    QSignalSpy work(f.state.get(), &AppState::workChanged);  // the work items, then the waiting tasks
    f.signIn(server);
    QTRY_VERIFY(ideas.count() >= 1 && work.count() >= 2);
    QTRY_VERIFY(countRequests(server, "GET", "/api/me/announcements") == 1 &&
                countRequests(server, "GET", "/api/mail/status") == 1);
    server.clearLog();
}

// Every request in the back end's log as "METHOD target".
inline QStringList loggedTargets(DevServer& server)
{
    QStringList out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        out << QString::fromStdString(std::string(o.at("method").as_string()) + " " +
                                      std::string(o.at("target").as_string()));
    }
    return out;
}

inline boost::json::object jsonObject(const char* text)
{
    return boost::json::parse(text).as_object();
}

// Shortened timings for one test; the defaults come back at the end of the scope.
struct ShortTimings {
    ShortTimings() : saved(Timings::current()) {}
    ~ShortTimings() { Timings::current() = saved; }
    Timings saved;
};
