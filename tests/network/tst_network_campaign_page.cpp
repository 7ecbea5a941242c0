/*
 * Tests the page of one campaign by pressing its buttons and then checking both the page and the
 * server. Each test stores a campaign through setDraft(), opens the page with PageFixture and
 * waits for loaded() before it touches a button. A press starts a request, so its effects are
 * waited for: a message, the reloaded record and the end of the busy state. Failures are queued on
 * the server ahead of the request that should meet them.
 */
#include "campaign_fixture.h"
#include "test_registry.h"

#include "api/json_read.h"
#include "screens/network/campaign_screen.h"
#include "screens/network/person_row.h"
#include "widgets/common/labels.h"

#include <QLineEdit>
#include <QPushButton>

using namespace CampaignFixtures;

namespace {

// The page of campaign "k" pushed over a window of its own.
struct PageFixture : Fixture {
    explicit PageFixture(DevServer& server) : Fixture(server) {}
    // An empty widget serves as the stack's first page and the campaign screen is pushed over it.
    // The id "k" has to match the one in kDraft and in the request paths the tests fail or count.
    CampaignScreen* open()
    {
        show<QWidget>([](const NetworkContext&) { return new QWidget; });
        page = new CampaignScreen(*state.state, QStringLiteral("k"));
        stack->push(page);
        return page;
    }
    bool loaded() const
    {
        // The record stays in place while an action runs, so a record alone does not mean the page
        // is at rest; isBusy() has to be false as well.
        return QTest::qWaitFor([&] { return page->record().has_value() && !page->isBusy(); });
    }
    // Gives the buttons in the page's order by accessible name, with " (off)" added to a disabled
    // one, so one list comparison checks presence, order and state: a draft with nobody enrolled
    // gives "Launch (off)".
    QStringList buttons() const
    {
        QStringList out;
        for (auto* b : page->actionButtons())
            out << b->accessibleName() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return out;
    }
    // Reads through the optional record, so it may be called after loaded() has held, not before.
    QString status() const { return JsonRead::text(*page->record(), "status"); }
    // Presses the action button of the dialog shown.
    void confirm()
    {
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }));
        // Resuming is confirmed with a button that reads "Launch" too, so the same helper serves
        // both. The first match is clicked and ends the method before the failure below.
        for (auto* b : dialog()->findChildren<QPushButton*>())
            if (b->text() == u"Launch" || b->text() == u"Add")
                return QTest::mouseClick(b, Qt::LeftButton);
        QFAIL("no action button");
    }
    QPointer<CampaignScreen> page;
};

// %1 and %2 stand inside quotes, %3 does not: it takes a whole JSON array, such as [] or
// [{"contact_id":"c1"}]. The steps are fixed here, and the expected step rows and preview texts
// depend on them.
const char* kDraft = R"([{"id":"k","name":"Fintech","goal":"Meet founders","status":"%1","mode":"%2",
    "steps":[{"brief":"Say hello","delay_days":0},{"brief":"Ask for a call","delay_days":4}],
    "enrollments":%3}])";

void setDraft(DevServer& server, const QString& status, const QString& mode, const QString& enrollments)
{
    // The three values go in with a single arg() call, which replaces the markers in one pass, so
    // a percent sign inside a value is not taken for a marker.
    setCampaigns(server, QString::fromLatin1(kDraft).arg(status, mode, enrollments).toUtf8().constData());
}

}  // namespace

