/*
 * Drives connectFlow against a DevServer as a user would, through the dialogs it raises and the
 * links it opens, and checks the outcome in both the AppState and the server's request log. Each
 * test builds its own PanelHarness on the one shared server, starts the flow detached or through a
 * row, and polls with the QTRY macros because the flow needs the event loop to move on. Opened
 * links are collected in the fixture, and a POST to /__dev/complete-signin plays the part of the
 * user signing in on the page.
 */
#include "panel_harness.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/connect/action_dialog.h"
#include "widgets/connect/connect_flow.h"
#include "widgets/theme/lumaq_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

// Returns a copy, so a connector fetched before a flow keeps its old connected flag after the list
// reloads. An unknown id gives an empty optional.
std::optional<ConnectorInfo> findConnector(AppState& state, const QString& id)
{
    for (const auto& c : state.categories)
        for (const auto& k : c.connectors)
            if (k.id == id)
                return k;
    return std::nullopt;
}

// Looks the connector up again on every call, which is what lets QTRY_VERIFY poll it across a
// reload. A connector missing from the list counts as not connected.
bool isConnected(AppState& state, const QString& id)
{
    const auto k = findConnector(state, id);
    return k && k->connected;
}

// Takes the first word-wrapped label that is not the title as the body text, and gives an empty
// string when there is none.
QString dialogText(ActionDialog* dialog)
{
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->objectName() != QLatin1String("dialogTitle") && label->wordWrap())
            return label->text();
    return {};
}

// Needs a live dialog that has its title label, so callers first wait for h.dialog() to be
// non-null.
QString dialogTitle(ActionDialog* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text();
}

// Buttons without an actionValue property are skipped. The values keep the order of findChildren,
// and callers compare that order exactly.
QStringList actionValues(ActionDialog* dialog)
{
    QStringList out;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->property("actionValue").isValid())
            out << b->property("actionValue").toString();
    return out;
}

}  // namespace

