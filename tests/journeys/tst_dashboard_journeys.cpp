#include "journey_client.h"
#include "test_registry.h"

#include "api/timings.h"
#include "screens/dashboard/dashboard_screen.h"
#include "state/app_state.h"

#include <boost/json.hpp>

using namespace Journey;

namespace {

bool logged(DevServer& server, const char* method, const char* path)
{
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && o.at("path").as_string() == path)
            return true;
    }
    return false;
}

int countOf(DevServer& server, const char* method, const char* path)
{
    int n = 0;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        n += o.at("method").as_string() == method && o.at("path").as_string() == path;
    }
    return n;
}

bool bodyMentions(DevServer& server, const char* text)
{
    for (const auto& entry : server.requestLog())
        if (std::string_view(entry.at("body").as_string()).find(text) != std::string_view::npos)
            return true;
    return false;
}

}  // namespace

// The shopping dashboard as a person uses it: opened from the top bar's dashboards menu, its
// stale overview rewritten by itself, a rewrite asked for by hand and one the server refuses, a
// section's question sent to a new chat, and Back.
class DashboardJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init() { J_DO(client.closeEverything()); }

    void rewritesAndAsksFromTheShoppingDashboard()
    {
        J_WAIT(find(QStringLiteral("Dashboards")), QStringLiteral("the dashboards button is not shown"));
        J_CLICK("Dashboards");
        J_MENU("Shopping");
        J_WAIT_SHOWN("Rewrite the overview now");
        // The stale overview is rewritten once, by itself.
        J_WAIT(countOf(server, "POST", "/api/dashboards/shopping/refresh") == 1,
               QStringLiteral("the stale overview was not rewritten"));
        QCOMPARE(client.state().screen, QStringLiteral("chat"));  // pushed by a button: not recorded

        // A rewrite by hand, then one the server refuses: the old overview stays readable.
        J_CLICK("Rewrite the overview now");
        J_WAIT(countOf(server, "POST", "/api/dashboards/shopping/refresh") == 2,
               QStringLiteral("the rewrite button sent nothing"));
        J_WAIT_SHOWN("Rewrite the overview now");
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/dashboards/shopping/refresh"), 500);
        J_CLICK("Rewrite the overview now");
        J_WAIT(countOf(server, "POST", "/api/dashboards/shopping/refresh") == 3,
               QStringLiteral("the second rewrite was not sent"));
        J_WAIT_SHOWN("Rewrite the overview now");
        auto* page = client.window()->findChild<DashboardScreen*>();
        QVERIFY(page);
        J_WAIT(page->findChild<QWidget*>(QStringLiteral("overviewText")),
               QStringLiteral("after a refused rewrite the overview is not shown"));

        // F5 loads the document again.
        const int gets = countOf(server, "GET", "/api/dashboards/shopping");
        key(Qt::Key_F5);
        J_WAIT(countOf(server, "GET", "/api/dashboards/shopping") == gets + 1, QStringLiteral("F5 did not reload"));

        // A section's question goes to a new chat, and the page closes.
        J_WAIT_SHOWN("Get more history");
        J_CLICK("Get more history");
        J_WAIT(bodyMentions(server, "Read 12 more months of my purchase mails"),
               QStringLiteral("the question did not reach a new chat"));
        J_WAIT_GONE("Rewrite the overview now");
        QVERIFY(logged(server, "POST", "/api/threads"));
    }

    void backLeavesTheEmptyDashboard()
    {
        client.state().navigate(QStringLiteral("dashboard"), QStringLiteral("wealth"));
        J_WAIT_SHOWN("Connect my bank");
        QVERIFY2(!find(QStringLiteral("Rewrite the overview now")), "an empty dashboard offers a rewrite");
        J_CLICK("Back");
        J_WAIT_GONE("Connect my bank");
        J_WAIT(client.state().screen == QStringLiteral("chat"), QStringLiteral("the screen was not set back to chat"));
    }

private:
    DevServer server;
    Client client;
};

LUMAQ_TEST(DashboardJourneys)
#include "tst_dashboard_journeys.moc"
