#pragma once
// The campaign views on a signed-in state over the development back end: a tab of the network
// page shown in a window of its own (a page stack whose home holds the tab), with contacts and
// campaigns stored through the back end's test controls.

#include "state_fixture.h"

#include "widgets/common/page_stack.h"
#include "screens/network/network_context.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace CampaignFixtures {

// Three people of the network, each with a profile address on loopback.
inline boost::json::array contacts()
{
    return boost::json::parse(R"([
        {"id":"c1","name":"Asha Rao","title":"VP Engineering","company":"Razorpay","city":"Bengaluru",
         "country":"India","seniority":"vp","seniority_label":"VP","connected_on":"2023-01-01",
         "profile_url":"http://127.0.0.1:9/in/asha","facts":{"they_wrote_last":false}},
        {"id":"c2","name":"Vikram Shah","title":"Director of Product","company":"Cred","city":"Mumbai",
         "country":"India","seniority":"director","seniority_label":"Director","connected_on":"2022-05-01",
         "profile_url":"http://127.0.0.1:9/in/vikram","facts":{"they_wrote_last":true}},
        {"id":"c3","name":"Meera Iyer","title":"Founder","company":"Fintrek","city":"Mumbai","country":"India",
         "seniority":"c_level","seniority_label":"C-level","opted_out":true,
         "profile_url":"http://127.0.0.1:9/in/meera","facts":{"they_wrote_last":false}}
    ])")
        .as_array();
}

inline void setCampaigns(DevServer& server, const char* campaigns, bool writerDown = false)
{
    server.request("POST", QStringLiteral("/__dev/campaigns"),
                   boost::json::object{{"campaigns", boost::json::parse(campaigns)}, {"writer_down", writerDown}});
}

inline boost::json::value get(DevServer& server, const QString& path)
{
    const auto reply = server.request("GET", path, nullptr, server.signInDemo().at("access_token").as_string().c_str());
    return reply.body;
}

// The bodies of the requests in the log whose method and path match, in order.
inline std::vector<boost::json::object> bodies(DevServer& server, const char* method, const QString& path)
{
    std::vector<boost::json::object> out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() != method || o.at("path").as_string() != path.toStdString())
            continue;
        const auto& body = o.at("body");
        if (body.is_string() && !body.as_string().empty())
            out.push_back(boost::json::parse(body.as_string()).as_object());
        else
            out.push_back({});
    }
    return out;
}

struct Fixture {
    explicit Fixture(DevServer& server) : state(server)
    {
        state.signIn(server);
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::object{{"contacts", contacts()}});
    }

    // Shows the tab made by `make` in a window of its own.
    template <typename Tab>
    Tab* show(const std::function<QWidget*(const NetworkContext&)>& make)
    {
        stack = std::make_unique<PageStack>();
        stack->resize(820, 760);
        home = new QWidget;
        auto* layout = new QVBoxLayout(home);
        layout->setContentsMargins(0, 0, 0, 0);
        NetworkContext ctx;
        ctx.state = state.state.get();
        ctx.page = home;
        ctx.reloadOverview = [this] { ++overviewReloads; };
        QWidget* tab = make(ctx);
        layout->addWidget(tab);
        stack->setHome(home);
        stack->show();
        QApplication::setActiveWindow(stack.get());
        return qobject_cast<Tab*>(tab);
    }

    // Every message of the window: the one shown, then those waiting behind it.
    QStringList messages() const
    {
        auto* host = stack ? FloatingMessageHost::of(stack.get()) : nullptr;
        if (!host)
            return {};
        QStringList all;
        if (!host->shownText().isEmpty())
            all << host->shownText();
        return all + host->pendingTexts();
    }
    bool waitForMessage(const QString& text) const
    {
        return QTest::qWaitFor([&] { return messages().contains(text); }, 10'000);
    }

    InWindowDialog* dialog() const { return InWindowDialog::topmost(stack.get()); }
    FormDialog* form() const
    {
        auto* d = dialog();
        return d ? d->findChild<FormDialog*>() : nullptr;
    }

    StateFixture state;
    std::unique_ptr<PageStack> stack;
    QPointer<QWidget> home;
    int overviewReloads = 0;
};

}  // namespace CampaignFixtures