// Each way a connector signs in, through to connected, on the development back end.
class ConnectFlowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Several tests wait for the watcher to notice a sign-in; a short time keeps those waits
        // well inside the QTRY timeout.
        Timings::current().connectionWatchMs = 10;
    }
    // Qt Test calls this before each test function and each data row, so the second row of
    // authorizePageKinds does not inherit the sign-in of the first.
    void init() { server.reset(); }

    void tokenKind()
    {
        PanelHarness h(server);
        const auto bank = findConnector(h.state(), QStringLiteral("bank"));
        QVERIFY(bank);
        // Blanks only: nothing is sent.
        detach(connectFlow(h.panel, h.state(), *bank), "test");
        QTRY_VERIFY(h.dialog());
        QCOMPARE(dialogTitle(h.dialog()), QStringLiteral("Connect Bank"));
        auto* field = h.dialog()->findChild<QLineEdit*>(QStringLiteral("tokenField"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QStringLiteral("   "));
        h.dialog()->action(QStringLiteral("connect"))->click();
        QTRY_VERIFY(!h.dialog());
        // Gives a request wrongly sent after the dialog closed a chance to go out before the count
        // of zero is checked.
        QCoreApplication::processEvents();
        QCOMPARE(countRequests(server, "POST", "/api/connectors/bank/connect"), 0);

        // A token, trimmed, connects; the list reloads.
        detach(connectFlow(h.panel, h.state(), *bank), "test");
        QTRY_VERIFY(h.dialog());
        QTest::keyClicks(h.dialog()->findChild<QLineEdit*>(QStringLiteral("tokenField")), QStringLiteral("  tok-123 "));
        h.dialog()->action(QStringLiteral("connect"))->click();
        QTRY_VERIFY(isConnected(h.state(), QStringLiteral("bank")));
        // The search text includes the JSON quotes, so it matches only if they touch the token: "
        // tok-123 " sent untrimmed would fail.
        bool sent = false;
        for (const auto& entry : server.requestLog()) {
            const auto& o = entry.as_object();
            if (o.at("path").as_string() == "/api/connectors/bank/connect")
                sent = o.at("body").as_string().find("\"tok-123\"") != boost::json::string::npos;
        }
        QVERIFY(sent);
        // The row now offers its account menu.
        h.panel->tile(QStringLiteral("wealth"))->header()->click();
        // The first row of this tile is Bank's; connectButtonOfTheRowStartsTheFlow relies on the
        // same thing.
        auto* row = h.panel->tile(QStringLiteral("wealth"))->body()->findChild<ConnectorRow*>();
        QCOMPARE(row->stateText(), QStringLiteral("Connected"));
    }

    void authorizePageKinds_data()
    {
        // clang-format off
        QTest::addColumn<QString>("id");
        // Chooses how the dialog ends: true rejects it, false presses Done. Both must lead to a
        // reload.
        QTest::addColumn<bool>("outsideClick");
        QTest::newRow("oauth, Done") << "gmail" << false;
        QTest::newRow("unknown kind, closed from outside") << "fitbit" << true;
        // clang-format on
    }
    void authorizePageKinds()
    {
        QFETCH(QString, id);
        QFETCH(bool, outsideClick);
        PanelHarness h(server);
        const auto connector = findConnector(h.state(), id);
        QVERIFY(connector);
        // Were the connector connected already, the final wait would pass without the flow having
        // done anything.
        QVERIFY(!connector->connected);
        detach(connectFlow(h.panel, h.state(), *connector), "test");
        QTRY_VERIFY(h.dialog());
        QCOMPARE(dialogTitle(h.dialog()), QStringLiteral("Finish in the new tab"));
        QVERIFY(dialogText(h.dialog())
                    .startsWith(QStringLiteral("Sign in to ") + connector->name +
                                QStringLiteral(" there. When it says Connected, come back and tap Done.")));
        QCOMPARE(h.fixture.links->opened.size(), 1);
        QVERIFY(h.fixture.links->opened[0].toString().startsWith(server.baseUrl() + QStringLiteral("/dev/sign-in/")));
        // The user signs in on the page; closing the dialog in any way reloads the list.
        server.request("POST", QStringLiteral("/__dev/complete-signin"), boost::json::object{{"id", id.toStdString()}});
        if (outsideClick)
            InWindowDialog::topmost(h.panel)->reject();
        else
            h.dialog()->action(QStringLiteral("done"))->click();
        QTRY_VERIFY(isConnected(h.state(), id));
    }

    void authorizeReplyWithoutPage()
    {
        PanelHarness h(server);
        const auto gmail = findConnector(h.state(), QStringLiteral("gmail"));
        // Despite its name, failNext is used here with status 200 to replace the reply by one that
        // succeeds but carries no page address.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/connectors/gmail/connect"), 200,
                        QStringLiteral("{\"ok\":true}"));
        // The count below must be exactly one, so connector loads logged before the flow starts
        // may not be included.
        server.clearLog();
        detach(connectFlow(h.panel, h.state(), *gmail), "test");
        // The state reloads the connectors after the reply; no page, no dialog.
        QTRY_COMPARE(countRequests(server, "GET", "/api/connectors"), 1);
        QCoreApplication::processEvents();
        QVERIFY(h.fixture.links->opened.isEmpty());
        QVERIFY(!h.dialog());
    }

    void providerKindWithItsWatcher()
    {
        PanelHarness h(server);
        // The spy has to exist before the flow starts, since the test reads the very first notice
        // by index.
        QSignalSpy notices(&h.state(), &AppState::notice);
        const auto calendar = findConnector(h.state(), QStringLiteral("composio:googlecalendar"));
        QVERIFY(calendar);
        detach(connectFlow(h.panel, h.state(), *calendar), "test");
        QTRY_COMPARE(h.fixture.links->opened.size(), 1);
        QCOMPARE(countRequests(server, "POST", "/api/integrations/googlecalendar/connect"), 1);
        QTRY_VERIFY(!notices.isEmpty());
        QCOMPARE(
            notices[0][0].toString(),
            QStringLiteral("Finish signing in to Google Calendar in the new tab \u2014 I will notice when it is done"));
        // This kind is completed by slug, the id without its "composio:" prefix. No dialog is
        // closed here, so the watcher alone has to bring the change into the state.
        server.request("POST", QStringLiteral("/__dev/complete-signin"),
                       boost::json::object{{"slug", "googlecalendar"}});
        QTRY_VERIFY(isConnected(h.state(), QStringLiteral("composio:googlecalendar")));
        // Searches all notices instead of a fixed index, so others may arrive in between.
        QTRY_VERIFY(std::any_of(notices.begin(), notices.end(), [](const QList<QVariant>& n) {
            return n[0].toString() == QLatin1String("Google Calendar connected");
        }));
    }

    void providerKindFailure()
    {
        PanelHarness h(server);
        QSignalSpy notices(&h.state(), &AppState::notice);
        // Only the provider's connect call is made to fail; the first notice must then report it,
        // and no page may open.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/integrations/googlecalendar/connect"), 500);
        detach(connectFlow(h.panel, h.state(), *findConnector(h.state(), QStringLiteral("composio:googlecalendar"))),
               "test");
        QTRY_VERIFY(!notices.isEmpty());
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Could not start the Google Calendar connection"));
        QVERIFY(h.fixture.links->opened.isEmpty());
    }

    void awaitingApproval()
    {
        PanelHarness h(server);
        const auto slack = findConnector(h.state(), QStringLiteral("composio:slack"));
        // The rest of the test depends on this status, so a change in the server's sample data
        // shows up here first.
        QVERIFY(slack && slack->status == QLatin1String("awaiting_approval"));
        // "Request access" opens the request address and ends.
        detach(connectFlow(h.panel, h.state(), *slack), "test");
        QTRY_VERIFY(h.dialog());
        QCOMPARE(dialogTitle(h.dialog()), QStringLiteral("Slack is not open to us yet"));
        QCOMPARE(actionValues(h.dialog()), (QStringList{"close", "request", "try"}));
        // "Try anyway" is offered as a tonal button, not pressed by Enter.
        QCOMPARE(int(buttonTone(h.dialog()->action(QStringLiteral("try")))), int(ButtonTone::Tonal));
        QVERIFY(!h.dialog()->action(QStringLiteral("try"))->isDefault());
        h.dialog()->action(QStringLiteral("request"))->click();
        QTRY_COMPARE(h.fixture.links->opened.size(), 1);
        QCOMPARE(h.fixture.links->opened[0].toString(), server.baseUrl() + QStringLiteral("/dev/request-access/slack"));
        QCOMPARE(countRequests(server, "POST", "/api/integrations/slack/connect"), 0);

        // "Try anyway" goes straight into the provider's sign-in.
        detach(connectFlow(h.panel, h.state(), *slack), "test");
        QTRY_VERIFY(h.dialog());
        h.dialog()->action(QStringLiteral("try"))->click();
        // The list still holds the request address from the first pass, so the sign-in page is the
        // second entry.
        QTRY_COMPARE(h.fixture.links->opened.size(), 2);
        QCOMPARE(countRequests(server, "POST", "/api/integrations/slack/connect"), 1);
        QVERIFY(!h.dialog());
        // Once approved and signed in, the watcher sees the account.
        server.request("POST", QStringLiteral("/__dev/complete-signin"), boost::json::object{{"slug", "slack"}});
        QTRY_VERIFY(isConnected(h.state(), QStringLiteral("composio:slack")));
    }

    void awaitingApprovalWithoutRequestAddress()
    {
        PanelHarness h(server);
        // Built by hand and absent from the state's list, so the flow has only this record to work
        // from. With no request address set, the "request" action must be missing.
        ConnectorInfo c;
        c.id = QStringLiteral("composio:acme");
        c.name = QStringLiteral("Acme");
        c.auth = QStringLiteral("composio");
        c.status = QStringLiteral("awaiting_approval");
        detach(connectFlow(h.panel, h.state(), c), "test");
        QTRY_VERIFY(h.dialog());
        QCOMPARE(actionValues(h.dialog()), (QStringList{"close", "try"}));
        // The two leading newlines are part of the comparison: for a record this bare, nothing
        // stands before them.
        QVERIFY(dialogText(h.dialog()).startsWith(QStringLiteral("\n\nYou can ask them to whitelist Orivel AI")));
        h.dialog()->action(QStringLiteral("close"))->click();
        QTRY_VERIFY(!h.dialog());
        QCoreApplication::processEvents();
        QVERIFY(h.fixture.links->opened.isEmpty());
        QCOMPARE(countRequests(server, "POST", "/api/integrations/acme/connect"), 0);
    }

    void connectButtonOfTheRowStartsTheFlow()
    {
        PanelHarness h(server);
        h.panel->tile(QStringLiteral("wealth"))->header()->click();
        auto* row = h.panel->tile(QStringLiteral("wealth"))->body()->findChild<ConnectorRow*>();
        QCOMPARE(row->stateText(), QStringLiteral("Connect"));
        // Activating a row that is not connected starts the flow, while disconnectFromTheMenu
        // shows a connected row opening its menu instead.
        row->activate();
        QTRY_VERIFY(h.dialog());
        QCOMPARE(dialogTitle(h.dialog()), QStringLiteral("Connect Bank"));
        h.dialog()->action(QStringLiteral("cancel"))->click();
        QTRY_VERIFY(!h.dialog());
    }

    void disconnectFromTheMenu()
    {
        // Set before the harness is built, because the connected check right after it does not
        // wait.
        server.request("POST", QStringLiteral("/__dev/mail-status"), boost::json::object{{"gmail_connected", true}});
        PanelHarness h(server);
        QVERIFY(isConnected(h.state(), QStringLiteral("gmail")));
        h.panel->tile(QStringLiteral("inbox"))->header()->click();
        ConnectorRow* gmail = nullptr;
        // The row is picked by id, so the test does not depend on where Gmail stands in the tile.
        for (auto* row : h.panel->tile(QStringLiteral("inbox"))->body()->findChildren<ConnectorRow*>())
            if (row->connector().id == QLatin1String("gmail"))
                gmail = row;
        QVERIFY(gmail);
        gmail->activate();
        QVERIFY(gmail->menu());
        // Disconnecting is the last menu entry. Taking it by position leaves its wording free, but
        // an entry added after it would break the test.
        const QString label = gmail->menuEntries().back().first;
        QVERIFY(triggerMenu(gmail->menu(), label));
        QTRY_COMPARE(countRequests(server, "DELETE", "/api/connectors/gmail"), 1);
        QTRY_VERIFY(!isConnected(h.state(), QStringLiteral("gmail")));
    }

private:
    // Shared by all tests of the class, while each harness is local and is gone before the next
    // reset.
    DevServer server;
};

// The .moc include that follows is needed because a Q_OBJECT class is defined in this .cpp file.
LUMAQ_TEST(ConnectFlowTest)
#include "tst_connect_flow.moc"
