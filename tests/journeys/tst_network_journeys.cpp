/*
 * Drives the network page in a real window against a development server and checks both what the
 * window shows and what the server received. Both tests enter by the same top bar button and act
 * through visible labels and keys. They share one server and one signed-in client, started once,
 * so init() brings the window back to the chat before each. The request counts compared here are
 * exact, so another test in this class that imports or saves preferences would change what they
 * must be.
 */
#include "journey_client.h"
#include "build_paths.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "screens/network/network_screen.h"
#include "screens/network/trips_tab.h"
#include "services/fakes.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"

using namespace Journey;

namespace {
const QString kNetwork = QString::fromUtf8("Network \u2014 people, who to message today, outreach");
}

// The network page reached from the frame's top bar: the shipped LinkedIn export imported
// through the open-file dialog (the invitation gives way to the figures and tabs), the Trips tab
// searched, the booking link and signature saved after a refused save, and the dialog cancelled.
class NetworkJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Has to come before the sign-in, as the seeded account does not show the network button
        // that both tests start from.
        server.offerNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
        // The tests send keys such as Return and Ctrl+A, which need a focused widget and so an
        // active window.
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
    }

    void anImportThenTrips()
    {
        J_CLICK(kNetwork);
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_WAIT_SHOWN("Import LinkedIn export (ZIP)");
        // Set before the click, because the click is what asks for a file. The path is compiled in
        // from the source directory, so the source tree must be present when the test runs.
        client.files()->openAnswer = {QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/samples/linkedin-export.zip")};
        J_CLICK("Import LinkedIn export (ZIP)");
        J_WAIT(page()->summary(), QStringLiteral("the import did not bring the figures and tabs"));
        J_WAIT(client.message().startsWith(QStringLiteral("Imported ")),
               QStringLiteral("the import said \"%1\"").arg(client.message()));
        QCOMPARE(countRequests(server, "POST", "/api/network/import"), 1);

        J_DO(openPageTab(NetworkScreen::Trips));
        J_WAIT(page()->findChild<TripsTab*>(), QStringLiteral("the Trips tab did not open"));
        // The tab's first load, for no destination, ends first: replies are not ordered, and a
        // late first reply would replace the search's (as a later reply always does).
        J_WAIT(!page()->findChild<TripsTab*>()->isLoading(), QStringLiteral("the Trips tab's first load did not end"));
        J_TYPE("Destination", "Bengaluru");
        J_KEY(Qt::Key_Return);
        J_WAIT(!page()->findChild<TripsTab*>()->headings().isEmpty(), QStringLiteral("no trip to Bengaluru was shown"));
        J_CLICK("Back");
        J_WAIT(!page(), QStringLiteral("Back did not close the network page"));
    }

    void preferencesSavedAfterARefusalThenCancelled()
    {
        J_CLICK(kNetwork);
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_CLICK("More");
        J_MENU("Booking link & signature");
        J_WAIT_SHOWN("Sign messages as");
        J_TYPE("Booking link (Calendly or similar)", "calendly dot com");
        J_TYPE("Sign messages as", "Asha");
        J_CLICK("Save");
        // The dialog and its form are tested before error() is read, so while either is absent the
        // condition is false and no null pointer is followed.
        J_WAIT(client.openDialog() && client.openDialog()->findChild<FormDialog*>() &&
                   client.openDialog()->findChild<FormDialog*>()->error() ==
                       QStringLiteral("The booking link must be a web address"),
               QStringLiteral("the refusal is not shown in the dialog"));
        // One PUT shows that the bad link was sent to the server and not held back by the form.
        QCOMPARE(countRequests(server, "PUT", "/api/network/prefs"), 1);
        J_CLICK("Booking link (Calendly or similar)");
        // Selects the refused text so that typing replaces it; otherwise the new link would be
        // mixed into "calendly dot com". The name is not typed again: "Asha" has to survive the
        // refusal, which the comparison of the stored preferences proves.
        J_KEY(Qt::Key_A, Qt::ControlModifier);
        J_DO(type(QStringLiteral("https://calendly.com/asha/30min")));
        J_CLICK("Save");
        J_WAIT_GONE("Sign messages as");
        J_WAIT(client.message() == QStringLiteral("Saved."),
               QStringLiteral("the save said \"%1\"").arg(client.message()));
        // Reads the preferences back from the server itself. The whole object is compared, so a
        // missing or an extra field fails too.
        const auto prefs = server.request("GET", QStringLiteral("/__dev/network/prefs")).body;
        const boost::json::value saved =
            boost::json::object{{"meeting_link", "https://calendly.com/asha/30min"}, {"my_name", "Asha"}};
        QCOMPARE(prefs, saved);

        J_CLICK("More");
        J_MENU("Booking link & signature");
        J_WAIT_SHOWN("Sign messages as");
        J_TYPE("Sign messages as", "Someone else");
        J_CLICK("Cancel");
        J_WAIT_GONE("Sign messages as");
        // Still two, the refused save and the accepted one: Cancel sent nothing.
        QCOMPARE(countRequests(server, "PUT", "/api/network/prefs"), 2);
        J_CLICK("Back");
    }

private:
    // Looked up afresh on each call and null when there is no page, which is what the waits after
    // "Back" rely on.
    NetworkScreen* page() const { return client.window()->findChild<NetworkScreen*>(); }

    // Declared before the client, so it is destroyed after it and the client never outlives its
    // server.
    DevServer server;
    Client client;
};

LUMAQ_TEST(NetworkJourneys)
#include "tst_network_journeys.moc"
