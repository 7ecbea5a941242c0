#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include "api/timings.h"
#include "services/fakes.h"
#include "state/app_state.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <boost/json.hpp>

using namespace Journey;

// The integrations catalogue as a person uses it: opened from a category of the side panel,
// searched and filtered, an app switched to read-only (saved, then a refused save), an app
// connected through its sign-in page until the page shows it connected, then left with Back.
class IntegrationsJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Long enough that a search typed key by key is sent once, even in the slow sanitizer
        // build: each reply draws the tiles anew, and a click could land on one that goes.
        Timings::current().catalogueSearchDelayMs = 300;
        Timings::current().connectionWatchMs = 20;
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init() { J_DO(client.closeEverything()); }
    void cleanupTestCase() { Timings::current() = saved; }

    void searchesSwitchesAndConnects()
    {
        // From the side panel: the category's "more apps" opens the catalogue on its apps.
        if (!find(QStringLiteral("More inbox apps")))
            J_CLICK("Inbox");
        J_WAIT_SHOWN("More inbox apps");
        J_CLICK("More inbox apps");
        J_WAIT_SHOWN("Search apps");
        J_WAIT_SHOWN("Gmail");
        J_WAIT_SHOWN("Outlook");
        QVERIFY2(!find(QStringLiteral("Notion")), "the category's catalogue shows an app outside it");

        // All categories, then a search typed key by key.
        J_CLICK("Clear search");
        J_CLICK("Category");
        J_MENU("All categories");
        J_WAIT_SHOWN("Stripe");
        J_TYPE("Search apps", QStringLiteral("notion"));
        J_WAIT_GONE("Stripe");
        J_WAIT_SHOWN("Notion accounts");

        // Read only: saved on the server, shown on the tile.
        J_CLICK("Notion accounts");
        J_MENU("Read only: turn actions off");
        J_WAIT(actionsOff() == QStringLiteral("[\"notion\"]"),
               QStringLiteral("the read-only switch was not saved (%1)").arg(actionsOff()));
        J_WAIT(statusText(QStringLiteral("Notion accounts")) == QStringLiteral("Read only"),
               QStringLiteral("the tile does not say Read only"));

        // A refused save: the reason is told and the tile stays read-only.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                        QStringLiteral(R"({"detail":"settings are read-only today"})"));
        J_CLICK("Notion accounts");
        J_MENU("Allow actions (send, create, delete)");
        J_WAIT(client.state().banner.value_or(QString()).contains(QStringLiteral("settings are read-only today")),
               QStringLiteral("the refused save was not told"));
        // The tiles are drawn again after the refusal.
        J_WAIT(statusText(QStringLiteral("Notion accounts")) == QStringLiteral("Read only"),
               QStringLiteral("the tile does not say Read only after the refused save"));
        client.state().clearBanner();

        // Connect: the sign-in page opens in the browser; once it is done there, the tile turns
        // connected by itself.
        J_CLICK("Clear search");
        J_TYPE("Search apps", QStringLiteral("stripe"));
        J_WAIT_GONE("Notion accounts");
        // The old tiles go as the search starts; the new ones come with its reply.
        J_WAIT_SHOWN("Connect Stripe");
        J_CLICK("Connect Stripe");
        J_WAIT(!client.links()->opened.isEmpty(), QStringLiteral("no sign-in page was opened"));
        const QUrl signIn = client.links()->opened.last();
        QCOMPARE(signIn.path(), QStringLiteral("/dev/sign-in/stripe"));
        QCOMPARE(server.request("GET", signIn.path()).status, 200);
        J_WAIT_SHOWN("Stripe accounts");

        J_CLICK("Back");
        J_WAIT_GONE("Search apps");
    }

    // "Connect" redraws only its tile: the list stays where it was scrolled, the tile stays
    // under the pointer, and the keyboard comes back to its "Connect", so Space asks again.
    void aConnectLeavesTheListWhereItWas()
    {
        J_DO(backToChat());
        // Offscreen, a tooltip that came and went leaves no window active (a window manager
        // would give the keyboard back at once); the settings' key is pressed from the message
        // field, where a person's click puts the keyboard.
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
        J_CLICK("Message");
        for (const PageRoute& route : PageRoute::all())
            if (route.name == u"integrations")
                for (const QString& step : route.steps)
                    J_DO(PageRoute::step(step));
        J_WAIT_SHOWN("Search apps");
        J_WAIT_SHOWN("Connect Slack");
        QWidget* connect = find(QStringLiteral("Connect Slack"));
        QScrollBar* bar = scrollBarOf(connect);
        const int scrolled = bar ? bar->value() : 0;
        const qsizetype opened = client.links()->opened.size();
        J_CLICK("Connect Slack");
        J_WAIT(client.links()->opened.size() == opened + 1, QStringLiteral("no sign-in page was opened"));
        J_WAIT(find(QStringLiteral("Connect Slack")) && whyNotReachable(find(QStringLiteral("Connect Slack"))).isEmpty(),
               QStringLiteral("the pressed tile left the view"));
        if (bar)
            QCOMPARE(bar->value(), scrolled);
        J_WAIT(focused() == find(QStringLiteral("Connect Slack")),
               QStringLiteral("the keyboard went to %1").arg(describe(focused())));
        key(Qt::Key_Space);
        J_WAIT(client.links()->opened.size() == opened + 2, QStringLiteral("Space on Connect opened no sign-in page"));
        J_DO(backToChat());
    }

private:
    Timings saved = Timings::current();

    QString actionsOff() const
    {
        const auto stored = client.state().pref(QStringLiteral("plugins.actions_off"));
        return stored ? QString::fromStdString(boost::json::serialize(*stored)) : QString();
    }
    static QString statusText(const QString& name)
    {
        auto* button = qobject_cast<QAbstractButton*>(find(name));
        return button ? button->text() : QString();
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(IntegrationsJourneys)
#include "tst_integrations_journeys.moc"