// The campaign page against the back end's state machine: the buttons each status allows, every
// person's state line, launch, pause, resume and cancel, adding people, the preview, and failures.
class CampaignPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // Expected buttons per status. Launch is there but off while nobody is enrolled, Resume takes
    // its place when paused, an active campaign can be paused or cancelled, and a cancelled one
    // offers nothing.
    void buttonsFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("enrollments");
        QTest::addColumn<QStringList>("buttons");
        const QStringList draft{"Preview messages", "Add people", "Launch", "Cancel campaign"};
        QTest::newRow("draft without people")
            << "draft"
            << "[]" << QStringList{"Preview messages", "Add people", "Launch (off)", "Cancel campaign"};
        QTest::newRow("draft, one person without a record") << "draft"
                                                            << R"([{"state":"queued"}])" << draft;
        QTest::newRow("paused") << "paused"
                                << R"([{"contact_id":"c1"}])"
                                << QStringList{"Preview messages", "Add people", "Resume", "Cancel campaign"};
        QTest::newRow("active") << "active"
                                << R"([{"contact_id":"c1"}])" << QStringList{"Pause", "Cancel campaign"};
        QTest::newRow("cancelled") << "cancelled"
                                   << R"([{"contact_id":"c1"}])" << QStringList();
    }
    void buttonsFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, enrollments);
        QFETCH(QStringList, buttons);
        setDraft(server, status, QStringLiteral("copilot"), enrollments);
        PageFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        QCOMPARE(f.page->title(), QStringLiteral("Fintech"));
        QCOMPARE(f.buttons(), buttons);
        // The people figure counts enrollments: [{"state":"queued"}] gives "1 people" although it
        // names no contact. kDraft holds no daily limit, so the 25 is a default.
        QCOMPARE(f.page->findChild<ToneLabel*>(QStringLiteral("campaignFigures"))->text(),
                 QString::fromUtf8("%1 \u00B7 copilot \u00B7 up to 25 a day \u00B7 %2 people \u00B7 0 reached "
                                   "\u00B7 0 replied \u00B7 0 interested")
                     .arg(status)
                     .arg(boost::json::parse(enrollments.toStdString()).as_array().size()));
        QStringList steps;
        for (auto* row : f.page->findChildren<ClickableRow*>(QStringLiteral("campaignStep")))
            steps << row->title() + u'/' + row->subtitle();
        QCOMPARE(steps, (QStringList{"Say hello/first", "Ask for a call/after 4 days"}));
    }

    // The line joins the state's label, the number sent, and the reply's summary or the last
    // error; what does not apply is left out. With sent at 0 and an error that gives "Failed ·
    // Profile gone".
    void everyoneListedWithTheirStateLine_data()
    {
        QTest::addColumn<QString>("enrollment");
        QTest::addColumn<QString>("line");  // empty: not listed
        QTest::newRow("ready, two sent, a reply")
            << R"({"contact_id":"c1","state":"ready","sent":2,"reply":{"summary":"Wants a demo"}})"
            << QString::fromUtf8("Approved \u2014 send it on LinkedIn \u00B7 2 sent \u00B7 Wants a demo");
        QTest::newRow("none sent, an error")
            << R"({"contact_id":"c1","state":"failed","sent":0,"last_error":"Profile gone"})"
            << QString::fromUtf8("Failed \u00B7 Profile gone");
        QTest::newRow("a state without a label") << R"({"contact_id":"c1","state":"warming_up"})"
                                                 << "warming_up";
        QTest::newRow("no contact") << R"({"state":"queued"})"
                                    << "";
    }
    void everyoneListedWithTheirStateLine()
    {
        QFETCH(QString, enrollment);
        QFETCH(QString, line);
        // Paused, because the second half of the test needs a Resume button that is on.
        setDraft(server, QStringLiteral("paused"), QStringLiteral("copilot"), u'[' + enrollment + u']');
        PageFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        const auto rows = f.page->findChild<QWidget*>(QStringLiteral("campaignPeople"))->findChildren<PersonRow*>();
        QCOMPARE(rows.size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QCOMPARE(rows[0]->secondLine(), line);
        // The launch dialog counts everyone enrolled, with a record or not.
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Resume")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog() != nullptr; }));
        QVERIFY(!f.dialog()->findChildren<QLabel*>().isEmpty());
        bool titled = false;
        for (auto* label : f.dialog()->findChildren<QLabel*>())
            titled = titled || label->text() == u"Launch to 1 people?";
        QVERIFY(titled);
    }

    // Launch, pause, resume and cancel move the campaign on the back end; each says what it did.
    void theStatusMovesOnTheServer()
    {
        // Three people are enrolled and two of them have a contact_id. After the launch the review
        // queue holds 2 messages, so the person without a contact gets none.
        setDraft(server, QStringLiteral("draft"), QStringLiteral("copilot"),
                 QStringLiteral(R"([{"contact_id":"c1"},{"contact_id":"c2"},{"state":"queued"}])"));
        PageFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Launch")), Qt::LeftButton);
        f.confirm();
        QVERIFY(f.waitForMessage(QStringLiteral("Launched.")));
        // The message and the page's new state arrive separately, so the test waits for the
        // reloaded record and for the action to end before it reads the buttons.
        QVERIFY(QTest::qWaitFor([&] { return f.status() == u"active" && !f.page->isBusy(); }));
        QCOMPARE(f.buttons(), (QStringList{"Pause", "Cancel campaign"}));
        QCOMPARE(int(get(server, QStringLiteral("/api/network/review")).as_array().size()), 2);
        // The page's overview counts the messages waiting.
        QCOMPARE(get(server, QStringLiteral("/api/network/overview")).at("review_waiting"), boost::json::value(2));

        // Pausing and cancelling act on the press; launching and resuming wait for a confirmation.
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Pause")), Qt::LeftButton);
        QVERIFY(f.waitForMessage(QStringLiteral("Paused.")));
        QVERIFY(QTest::qWaitFor([&] { return f.status() == u"paused" && !f.page->isBusy(); }));

        QTest::mouseClick(f.page->actionButton(QStringLiteral("Resume")), Qt::LeftButton);
        f.confirm();
        QVERIFY(QTest::qWaitFor([&] { return f.status() == u"active" && !f.page->isBusy(); }));

        QTest::mouseClick(f.page->actionButton(QStringLiteral("Cancel campaign")), Qt::LeftButton);
        QVERIFY(f.waitForMessage(QStringLiteral("Cancelled.")));
        QVERIFY(QTest::qWaitFor([&] { return f.status() == u"cancelled" && !f.page->isBusy(); }));
        QVERIFY(f.buttons().isEmpty());
        // Resume posts to the launch path as well, so one launch and one resume make 2.
        QCOMPARE(countRequests(server, "POST", "/api/network/campaigns/k/launch"), 2);
    }

    void anActionRunsAloneAndAFailureShowsTheDetail()
    {
        setDraft(server, QStringLiteral("draft"), QStringLiteral("auto"), QStringLiteral(R"([{"contact_id":"c1"}])"));
        PageFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        server.failNext("POST", QStringLiteral("/api/network/campaigns/k/launch"), 409,
                        QStringLiteral(R"({"detail":"Link LinkedIn first"})"));
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Launch")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.dialog() != nullptr; }));
        bool autoText = false;
        for (auto* label : f.dialog()->findChildren<QLabel*>())
            autoText = autoText || label->text().startsWith(u"Messages go out on schedule");
        QVERIFY(autoText);
        f.confirm();
        // Every action button is off while the launch is on its way.
        QVERIFY(QTest::qWaitFor([&] { return f.page->isBusy(); }));
        for (auto* b : f.page->actionButtons())
            QVERIFY(!b->isEnabled());
        // The detail is shown without its "HTTP 409: ", unlike a failed first load, which shows
        // the whole text.
        QVERIFY(f.waitForMessage(QStringLiteral("Link LinkedIn first")));
        QVERIFY(QTest::qWaitFor([&] { return !f.page->isBusy(); }));
        QCOMPARE(f.status(), QStringLiteral("draft"));
        QVERIFY(f.page->actionButton(QStringLiteral("Launch"))->isEnabled());
    }

    void addingPeopleSaysWhoWasAdded_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("message");  // empty: nothing sent
        QTest::newRow("two found, one opted out") << "mumbai bengaluru"
                                                  << "Added 2, skipped 1.";
        // The skipped count is mentioned when there is one: "Added 2, skipped 1." against a plain
        // "Added 1."
        QTest::newRow("one found") << "VP"
                                   << "Added 1.";
        QTest::newRow("blank") << "   "
                               << "";
    }
    void addingPeopleSaysWhoWasAdded()
    {
        QFETCH(QString, who);
        QFETCH(QString, message);
        // Nobody is enrolled, so Launch starts off; finding it on at the end shows that the page
        // took in the people added.
        setDraft(server, QStringLiteral("draft"), QStringLiteral("copilot"), QStringLiteral("[]"));
        PageFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Add people")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.form() != nullptr; }));
        auto* field = f.form()->findChild<QLineEdit*>();
        // The field has the window's keyboard at once.
        QCOMPARE(field->window()->focusWidget(), field);
        QTest::keyClicks(field, who);
        QTest::mouseClick(f.form()->actionButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !f.dialog(); }));
        // Blank input closes the dialog like the other rows, but no request may leave and no
        // message is waited for.
        if (message.isEmpty()) {
            QCOMPARE(countRequests(server, "POST", "/api/network/campaigns/k/people"), 0);
            return;
        }
        QVERIFY(f.waitForMessage(message));
        QVERIFY(QTest::qWaitFor([&] { return !f.page->isBusy(); }));
        QVERIFY(f.page->actionButton(QStringLiteral("Launch"))->isEnabled());
    }

    void previewShowsWhatTheWriterWouldSend()
    {
        setDraft(server, QStringLiteral("draft"), QStringLiteral("copilot"),
                 QStringLiteral(R"([{"contact_id":"c1"},{"contact_id":"c2"}])"));
        PageFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        auto previews = [&] {
            QStringList out;
            for (auto* text : f.page->findChildren<ElidedLabel*>(QStringLiteral("previewText")))
                out << text->text();
            return out;
        };
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Preview messages")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return previews().size() == 2 && !f.page->isBusy(); }));
        QVERIFY(previews()[0].startsWith(u"Hi Asha, Say hello."));
        // A failed preview keeps the earlier one.
        server.failNext("POST", QStringLiteral("/api/network/campaigns/k/preview"), 500);
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Preview messages")), Qt::LeftButton);
        // Counting the second request first makes sure the press has gone out; isBusy() alone
        // could still be false from before it.
        QVERIFY(
            QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/network/campaigns/k/preview") == 2; }));
        QVERIFY(QTest::qWaitFor([&] { return !f.page->isBusy(); }));
        QCOMPARE(previews().size(), 2);
        // Without the writer each card says so.
        server.request("POST", QStringLiteral("/__dev/campaigns"), boost::json::object{{"writer_down", true}});
        QTest::mouseClick(f.page->actionButton(QStringLiteral("Preview messages")), Qt::LeftButton);
        // The two earlier texts are still on the page until the answer comes, so waiting for a
        // count of 2 would end at once; the texts themselves are compared.
        QVERIFY(QTest::qWaitFor(
            [&] { return previews() == QStringList(2, QStringLiteral("(the writer is not available right now)")); }));
    }

    void firstLoadFailureShowsTheWholeText()
    {
        server.failNext("GET", QStringLiteral("/api/network/campaigns/k"), 404, QStringLiteral(R"({"detail":"Gone"})"));
        PageFixture f(server);
        f.open();
        // loaded() cannot serve here: it needs a record, and the failed first load leaves none.
        QVERIFY(QTest::qWaitFor([&] { return f.page->findChild<ToneLabel*>(QStringLiteral("campaignLoadError")); }));
        QCOMPARE(f.page->findChild<ToneLabel*>(QStringLiteral("campaignLoadError"))->text(),
                 QStringLiteral("HTTP 404: Gone"));
        QCOMPARE(f.page->title(), QStringLiteral("Campaign"));
    }

private:
    DevServer server;
};
LUMAQ_TEST(CampaignPageTest)

#include "tst_network_campaign_page.moc"
