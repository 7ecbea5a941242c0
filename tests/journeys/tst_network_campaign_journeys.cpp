#include "journey_client.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "screens/network/campaign_screen.h"
#include "services/fakes.h"
#include "screens/network/network_screen.h"
#include "screens/network/review_tab.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"

#include <QPushButton>
#include <QRegularExpression>

using namespace Journey;

// Outreach from the frame: the network page's Campaigns tab, an editor left with "Cancel", a
// create the back end first refuses (the reason shows, nothing typed is lost) and then takes,
// the campaign's page and its launch, and the message that launch wrote approved in Review.
class NetworkCampaignJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The seeded account hides the network until it is offered; the sample brings its people.
        server.offerNetwork();
        server.seedNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
    }

    void createLaunchAndApprove()
    {
        J_CLICK(QString::fromUtf8("Network \u2014 people, who to message today, outreach"));
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_DO(openPageTab(2));
        J_WAIT_SHOWN("New campaign");

        // An editor left with "Cancel" sends nothing.
        J_CLICK("New campaign");
        J_WAIT(form(), QStringLiteral("\"New campaign\" opened no editor"));
        J_TYPE("Name", "Not this one");
        J_CLICK("Cancel");
        J_WAIT(!client.openDialog(), QStringLiteral("Cancel did not close the editor"));
        QCOMPARE(countRequests(server, "POST", "/api/network/campaigns"), 0);

        J_CLICK("New campaign");
        J_WAIT(form(), QStringLiteral("\"New campaign\" opened no editor"));
        J_TYPE("Name", "Zerodha alumni");
        J_TYPE("Goal", "Catch up and hear what they work on now");
        J_TYPE("Who (ask in plain words)", "Zerodha");
        J_TYPE(QString::fromUtf8("First message does\u2026"), "Say hello and ask how the new role is going");
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/network/campaigns"), 409,
                        QStringLiteral(R"({"detail":"Too many campaigns today"})"));
        J_CLICK("Create");
        J_WAIT(form() && form()->error() == u"Too many campaigns today",
               QStringLiteral("the refusal's reason is not shown under the fields"));
        J_CLICK("Create");
        J_WAIT(!client.openDialog(), QStringLiteral("the editor did not close once the campaign was made"));
        QCOMPARE(countRequests(server, "POST", "/api/network/campaigns"), 2);

        J_WAIT_SHOWN("Zerodha alumni");
        J_CLICK("Zerodha alumni");
        J_WAIT(campaign() && campaign()->record(), QStringLiteral("the campaign's page did not open"));
        J_WAIT_SHOWN("Launch");
        J_CLICK("Launch");
        J_WAIT(client.openDialog(), QStringLiteral("Launch asked nothing"));
        J_CLICK("Launch");  // the dialog's
        J_WAIT(campaign() && !campaign()->isBusy() &&
                   campaign()->record()->at("status") == boost::json::value("active"),
               QStringLiteral("the campaign did not become active"));
        J_WAIT_SHOWN("Pause");
        J_CLICK("Back");
        J_WAIT(!campaign(), QStringLiteral("Back did not close the campaign's page"));

        J_DO(openPageTab(3));
        // The launch wrote the first message of each person added; each waits for the user's OK.
        QString approve;
        J_WAIT(!(approve = approveButton()).isEmpty(), QStringLiteral("no message waits for approval in Review"));
        const int before = int(server.requestLog().size());
        J_CLICK(approve);
        J_WAIT(client.message() == u"Sent." || decisions(before) == 1, QStringLiteral("the approval was not sent"));
        QCOMPARE(decisions(before), 1);
        J_CLICK("Back");
    }

    // A manual campaign's approval sends nothing: it copies the message and opens the profile,
    // and says so, with what is left to do ("Mark sent" once it is sent there).
    void aManualApprovalSaysWhatItDid()
    {
        server.request("POST", QStringLiteral("/__dev/campaigns"), boost::json::parse(R"({"campaigns":[
            {"id":"k","name":"Fintech","status":"active","mode":"manual",
             "steps":[{"brief":"Say hello","delay_days":0}],
             "enrollments":[{"id":"e1","contact_id":"c2","state":"review"}]}]})"));
        J_CLICK(QString::fromUtf8("Network \u2014 people, who to message today, outreach"));
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_DO(openPageTab(3));
        QString approve;
        J_WAIT(!(approve = namedButton(u"Approve & open LinkedIn: ")).isEmpty(),
               QStringLiteral("the manual item offers no \"Approve & open LinkedIn\""));
        const qsizetype opened = client.links()->opened.size();
        J_CLICK(approve);
        J_WAIT(client.message() == u"Message copied and profile opened: send it there, then press Mark sent.",
               QStringLiteral("the hand-over said \"%1\"").arg(client.message()));
        QCOMPARE(client.links()->opened.size(), opened + 1);
        QString markSent;
        J_WAIT(!(markSent = namedButton(u"Mark sent: ")).isEmpty(), QStringLiteral("the item came back without Mark sent"));
        J_CLICK(markSent);
        J_WAIT(client.message() == u"Marked sent.", QStringLiteral("Mark sent said \"%1\"").arg(client.message()));
        J_CLICK("Back");
    }

    // The people of a new campaign are refused; "Create" again with a corrected name stores the
    // corrected campaign, not the first one under its old key.
    void correctedCreateStoresTheCorrection()
    {
        J_CLICK(QString::fromUtf8("Network \u2014 people, who to message today, outreach"));
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_DO(openPageTab(2));
        J_WAIT_SHOWN("New campaign");
        J_CLICK("New campaign");
        J_WAIT(form(), QStringLiteral("\"New campaign\" opened no editor"));
        J_TYPE("Name", "First draft");
        J_TYPE("Who (ask in plain words)", "Zerodha");
        J_TYPE(QString::fromUtf8("First message does\u2026"), "Say hello");
        const QString next = QStringLiteral("/api/network/campaigns/cmp%1/people").arg(lastCampaignNumber() + 1);
        server.failNext(QStringLiteral("POST"), next, 409, QStringLiteral(R"({"detail":"Try again later"})"));
        J_CLICK("Create");
        J_WAIT(form() && form()->error() == u"Try again later", QStringLiteral("the refusal is not shown"));
        J_TYPE("Name", " (corrected)");
        J_CLICK("Create");
        J_WAIT(!client.openDialog(), QStringLiteral("the editor did not close once the campaign was made"));
        J_WAIT_SHOWN("First draft (corrected)");
        J_CLICK("Back");
    }

