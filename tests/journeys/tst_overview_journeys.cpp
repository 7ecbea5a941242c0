/*
 * Exercises the orbit of hubs and satellites and the card panel beneath it with real clicks, wheel
 * turns, pointer moves and window resizes. Two feeds posted before the client starts fix the
 * content: category groups become hubs, categories become satellites, and the dashboards supply
 * the cards and tooltip lines, all tied together by ids such as "bank". Hubs, satellites and cards
 * change size or position over time, so the tests wait for a final scale or lift before they rely
 * on it. Opened dashboards are recognised from the application state. Each test starts from the
 * empty conversation with the orbit built, which init() waits for.
 */
#include "../overview/overview_fixture.h"
#include "journey_client.h"
#include "plain_text_guard.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/overview/davi360.h"
#include "widgets/overview/orbit_items.h"
#include "widgets/overview/orbit_view.h"
#include "widgets/overview/overview_panels.h"

#include <QToolTip>

using namespace Journey;

// The life overview in the empty conversation, reached from the frame: a hub's tap lists its
// area, the panel's close button goes back to what needs the user, and a satellite and a card
// each open their dashboard above the conversation, which "Back" closes again.
class OverviewJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Four categories in three groups: "house" and "kids" share the group "home", so the Home
        // hub stands for two of them. The icons are escapes inside a raw string, so the JSON
        // parser, not the compiler, joins each surrogate pair into one character.
        server.request("POST", QStringLiteral("/__dev/feed"),
                       boost::json::object{{"kind", "categories"}, {"items", boost::json::parse(R"([
            {"id":"bank","title":"Bank","group":{"id":"money","title":"Money","icon":"\ud83d\udcb0","order":1}},
            {"id":"house","title":"House","group":{"id":"home","title":"Home","icon":"\ud83c\udfe0","order":2}},
            {"id":"kids","title":"Kids","group":{"id":"home","title":"Home","icon":"\ud83c\udfe0","order":2}},
            {"id":"gym","title":"Gym","group":{"id":"health","title":"Health","order":3}}])")}});
        // Each "category" must match an id from the feed above. The bank has two high items and a
        // headline, the house one action, the gym only data and the kids none, so the cases differ
        // and the bank is the one expected first under "Needs you".
        server.request("POST", QStringLiteral("/__dev/feed"),
                       boost::json::object{{"kind", "dashboards"}, {"items", boost::json::parse(R"([
            {"category":"bank","title":"Bank","icon":"\ud83c\udfe6","has_data":true,"high":2,"headline":"Card bill due"},
            {"category":"house","title":"House","has_data":true,"actions":1},
            {"category":"kids","title":"Kids","has_data":false},
            {"category":"gym","title":"Gym","has_data":true}])")}});
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
        // The overview, its orbit and the hub are tested in that order, as each may still be
        // missing while the feeds load. Once the Home hub exists, the tests may use the orbit
        // without checking again.
        J_WAIT(overview() && overview()->orbit() && overview()->orbit()->hub(QStringLiteral("home")),
               QStringLiteral("the empty conversation shows no orbit (%1)").arg(why()));
    }

    void aHubListsItsAreaAndCloseGoesBack()
    {
        davi::OrbitHub* home = overview()->orbit()->hub(QStringLiteral("home"));
        // The hub grows to its size, so the click waits for scale 1.0, when the centre of its disc
        // has settled.
        J_WAIT(home->isVisible() && home->scale() == 1.0, QStringLiteral("the Home hub never reached full size"));
        click(home, home->discCentre());
        // The title is the group's icon, two spaces and its name. U+1F3E0 is the character that
        // the feed writes as the pair d83c dfe0.
        J_WAIT(panelTitle() == QStringLiteral("\U0001F3E0  Home"), QStringLiteral("the hub's tap listed no area"));
        J_WAIT_SHOWN("House");
        J_CLICK("Back to what needs you");
        J_WAIT(panelTitle() == QStringLiteral("Needs you"), QStringLiteral("the close button kept the area"));
        // The close button belongs to a listed area only, so it must vanish once the panel is back
        // to "Needs you".
        J_WAIT_GONE("Back to what needs you");
    }

    void aSatelliteOpensItsDashboard()
    {
        davi::OrbitSatellite* gym = overview()->orbit()->satellite(QStringLiteral("gym"));
        J_WAIT(gym->isVisible() && gym->scale() == 1.0, QStringLiteral("the Gym satellite never reached full size"));
        click(gym, gym->discCentre());
        // Both fields are needed: the first says that some dashboard is open, the second that it
        // is the one tapped.
        J_WAIT(client.state().screen == QStringLiteral("dashboard") &&
                   client.state().screenDashboard == QStringLiteral("gym"),
               QStringLiteral("the satellite opened no dashboard"));
        J_DO(backToChat());
        J_WAIT(overview() && overview()->isVisible(), QStringLiteral("the overview did not come back"));
    }

    void aCardOpensItsDashboard()
    {
        // The "Needs you" panel lists the bank first.
        auto cards = overview()->panel()->cards();
        QVERIFY(!cards.isEmpty());
        QCOMPARE(cards.first()->card().id, QStringLiteral("bank"));
        // The panel lies under the orbit: the wheel brings it into view.
        for (int turn = 0; turn < 12 && !whyNotReachable(cards.first()).isEmpty(); ++turn) {
            // Scrolls down by 3 a turn and handles the events, so that the next check sees the new
            // position. The loop stops as soon as the card can be clicked, or after 12 turns.
            wheel(overview(), -3);
            QCoreApplication::processEvents();
        }
        // The loop also ends when its turns run out, so this check decides whether the card was
        // reached and, if not, says why.
        QVERIFY2(whyNotReachable(cards.first()).isEmpty(), qPrintable(whyNotReachable(cards.first())));
        click(cards.first());
        J_WAIT(client.state().screen == QStringLiteral("dashboard") &&
                   client.state().screenDashboard == QStringLiteral("bank"),
               QStringLiteral("the card opened no dashboard"));
        J_DO(backToChat());
    }

    // Pointing at a satellite shows, after a moment, its title in bold over its line, both as
    // written; pointing at a card lifts it.
    void pointingShowsATooltipAndLiftsACard()
    {
        davi::OrbitSatellite* bank = overview()->orbit()->satellite(QStringLiteral("bank"));
        J_WAIT(bank->isVisible() && bank->scale() == 1.0, QStringLiteral("the Bank satellite never reached full size"));
        // An earlier step may have left the conversation scrolled down to the panel.
        for (int turn = 0; turn < 12 && !whyNotReachable(bank).isEmpty(); ++turn) {
            // A positive turn scrolls up, towards the orbit; the loops that look for a card use -3
            // to go down.
            wheel(overview(), 3);
            QCoreApplication::processEvents();
        }
        QVERIFY2(whyNotReachable(bank).isEmpty(), qPrintable(whyNotReachable(bank)));
        // Dismisses a tooltip left from an earlier step, which the wait below could otherwise take
        // for the one expected here.
        QToolTip::hideText();
        hover(bank, bank->discCentre());
        J_WAIT(QToolTip::isVisible(), QStringLiteral("pointing at the Bank satellite showed no tooltip"));
        // The tooltip's text carries formatting, so it is split into its plain text and its bold
        // part. The second line, "Card bill due", is the headline from the dashboards feed, and
        // only the title may be bold.
        const auto tip = PlainTextGuard::readToolTip(QToolTip::text());
        QCOMPARE(tip.text, QStringLiteral("Bank\nCard bill due"));
        QCOMPARE(tip.bold, QStringLiteral("Bank"));
        // The window's corner is away from both the satellite and the cards, so moving there takes
        // the pointer off whatever it was on.
        hover(client.window(), QPoint(2, 2));
        J_WAIT(!QToolTip::isVisible(), QStringLiteral("the tooltip stayed after the pointer left"));

        auto cards = overview()->panel()->cards();
        QVERIFY(!cards.isEmpty());
        davi::SectionCard* card = cards.first();
        for (int turn = 0; turn < 12 && !whyNotReachable(card).isEmpty(); ++turn) {
            wheel(overview(), -3);
            QCoreApplication::processEvents();
        }
        QVERIFY2(whyNotReachable(card).isEmpty(), qPrintable(whyNotReachable(card)));
        hover(card);
        // lift() moves between 0.0 at rest and 1.0 fully raised, so both ends are waited for and
        // not read at once.
        J_WAIT(card->hovered() && card->lift() == 1.0, QStringLiteral("the card under the pointer did not lift"));
        hover(client.window(), QPoint(2, 2));
        J_WAIT(card->lift() == 0.0, QStringLiteral("the card stayed lifted after the pointer left"));
    }

    // The orbit after the panel beside the conversation closes and opens again, and after the
    // window is made wider and back, three times: the orbit it had at that size, inside the
    // column, and the panel under it still within the wheel's reach.
    void theOrbitIsTheSameAfterAResizeBack()
    {
        QWidget* window = client.window();
        const QSize first(1100, 760);
        window->resize(first);
        J_WAIT(builtForTheWindow(), QStringLiteral("the orbit was not built for 1100 x 760 (%1)").arg(why()));
        // Width and shape are recorded only after the orbit has been built for 1100 x 760; taken
        // earlier, they could describe the orbit of the previous window size.
        const int width = overview()->width();
        const overviewtest::OrbitShape before = overviewtest::OrbitShape::of(overview());
        QVERIFY2(before.insideWidth(width), qPrintable(before.describe()));
        // The width is compared first, then whether the orbit has been rebuilt for it, and the
        // shape last, so an orbit left over from the other size does not pass.
        const auto sameAsBefore = [&] {
            return overview()->width() == width && builtForTheWindow() &&
                   overviewtest::OrbitShape::of(overview()) == before;
        };
        // A function and not a stored text, so that a failure message describes the orbit as it is
        // when the message is made.
        const auto now = [&] { return overviewtest::OrbitShape::of(overview()).describe(); };

        J_CLICK("Close sidebar");
        J_WAIT(overview()->width() > width && builtForTheWindow(),
               QStringLiteral("the orbit did not take the room of the closed panel (%1)").arg(why()));
        J_CLICK("Open sidebar");
        J_WAIT(sameAsBefore(), QStringLiteral("after the panel came back: %1, before: %2").arg(now(), before.describe()));

        // Repeated because a small error left by each resize could go unnoticed after one round
        // and add up over three.
        for (int round = 1; round <= 3; ++round) {
            // Only the width changes, from 1100 to 1400, so the overview must become wider than
            // the recorded width before the way back is tested.
            window->resize(1400, 760);
            J_WAIT(overview()->width() > width && builtForTheWindow(),
                   QStringLiteral("round %1: the orbit was not built for 1400 wide (%2)").arg(round).arg(why()));
            window->resize(first);
            // The two descriptions are passed to one arg() call, which fills both places in a
            // single pass, so a percent sign in the first cannot be taken for the place of the
            // second.
            J_WAIT(sameAsBefore(), QStringLiteral("round %1 back at 1100: %2, before: %3")
                                       .arg(round)
                                       .arg(now(), before.describe()));
        }

        auto cards = overview()->panel()->cards();
        QVERIFY(!cards.isEmpty());
        for (int turn = 0; turn < 12 && !whyNotReachable(cards.first()).isEmpty(); ++turn) {
            wheel(overview(), -3);
            QCoreApplication::processEvents();
        }
        QVERIFY2(whyNotReachable(cards.first()).isEmpty(), qPrintable(whyNotReachable(cards.first())));
    }

    void cleanupTestCase() { server.request("POST", QStringLiteral("/__dev/reset")); }

private:
    Davi360* overview() const { return client.window()->findChild<Davi360*>(); }
    // Used in failure messages to tell the causes apart: no overview at all, one in its compact
    // form, or feeds that never arrived, which shows as 0 categories or dashboards.
    QString why() const
    {
        auto* view = overview();
        if (!view)
            return QStringLiteral("no overview; %1 dashboards").arg(client.state().dashboards.size());
        return QStringLiteral("compact %1, %2 wide, %3 categories, %4 dashboards")
            .arg(view->compact())
            .arg(view->width())
            .arg(client.state().categories.size())
            .arg(client.state().dashboards.size());
    }
    // The orbit is the one a build for the overview's present width and the window's height makes.
    bool builtForTheWindow() const
    {
        // Works out the metrics afresh from the overview's width and the window's height and
        // compares their size() with that of the orbit's plan. A missing orbit or a compact
        // overview counts as not built, so a wait on this goes on until the full form is there.
        auto* view = overview();
        return view && view->orbit() && !view->compact() &&
               view->orbit()->plan().metrics.size() ==
                   davi::OrbitMetrics::of(view->width(), client.window()->height()).size();
    }
    // Gives an empty title while there is no overview or panel, so a wait for a certain title
    // simply goes on and follows no null pointer.
    QString panelTitle() const
    {
        auto* view = overview();
        return view && view->panel() ? view->panel()->title() : QString();
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(OverviewJourneys)
#include "tst_overview_journeys.moc"
