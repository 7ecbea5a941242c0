/*
 * Drives one signed-in client against one development server, both shared by the three journeys,
 * so server state and the request counts carry over from one journey to the next. Each journey
 * presses controls by name, waits for the page to show the result, then checks the server's
 * request log for what was sent. Refusals are set up with `failNext` just before the press that
 * should meet them. Pages are looked up afresh in the window's widget tree, and a null result
 * stands for a page that is not there.
 */
#include "journey_client.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "screens/activity/activity_screen.h"
#include "screens/ideas/ideas_screen.h"
#include "screens/learning/learning_screen.h"
#include "widgets/common/form_dialog.h"
#include "state/app_state.h"

#include <QPlainTextEdit>
#include <QScrollArea>

using namespace Journey;

// The activity and ideas pages reached from the top bar: tabs switched by clicks, a standing
// permission revoked, a revoke the back end refuses (the permission stays), "Revoke all"; an idea
// dismissed and one whose taking up fails.
class ActivityJourneys : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first journey. The order matters: the client is started
    // with the server, so that has to be up first, and signing in needs both.
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    // Runs before every journey, since the last one may have stopped with a dialog or page open.
    // The clicks that follow start from the chat.
    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
    }

    void revokeStandingPermissions()
    {
        J_CLICK("Activity");
        J_WAIT(activity(), QStringLiteral("the activity page did not open"));
        QCOMPARE(activity()->currentTab(), int(ActivityScreen::WhatItDid));
        J_WAIT(activity()->records().has_value(), QStringLiteral("the audit did not load"));

        J_DO(openPageTab(ActivityScreen::Permissions));
        J_WAIT_SHOWN("Revoke Add events to your calendar");
        // The back end refuses: nothing is said and the permission is still there after the reload.
        server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/grants/grant_1"), 500);
        // Counted before the press, so that a higher count can come only from a load made after
        // it. Without that wait, the row still standing from before the press would satisfy the
        // next check at once.
        const int loads = countRequests(server, "GET", "/api/grants");
        J_CLICK("Revoke Add events to your calendar");
        J_WAIT(countRequests(server, "GET", "/api/grants") > loads, QStringLiteral("the failed revoke did not reload"));
        J_WAIT_SHOWN("Revoke Add events to your calendar");

        J_CLICK("Revoke Add events to your calendar");
        // The count is 2 because the refused DELETE is in the log too: one press met the 500 and
        // this one went through.
        J_WAIT(countRequests(server, "DELETE", "/api/grants/grant_1") == 2, QStringLiteral("no revoke was sent"));
        J_WAIT_GONE("Revoke Add events to your calendar");
        J_CLICK("Revoke all standing permissions");
        J_WAIT(countRequests(server, "POST", "/api/grants/revoke-all") == 1, QStringLiteral("Revoke all sent nothing"));
        J_WAIT_GONE("Revoke all standing permissions");

        J_DO(openPageTab(ActivityScreen::Planned));
        J_WAIT_SHOWN("Run 5 km");
        J_CLICK("Run 5 km");
        J_WAIT(client.window()->findChild<Page*>(QStringLiteral("workPage")),
               QStringLiteral("a planned goal did not open the work page"));
    }

    void dismissAnIdeaAndAFailedTakeUp()
    {
        J_CLICK("Ideas");
        J_WAIT(ideas(), QStringLiteral("the ideas page did not open"));
        J_WAIT_SHOWN("Dismiss: Plan a weekend trip");
        J_CLICK("Dismiss: Plan a weekend trip");
        J_WAIT_GONE("Dismiss: Plan a weekend trip");
        QCOMPARE(countRequests(server, "POST", "/api/ideas/idea_1/dismiss"), 1);

        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/ideas/idea_2/accept"), 500);
        J_CLICK("Do it: Track the laptop price daily");
        J_WAIT_GONE("Do it: Track the laptop price daily");
        J_WAIT(client.state().banner.has_value(), QStringLiteral("the failed take-up was not reported"));
        // Both ideas are off the page by now, idea_1 dismissed and idea_2 gone although its accept
        // failed, so the empty text has to show.
        J_WAIT_SHOWN("Nothing to suggest right now.");

        J_CLICK("Look again");
        J_WAIT(countRequests(server, "POST", "/api/ideas/refresh") == 1,
               QStringLiteral("Look again asked for nothing"));
        // The dismissed idea comes back with the fresh look.
        J_WAIT_SHOWN("Dismiss: Plan a weekend trip");
        // Taken up with one press: the page says so without waiting for the chat, which gets it once.
        J_CLICK("Do it: Plan a weekend trip");
        J_WAIT(client.message() == QStringLiteral("Sent to the chat"),
               QStringLiteral("the take-up said \"%1\"").arg(client.message()));
        J_WAIT_GONE("Do it: Plan a weekend trip");
        // The refused accept went to idea_2's path and does not count here, so 1 means this single
        // press sent a single request.
        QCOMPARE(countRequests(server, "POST", "/api/ideas/idea_1/accept"), 1);
        J_CLICK("Back");
        J_WAIT(!ideas(), QStringLiteral("Back did not close the ideas page"));
    }

    void publishAProposalAfterItsSaveFailed()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_CLICK("Personalization");
        J_WAIT_SHOWN("Learned skills");
        QScrollArea* area = nullptr;
        // Climbs from the control through its parents and stops at the nearest scroll area. If the
        // control is not found, `area` stays null and the check below fails instead of the wheel
        // call crashing.
        for (QWidget* w = find(QStringLiteral("Learned skills")); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
        QVERIFY2(area, "the section does not scroll");
        // An empty reason from `whyNotReachable` means the control can be pressed. The limit of 40
        // turns keeps a control that never comes into reach from looping forever.
        for (int i = 0; i < 40 && !whyNotReachable(find(QStringLiteral("Learned skills"))).isEmpty(); ++i)
            wheel(area->viewport(), -3);
        J_CLICK("Learned skills");
        J_WAIT(learning() && learning()->record().has_value(), QStringLiteral("the learning page did not load"));

        J_CLICK("Review & publish Weekly expense summary");
        J_WAIT_SHOWN("Publish");
        J_WAIT(learning()->dialog(), QStringLiteral("no publish dialog"));
        auto* field = learning()->dialog()->findChild<QPlainTextEdit*>();
        QVERIFY(field);
        // The instructions take the keyboard as the dialog opens.
        J_WAIT(focused() == field,
               QStringLiteral("the instructions field does not have the keyboard: %1").arg(describe(focused())));
        const int fieldHeight = field->height();
        // Ctrl+End puts the cursor after the existing text, so the typed line is appended. The
        // `endsWith` check after the refusal relies on this.
        key(Qt::Key_End, Qt::ControlModifier);
        type(QStringLiteral("\n4. Keep it short."));
        J_WAIT(field->height() > fieldHeight, QStringLiteral("the instructions field did not grow with a new line"));
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/learning/proposals/prop_1/publish"), 500,
                        QStringLiteral(R"({"detail":"The skill store is down"})"));
        J_CLICK("Publish");
        J_WAIT(learning()->dialog() &&
                   learning()->dialog()->error().contains(QStringLiteral("The skill store is down")),
               QStringLiteral("the refused publish did not say why"));
        QVERIFY2(field->toPlainText().endsWith(QStringLiteral("4. Keep it short.")), qPrintable(field->toPlainText()));
        J_CLICK("Publish");
        J_WAIT_SHOWN("View / edit weekly-expenses");
        J_WAIT_GONE("Review & publish Weekly expense summary");

        // A skill opened, edited and closed without saving: nothing is sent.
        J_CLICK("View / edit weekly-expenses");
        J_WAIT(learning()->dialog(), QStringLiteral("no skill dialog"));
        J_WAIT_SHOWN("Close");
        // No field is clicked first: the text goes to whatever holds the keyboard once the dialog
        // is open.
        type(QStringLiteral("not kept"));
        J_CLICK("Close");
        J_WAIT(!learning()->dialog(), QStringLiteral("Close left the skill dialog open"));
        QCOMPARE(countRequests(server, "PUT", "/api/learning/skills/weekly-expenses"), 0);
    }

private:
    LearningScreen* learning() const { return client.window()->findChild<LearningScreen*>(); }
    ActivityScreen* activity() const { return client.window()->findChild<ActivityScreen*>(); }
    IdeasScreen* ideas() const { return client.window()->findChild<IdeasScreen*>(); }

    // Declared before `client` so that it is destroyed after it: members go in reverse order, and
    // the client never outlives its server.
    DevServer server;
    Client client;
};

LUMAQ_TEST(ActivityJourneys)
#include "tst_activity_journeys.moc"