private:
    // The highest number of the "cmpN" campaigns named in the request log (the back end numbers
    // the campaigns it makes in order).
    int lastCampaignNumber()
    {
        static const QRegularExpression named(QStringLiteral("^/api/network/campaigns/cmp(\\d+)"));
        int last = 0;
        for (const auto& entry : server.requestLog()) {
            const auto match = named.match(QString::fromStdString(std::string(entry.at("path").as_string())));
            if (match.hasMatch())
                last = std::max(last, match.captured(1).toInt());
        }
        return last;
    }
    NetworkScreen* page() const { return client.window()->findChild<NetworkScreen*>(); }
    CampaignScreen* campaign() const { return client.window()->findChild<CampaignScreen*>(); }
    ReviewTab* review() const { return client.window()->findChild<ReviewTab*>(); }
    FormDialog* form() const
    {
        auto* dialog = client.openDialog();
        return dialog ? dialog->findChild<FormDialog*>() : nullptr;
    }
    // The accessible name of the first "Approve & send" button of the Review tab, or "".
    QString approveButton() const
    {
        if (!review())
            return {};
        for (auto* button : review()->findChildren<QPushButton*>())
            if (button->isVisible() && button->accessibleName().startsWith(u"Approve & send: "))
                return button->accessibleName();
        return {};
    }
    // The accessible name of the first shown button of the Review tab whose name starts so.
    QString namedButton(QStringView start) const
    {
        if (!review())
            return {};
        for (auto* button : review()->findChildren<QPushButton*>())
            if (button->isVisible() && button->accessibleName().startsWith(start))
                return button->accessibleName();
        return {};
    }
    // Review decisions in the log after entry `from`.
    int decisions(int from)
    {
        const auto log = server.requestLog();
        int n = 0;
        for (size_t i = size_t(from); i < log.size(); ++i) {
            const auto& o = log[i].as_object();
            n += o.at("method") == "POST" && o.at("path").as_string().starts_with("/api/network/review/") ? 1 : 0;
        }
        return n;
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(NetworkCampaignJourneys)
#include "tst_network_campaign_journeys.moc"
