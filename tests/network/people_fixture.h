#pragma once
// The Today and People tabs and the person sheet on a signed-in application state over the
// development back end, each in a window of its own, and the steps their tests repeat.

#include "state_fixture.h"

#include "models/chat_message.h"
#include "screens/network/network_context.h"
#include "screens/network/network_tabs.h"
#include "screens/network/people_tab.h"
#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"
#include "screens/network/today_tab.h"
#include "widgets/common/bottom_sheet.h"
#include "widgets/common/chip.h"
#include "widgets/common/floating_message.h"

#include <QTest>
#include <QUrlQuery>
#include <QLineEdit>
#include <QVBoxLayout>

#include <boost/json.hpp>

// A contact record as the back end keeps it; `extra` overrides or adds keys.
inline boost::json::object contactRecord(const std::string& id, const std::string& name, boost::json::object extra = {})
{
    boost::json::object c{{"id", id},
                          {"name", name},
                          {"title", "Head of Product"},
                          {"company", "PayLane"},
                          {"city", "Singapore"},
                          {"country", "Singapore"},
                          {"seniority", "director"},
                          {"seniority_label", "Director"},
                          {"facts", boost::json::object{{"messages_in", 1},
                                                        {"messages_out", 1},
                                                        {"days_since_contact", 40},
                                                        {"they_wrote_last", false}}},
                          {"summary", "Runs product at a payments company."},
                          {"profile_url", "https://www.linkedin.com/in/" + id},
                          {"opted_out", false},
                          {"thread", boost::json::array{}}};
    for (const auto& [key, value] : extra)
        c[key] = value;
    return c;
}

// Replaces the account's contacts on the back end.
inline void setContacts(DevServer& server, const boost::json::array& contacts)
{
    server.request("POST", QStringLiteral("/__dev/network"), boost::json::object{{"contacts", contacts}});
}

// The next GET to `path` answers 200 with `body` as given.
inline void answerNext(DevServer& server, const QString& path, const boost::json::value& body)
{
    server.failNext(QStringLiteral("GET"), path, 200, QString::fromStdString(boost::json::serialize(body)));
}

// The targets (path and query) of the requests with that method and path, oldest first.
inline QStringList targetsOf(DevServer& server, const char* method, const char* path)
{
    QStringList targets;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && o.at("path").as_string() == path)
            targets << QUrl::fromPercentEncoding(QByteArray(o.at("target").as_string().c_str())).replace(u'+', u' ');
    }
    return targets;
}

struct PeopleFixture {
    explicit PeopleFixture(DevServer& server) : state(server), server(server) { state.signIn(server); }

    // A window holding `tab` (made with the page's context).
    template <typename Make>
    void open(Make make)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        context.state = state.state.get();
        context.page = window.get();
        tab = make(context);
        layout->addWidget(tab);
        window->show();
    }

    TodayTab* openToday()
    {
        handle = std::make_shared<TodayHandle>();
        open([this](const NetworkContext& c) { return makeTodayTab(c, handle); });
        return qobject_cast<TodayTab*>(tab.data());
    }
    PeopleTab* openPeople()
    {
        open([](const NetworkContext& c) { return makePeopleTab(c); });
        return qobject_cast<PeopleTab*>(tab.data());
    }

    QString shownMessage() const
    {
        auto* host = FloatingMessageHost::of(window.get());
        return host ? host->shownText() : QString();
    }
    BottomSheet* sheet() const { return BottomSheet::topmost(window.get()); }
    PersonSheet* sheetContent() const { return sheet() ? qobject_cast<PersonSheet*>(sheet()->content()) : nullptr; }

    // The user messages of the open chat.
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const auto& m : state.state->messages)
            if (m->role == Role::User)
                texts << m->text;
        return texts;
    }

    StateFixture state;
    DevServer& server;
    NetworkContext context;
    std::shared_ptr<TodayHandle> handle;
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> tab;
};
