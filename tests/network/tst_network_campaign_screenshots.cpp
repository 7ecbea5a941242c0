/*
 * Renders four outreach views for each theme row and saves a picture of each, without comparing
 * them to stored ones. One fixture walks through the scenes in turn, and each scene clears the way
 * for the next: the editor is cancelled, the campaign page goes back, the tab is hidden. Before
 * each picture the code waits for data and layout, as a picture taken early could show a loading
 * or half-placed view. When screenshots are not wanted, no server starts and the scenes are
 * skipped.
 */
#include "campaign_fixture.h"
#include "screenshots.h"
#include "test_registry.h"

#include "screens/network/campaign_editor.h"
#include "screens/network/campaign_screen.h"
#include "screens/network/campaigns_tab.h"
#include "screens/network/network_tabs.h"
#include "screens/network/review_tab.h"
#include "widgets/common/list_state_view.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace CampaignFixtures;

// With ORIVEL_SCREENSHOTS set, renders the outreach views offscreen, light and dark, to
// build/screenshots/: the Campaigns tab, the editor with two steps, a campaign's page with its
// preview and people, and the review queue.
class CampaignScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }

    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // Kept in a named variable so that it lives until the scenes are done; an unnamed one
        // would end with this statement.
        const Screenshots::Theme theme(dark);
        // There is no init() here, so each theme's run clears the server itself.
        server.reset();
        Fixture f(server);
        // Campaign "k" gives the page picture its people in three different states, and being
        // paused it still offers "Preview messages". Campaign "m" has one person in review and one
        // ready with a draft, for the last picture.
        setCampaigns(server, R"([
            {"id":"k","name":"Reconnect with fintech founders","goal":"Catch up with founders I met at the summit and find two who want a demo.",
             "status":"paused","mode":"copilot","interested":1,
             "steps":[{"brief":"Remind them where we met","delay_days":0},{"brief":"Offer a 20-minute call","delay_days":4}],
             "enrollments":[{"contact_id":"c1","state":"ready","sent":2,"reply":{"summary":"Wants a demo next week"}},
                            {"contact_id":"c2","state":"scheduled","sent":1},
                            {"contact_id":"c3","state":"opted_out"}]},
            {"id":"m","name":"Mumbai product leaders","status":"active","mode":"manual",
             "steps":[{"brief":"Ask for coffee in Mumbai","delay_days":0}],
             "enrollments":[{"id":"e1","contact_id":"c2","state":"review"},{"id":"e2","contact_id":"c1","state":"ready",
               "draft":{"kind":"invite","text":"Hi Asha, we met at the summit — would love to stay in touch.","note":"Short: an invitation note"}}]}
        ])");
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        f.stack->resize(900, 720);
        QVERIFY(QTest::qWaitFor([&] { return tab->list()->rowCount() == 2; }));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("network-campaigns"), dark));

        QTest::mouseClick(tab->newButton(), Qt::LeftButton);
        FormDialog* form = f.form();
        QVERIFY(form);
        qobject_cast<QLineEdit*>(form->field(QStringLiteral("name")))->setText(QStringLiteral("Fintech founders"));
        auto* steps = form->findChild<CampaignStepsEditor*>();
        steps->briefField(0)->setPlainText(QStringLiteral("Remind them where we met"));
        QTest::mouseClick(steps->addButton(), Qt::LeftButton);
        // The error is set by hand and the form is not submitted, so no campaign is added to the
        // two in the list.
        form->setError(QStringLiteral("Give the campaign a name"));
        // The dialog is placed again around its content once that has been laid out.
        QTRY_VERIFY(form->actionButton()->mapTo(f.stack.get(), QPoint(0, form->actionButton()->height())).y() <=
                    f.dialog()->mapTo(f.stack.get(), QPoint(0, 0)).y() +
                        form->mapTo(f.dialog(), QPoint(0, form->height())).y());
        QTRY_VERIFY(form->height() >= form->sizeHint().height());
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("network-campaign-editor"), dark));
        form->cancelButton()->click();
        QTRY_VERIFY(!f.dialog());

        auto* page = new CampaignScreen(*f.state.state, QStringLiteral("k"));
        f.stack->push(page);
        // The preview button is pressed after the record has come, since the buttons follow the
        // campaign's status.
        QVERIFY(QTest::qWaitFor([&] { return page->record().has_value(); }));
        page->actionButton(QStringLiteral("Preview messages"))->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return !page->isBusy() && page->findChild<QWidget*>(QStringLiteral("campaignPreview")); }));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("network-campaign-page"), dark));
        page->back();

        // The review tab joins the first page's layout and the Campaigns tab is hidden, so the
        // review has that page to itself.
        auto* review = qobject_cast<ReviewTab*>(makeReviewTab({f.state.state.get(), f.home, {}}));
        f.home->layout()->addWidget(review);
        tab->hide();
        // Five people are enrolled across both campaigns, but the queue shows 2 rows.
        QVERIFY(QTest::qWaitFor([&] { return review->list()->rowCount() == 2; }));
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("network-review"), dark));
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(CampaignScreenshots)
#include "tst_network_campaign_screenshots.moc"
