// The integrations catalogue on the real root window over the development back end: loading,
// searching, filtering, connecting through the back end's sign-in page, disconnecting, the
// read-only switch, and a failure of each.
#include "menu_choice.h"
#include "../frame/frame_fixture.h"
#include "test_registry.h"

#include "api/async.h"
#include "screens/frame/navigation.h"
#include "screens/integrations/integration_tile.h"
#include "screens/integrations/integrations_screen.h"
#include "services/preference_store.h"
#include "widgets/common/chip.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/settings_blocks.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>

namespace {

// The catalogue requests in the back end's log, as "q=mail&category=&limit=120".
QStringList catalogueQueries(DevServer& server)
{
    QStringList out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        // The path is compared whole and comes without the query, so a request such as
        // "/api/integrations/stripe/connect" is not counted as a catalogue load.
        if (o.at("method").as_string() != "GET" || o.at("path").as_string() != "/api/integrations")
            continue;
        // The target holds path and query together, so it can be read as a relative address. A
        // parameter that was not sent gives an empty text, the same as one sent empty.
        const QUrlQuery query(QUrl(QString::fromStdString(std::string(o.at("target").as_string()))));
        // Giving arg() the three values together fills the marks in one pass, so a percent sign in
        // a search text is not taken for another mark.
        out << QStringLiteral("q=%1&category=%2&limit=%3")
                   .arg(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                        query.queryItemValue(QStringLiteral("category"), QUrl::FullyDecoded),
                        query.queryItemValue(QStringLiteral("limit"), QUrl::FullyDecoded));
    }
    return out;
}

// Targets keep their query, so removing one account,
// "/api/integrations/github?account_id=acc_gh_home", can be told from removing the whole app,
// "/api/integrations/github". They come in the order of the log.
QStringList targets(DevServer& server, const char* method)
{
    QStringList out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method)
            out << QString::fromStdString(std::string(o.at("target").as_string()));
    }
    return out;
}

// The slugs come in the order of the page's tiles, so a comparison with a list checks the order as
// well as the contents.
QStringList shownSlugs(IntegrationsScreen* page)
{
    QStringList out;
    for (IntegrationTile* tile : page->tiles())
        out << tile->slug();
    return out;
}

// An unknown slug and a tile without a status, such as one that offers "Connect", both give an
// empty text. Tests can therefore poll this while the page reloads.
QString statusOf(IntegrationsScreen* page, const QString& slug)
{
    IntegrationTile* tile = page->tile(slug);
    return tile && tile->status() ? tile->status()->text() : QString();
}

// Chooses the entry with this value from a menu chip, as a click on it does.
bool choose(Chip* chip, const QString& label)
{
    return chooseFromMenu(chip, label);
}

}  // namespace

// One window and one back end serve the whole class. init() clears the log and the read-only list
// but leaves the accounts as they are, so the order of the tests matters: the first one needs
// GitHub with 2 accounts and Stripe without any, and later ones connect Stripe and remove GitHub.
// A test that takes away an app which a later one needs has to connect it again.
class IntegrationsPageTest : public QObject {
    Q_OBJECT
private:
    // Declared before the window, so it is destroyed after it: the window does not lose its back
    // end while it is being taken down.
    DevServer server;
    SignedInWindow w;
    TimingsScope timings;

    // For requests a test makes itself, past the app, under the same sign-in. Without a token this
    // is empty.
    QByteArray bearer() { return w.state().api().accessToken.value_or(QString()).toUtf8(); }

    // Opens the page as the frame's navigation does and waits for its first catalogue.
    IntegrationsScreen* open(const QString& tab = {})
    {
        // goTo ends when the page closes.
        detach(goTo(w.shell, w.state(), QStringLiteral("integrations"),
                    tab.isEmpty() ? std::nullopt : std::optional<QString>(tab)),
               "opening the integrations");
        IntegrationsScreen* page = nullptr;
        // The cast gives null while another page is on top, so the wait goes on until the
        // integrations page is there. Both waits end in a null result on a timeout, which the
        // callers check before they use the page.
        if (!QTest::qWaitFor([&] { return (page = qobject_cast<IntegrationsScreen*>(w.stack()->topPage())); }))
            return nullptr;
        if (!QTest::qWaitFor([page] { return !page->loading(); }))
            return nullptr;
        return page;
    }
    // The message shown now or waiting behind it.
    bool said(const QString& text)
    {
        FloatingMessageHost* host = w.host();
        return host && (host->shownText() == text || host->pendingTexts().contains(text));
    }
    // The argument is pasted into the body as it stands and must be a JSON array: "[]" gives
    // {"plugins":{"actions_off":[]}}. The request carries its own token because it does not go
    // through the app.
    void setActionsOff(const char* listJson)
    {
        const std::string body = std::string(R"({"plugins":{"actions_off":)") + listJson + "}}";
        QCOMPARE(server.request("PATCH", QStringLiteral("/api/settings"), boost::json::parse(body), bearer()).status,
                 200);
        // The settings changed behind the app's back, so it has to read them again before a page
        // is opened on them.
        awaitTask(w.state().loadPrefs());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(w.open(server, {1300, 860}));
        // Shortened to keep the tests quick, but not to zero: the typing test needs keys that
        // follow each other closely to fall within one delay and give a single search.
        Timings::current().catalogueSearchDelayMs = 40;
        Timings::current().connectionWatchMs = 10;
        Timings::current().tileTooltipMs = 10;
    }
    void init()
    {
        // Leaves the page of the test before, so that open() finds a new one with its own first
        // load instead of the old one with its search and tab.
        awaitTask(goTo(w.shell, w.state(), QStringLiteral("chat")));
        w.app->resize(1300, 860);
        setActionsOff("[]");
        w.links->opened.clear();
        // Dismissing a message can bring up the next one in the queue, hence the loop. The limit
        // of 20 keeps a message that will not go from hanging the run.
        for (int i = 0; w.host() && i < 20 && !w.host()->shownText().isEmpty(); ++i)
            w.host()->dismissShown();
        // Has to be last, because the steps above send requests themselves and the tests compare
        // the log with exact lists.
        server.clearLog();
    }

    void showsTheCatalogueWithEachAppsState()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        QCOMPARE(catalogueQueries(server), QStringList{QStringLiteral("q=&category=&limit=120")});
        // This request lands in the same log as those of the page, so the page's single load has
        // to be checked before it. The reply gives the expected numbers, so the test does not
        // repeat the size of the catalogue.
        const auto reply = server.request("GET", QStringLiteral("/api/integrations?limit=120"), nullptr, bearer());
        const auto& catalogue = reply.body.as_object();
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("appsTotal"))->text(),
                 QStringLiteral("(%1)").arg(catalogue.at("total").as_int64()));
        QCOMPARE(page->tiles().size(), qsizetype(catalogue.at("items").as_array().size()));
        // Two accounts, one account, none, and a logo, a missing logo and one that is no picture.
        QCOMPARE(statusOf(page, QStringLiteral("github")), QStringLiteral("2 accounts"));
        QCOMPARE(statusOf(page, QStringLiteral("notion")), QStringLiteral("Active"));
        QCOMPARE(page->tile(QStringLiteral("stripe"))->trailing(), IntegrationTile::Trailing::Connect);
        // A status reads as semibold words in the success colour beside their mark, no box.
        Chip* status = page->tile(QStringLiteral("notion"))->status();
        QCOMPARE(status->textLook(), std::optional<ColorRole>(&LumaqTokens::success));
        QCOMPARE(status->font().weight(), QFont::DemiBold);

        // The "Connected" view shows the connected tiles only and asks for nothing.
        auto* tabs = page->findChild<SegmentedControl*>(QStringLiteral("integrationsTabs"));
        // Cleared again so that the empty log further down speaks for the change of view alone.
        server.clearLog();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(1).center());
        QCOMPARE(page->tab(), QStringLiteral("connected"));
        for (IntegrationTile* tile : page->tiles())
            QCOMPARE(tile->trailing(), IntegrationTile::Trailing::Status);
        // The loop above would pass on an empty list as well. Finding a connected app by name
        // shows that the view has something in it.
        QVERIFY(shownSlugs(page).contains(QStringLiteral("github")));
        QVERIFY(catalogueQueries(server).isEmpty());

        // The tile's details show after the pointer rests on it.
        IntegrationTile* github = page->tile(QStringLiteral("github"));
        // The first line is the description. The second joins the ways to sign in and the number
        // of tools with middle dots.
        QCOMPARE(github->details(),
                 QStringLiteral("Repositories, issues and pull requests\nOAuth2 · API Key · 42 tools"));
        QVERIFY(github->findChild<QWidget*>(QStringLiteral("oauthShield")));
    }

    void typingSearchesOnceAfterTheLastKey()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        server.clearLog();
        auto* field = page->findChild<QLineEdit*>(QStringLiteral("integrationsSearch"));
        // The six keys include a space at each end. The search expected below is "mail", so the
        // spaces are trimmed and the keys do not cause searches of their own.
        QTest::keyClicks(field, QStringLiteral(" mail "));
        QTRY_COMPARE(catalogueQueries(server).size(), 1);
        QTRY_VERIFY(!page->loading());
        // Compared again after the load has ended: the wait above stops at the first request and
        // would not notice a second one that followed.
        QCOMPARE(catalogueQueries(server), QStringList{QStringLiteral("q=mail&category=&limit=120")});
        QCOMPARE(shownSlugs(page), (QStringList{QStringLiteral("gmail"), QStringLiteral("outlook")}));

        // The clear button empties the field and loads at once.
        server.clearLog();
        auto* clear = page->findChild<QToolButton*>(QStringLiteral("clearSearch"));
        QVERIFY(clear && clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(field->text().isEmpty());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(catalogueQueries(server).first(), QStringLiteral("q=&category=&limit=120"));
        // The search for "mail" left two tiles, so more than two shows that the list really was
        // loaded again.
        QVERIFY(page->tiles().size() > 2);
    }

    void anOlderReplyNeverReplacesANewerSearch()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        auto* field = page->findChild<QLineEdit*>(QStringLiteral("integrationsSearch"));
        server.clearLog();
        // The replies are gone soon after they finish: their addresses are noted at once.
        QStringList finished;
        // The handler writes to a local list through a reference, so it must be disconnected
        // before the test returns. Only the query text is kept, not the reply.
        const auto noted = connect(&w.state().api().network(), &QNetworkAccessManager::finished, this,
                                   [&finished](QNetworkReply* reply) { finished << reply->url().query(); });
        // The 300 ms are for the first request, the one for "slack". The request for "github" is
        // not held back and overtakes it.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/integrations"), 300);
        field->setText(QStringLiteral("slack"));
        detach(page->load(), "test");
        // The first request must have arrived before the second is made, or the delay could fall
        // on "github" and the replies would come in their normal order.
        QTRY_COMPARE(catalogueQueries(server).size(), 1);
        field->setText(QStringLiteral("github"));
        detach(page->load(), "test");
        // The page counts as loaded once the newest request is answered, although the older one is
        // still on its way.
        QTRY_VERIFY(!page->loading());
        QCOMPARE(shownSlugs(page), QStringList{QStringLiteral("github")});
        // The slow reply for "slack" arrives afterwards and is dropped.
        QTRY_VERIFY(finished.filter(QStringLiteral("q=slack")).size() == 1);
        disconnect(noted);
        // The reply has been noted, but the page's own handling of it may still be queued. Without
        // this turn of the event loop the checks below could run too early and pass for the wrong
        // reason.
        QCoreApplication::processEvents();
        QCOMPARE(shownSlugs(page), QStringList{QStringLiteral("github")});
        QVERIFY(!page->loading());
    }

    void choosingACategoryLoadsIt()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        auto* menu = page->findChild<Chip*>(QStringLiteral("categoryMenu"));
        QCOMPARE(menu->text(), QStringLiteral("All categories"));
        server.clearLog();
        QVERIFY(choose(menu, QStringLiteral("Storage")));
        QTRY_COMPARE(catalogueQueries(server).size(), 1);
        QTRY_VERIFY(!page->loading());
        // The category is sent to the back end instead of filtering the tiles already on the page,
        // so a request has to show up in the log.
        QCOMPARE(catalogueQueries(server).first(), QStringLiteral("q=&category=Storage&limit=120"));
        QCOMPARE(shownSlugs(page), (QStringList{QStringLiteral("dropbox"), QStringLiteral("googledrive")}));
        QCOMPARE(menu->text(), QStringLiteral("Storage"));
        server.clearLog();
        QVERIFY(choose(menu, QStringLiteral("All categories")));
        QTRY_VERIFY(!page->loading());
        QCOMPARE(catalogueQueries(server).last(), QStringLiteral("q=&category=&limit=120"));
    }

    void repliesTheServerShapes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("connected");
        QTest::newRow("not configured") << R"({"enabled":false})" << false << "(0)" << 0 << 0;
        // The total of 500.7 is cut to 500 and not rounded. Of the three items the one without a
        // slug gets no tile, which leaves 2. One tile is marked connected, yet the count is 3,
        // from "b", "x" and "y".
        QTest::newRow("no paging")
            << R"({"enabled":true,"total":500.7,"items":[{"slug":"a"},{"slug":"b","connected":true},{"name":"no slug"}],"connected":["b","x","y"]})"
            << true << "(500)" << 2 << 3;
        // Two fields are left out here. Without "enabled" the service counts as configured, and
        // without "total" the heading shows 1, as many as there are items.
        QTest::newRow("total missing") << R"({"items":[{"slug":"a"}]})" << true << "(1)" << 1 << 0;
        // clang-format on
    }
    void repliesTheServerShapes()
    {
        QFETCH(QString, reply);
        IntegrationsScreen* page = open();
        QVERIFY(page);
        // With status 200 this is no failure: it is the means of handing the page a reply of the
        // test's choosing.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/integrations"), 200, reply);
        // Returns once the load has ended, so the checks below can read the page directly without
        // waiting.
        awaitTask(page->load());
        QFETCH(bool, configured);
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("notConfigured"))->isVisible(), !configured);
        QFETCH(QString, total);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("appsTotal"))->text(), total);
        QFETCH(int, tiles);
        QCOMPARE(page->tiles().size(), tiles);
        // The "Connected" count is the reply's list of slugs, not the tiles marked connected.
        QFETCH(int, connected);
        QCOMPARE(page->catalog().connected.size(), connected);
    }

    void aFailedLoadKeepsTheLastCatalogue()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        const QStringList before = shownSlugs(page);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/integrations"), 500);
        awaitTask(page->load());
        // Waited for because a message may be shown, or queued behind another, a little after the
        // load has ended.
        QTRY_VERIFY(said(QStringLiteral("HTTP 500: Injected failure")));
        QCOMPARE(shownSlugs(page), before);
        QVERIFY(!page->loading());
    }

    void connectsThroughTheSignInPageAndWatchesUntilConnected()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        QPushButton* connect = page->tile(QStringLiteral("stripe"))->connectButton();
        QVERIFY(connect);
        QCOMPARE(connect->accessibleName(), QStringLiteral("Connect Stripe"));
        QTest::mouseClick(connect, Qt::LeftButton);
        QTRY_COMPARE(w.links->opened.size(), 1);
        // The app's links are recorded in a list here. The address is kept so that the test can
        // play the browser's part later.
        const QUrl signIn = w.links->opened.first();
        QCOMPARE(signIn.path(), QStringLiteral("/dev/sign-in/stripe"));
        QTRY_VERIFY(said(QStringLiteral("Finish signing in to Stripe in the new tab — this page updates by itself.")));
        // The tile does not stay busy while the user signs in elsewhere. It offers "Connect" again
        // as soon as the address is open, so an abandoned sign-in can be started anew.
        QTRY_COMPARE(page->tile(QStringLiteral("stripe"))->trailing(), IntegrationTile::Trailing::Connect);

        // The browser finishes the sign-in on the back end's page; the watch sees the new
        // account and the page reloads by itself.
        QCOMPARE(server.request("GET", signIn.path()).status, 200);
        QTRY_COMPARE(statusOf(page, QStringLiteral("stripe")), QStringLiteral("Active"));
        QVERIFY(!page->busySlug());
    }

    // A connect redraws the tile, not the list: the list stays where it was scrolled, the
    // pressed tile stays in view, and the keyboard comes back to its "Connect".
    void aConnectKeepsTheListWhereItWas()
    {
        w.app->resize(700, 560);  // one column, taller than the page
        w.app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.app.get()));
        IntegrationsScreen* page = open();
        QVERIFY(page);
        auto* scroll = page->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // The layout settles in the event loop. Without something to scroll, the comparisons of
        // the scroll position below would compare 0 with 0 and prove nothing.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The second tile that offers "Connect", from the top.
        QList<IntegrationTile*> byPlace = page->tiles();
        // The order of tiles() need not be the order on screen, so the tiles are sorted by their
        // top edge. With one column that puts them from top to bottom.
        std::sort(byPlace.begin(), byPlace.end(),
                  [](IntegrationTile* a, IntegrationTile* b) { return a->y() < b->y(); });
        IntegrationTile* pressed = nullptr;
        int seen = 0;
        // The counter goes up for tiles with a "Connect" button alone, because the left side is
        // tested first. Connected tiles in between are passed over.
        for (IntegrationTile* t : byPlace)
            if (t->connectButton() && ++seen == 2) {
                pressed = t;
                break;
            }
        QVERIFY(pressed);
        // Margins of 0 scroll just as far as the tile needs to come into view. The position is
        // read after this and before the press, so a later difference is due to the connect.
        scroll->ensureWidgetVisible(pressed, 0, 0);
        const int scrolled = scroll->verticalScrollBar()->value();
        const QString slug = pressed->slug();
        // The 200 ms keep the request open long enough to see the page busy. Otherwise the busy
        // state could come and go between two looks at it.
        server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/integrations/") + slug + QStringLiteral("/connect"),
                         200);
        QTest::mouseClick(pressed->connectButton(), Qt::LeftButton);
        QTRY_COMPARE(page->busySlug().value_or(QString()), slug);
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
        QTRY_COMPARE(w.links->opened.size(), 1);
        QTRY_VERIFY(!page->busySlug());
        // Compares the widgets themselves, not the slugs: a list built anew would hold another
        // tile with the same slug.
        QCOMPARE(page->tile(slug), pressed);
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
        // The tile's rectangle in the coordinates of the visible area, so that contains() demands
        // the whole tile and not just a part of it.
        const QRect inView(pressed->mapTo(scroll->viewport(), QPoint(0, 0)), pressed->size());
        QVERIFY2(scroll->viewport()->rect().contains(inView), "the pressed tile left the view");
        QCOMPARE(w.app->focusWidget(), pressed->connectButton());
        // The sign-in watch the connect started ends here: one left running outlives the test.
        QTRY_VERIFY_WITH_TIMEOUT(!w.state().watchedSlugs.contains(slug), 30'000);
    }

    void aFailedConnectSaysWhy_data()
    {
        // clang-format off
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("back end fails") << 502 << QString() << "HTTP 502: Injected failure";
        // A reply with status 200 can fail as well. This one has no address to open, and the next
        // has one that is not for the web, which is refused before a link is opened.
        QTest::newRow("no address") << 200 << R"({"ok":true})" << "Exception: No connection link returned";
        QTest::newRow("not a web address") << 200 << R"({"redirect_url":"file:///etc/passwd"})"
                                           << "Could not open the sign-in page";
        // clang-format on
    }
    void aFailedConnectSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        IntegrationsScreen* page = open();
        QVERIFY(page);
        // The reply is set for one slug, so each row exercises HubSpot, which stays unconnected
        // and can be used again by the next row.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/integrations/hubspot/connect"), status, body);
        QTest::mouseClick(page->tile(QStringLiteral("hubspot"))->connectButton(), Qt::LeftButton);
        QTRY_VERIFY(said(shown));
        QTRY_VERIFY(!page->busySlug());
        QCOMPARE(page->tile(QStringLiteral("hubspot"))->trailing(), IntegrationTile::Trailing::Connect);
        // No sign-in page, no watch.
        QVERIFY(!w.state().watchedSlugs.contains(QStringLiteral("hubspot")));
    }

    void disconnectsOneAccountOrTheWholeApp()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        Chip* github = page->tile(QStringLiteral("github"))->status();
        // The account without a label is offered by its id.
        QVERIFY(choose(github, QStringLiteral("Disconnect acc_gh_home")));
        // GitHub starts with 2 accounts. With one removed the status no longer counts them and
        // reads "Active".
        QTRY_COMPARE(statusOf(page, QStringLiteral("github")), QStringLiteral("Active"));
        QVERIFY(targets(server, "DELETE").contains(QStringLiteral("/api/integrations/github?account_id=acc_gh_home")));
        QVERIFY(!page->busySlug());

        // With one account left, "Disconnect" removes the app.
        server.clearLog();
        // The tile and its status are looked up again, because the pointer from before the reload
        // may no longer be the chip on the page.
        QVERIFY(choose(page->tile(QStringLiteral("github"))->status(), QStringLiteral("Disconnect")));
        QTRY_COMPARE(page->tile(QStringLiteral("github"))->trailing(), IntegrationTile::Trailing::Connect);
        // An exact comparison: one request, and without an account id, since it is the app that
        // goes and not one account.
        QCOMPARE(targets(server, "DELETE"), QStringList{QStringLiteral("/api/integrations/github")});
        // The left panel's connectors were reloaded before the catalogue.
        QVERIFY(targets(server, "GET").indexOf(QStringLiteral("/api/connectors")) >= 0);
    }

    void aFailedDisconnectKeepsTheApp()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/integrations/notion"), 500);
        QVERIFY(choose(page->tile(QStringLiteral("notion"))->status(), QStringLiteral("Disconnect")));
        QTRY_VERIFY(said(QStringLiteral("HTTP 500: Injected failure")));
        // The tile is judged after the page is idle. While the request is still running "Active"
        // could just be the old text.
        QTRY_VERIFY(!page->busySlug());
        QCOMPARE(statusOf(page, QStringLiteral("notion")), QStringLiteral("Active"));
    }

    // "Back" while the disconnect is on its way: the left panel still learns of it.
    void aDisconnectEndingAfterThePageClosedStillReloadsTheConnectors()
    {
        IntegrationsScreen* page = open();
        QVERIFY(page);
        // Leaves 300 ms in which to go back while the request is unanswered. The wait for the busy
        // slug below makes sure that it has started by then.
        server.delayNext(QStringLiteral("DELETE"), QStringLiteral("/api/integrations/notion"), 300);
        QVERIFY(choose(page->tile(QStringLiteral("notion"))->status(), QStringLiteral("Disconnect")));
        QTRY_VERIFY(page->busySlug());
        // The page may be deleted from here on, so what follows looks at the back end's log and
        // not at the page.
        page->back();
        QTRY_VERIFY(targets(server, "GET").contains(QStringLiteral("/api/connectors")));
        QVERIFY(targets(server, "DELETE").contains(QStringLiteral("/api/integrations/notion")));

        // Notion connected again, through the back end's sign-in page, for the tests after this.
        const auto link = server.request("POST", QStringLiteral("/api/integrations/notion/connect"), nullptr, bearer());
        // The connection is made past the app: the back end hands out the address of its sign-in
        // page, and fetching that page completes the sign-in.
        const QUrl signIn(QString::fromStdString(std::string(link.body.at("redirect_url").as_string())));
        QCOMPARE(server.request("GET", signIn.path()).status, 200);
    }

    void switchesAnAppBetweenReadOnlyAndActions()
    {
        // Capitals on purpose: the slug is "notion", and "NOTION" still has to make it read only.
        setActionsOff(R"(["Zoom","NOTION"])");
        IntegrationsScreen* page = open();
        QVERIFY(page);
        QCOMPARE(statusOf(page, QStringLiteral("notion")), QStringLiteral("Read only"));
        server.clearLog();
        QVERIFY(choose(page->tile(QStringLiteral("notion"))->status(),
                       QStringLiteral("Allow actions (send, create, delete)")));
        QTRY_COMPARE(statusOf(page, QStringLiteral("notion")), QStringLiteral("Active"));
        // Allowing actions takes "NOTION" out and saves the rest in lower case, so "Zoom" comes
        // back as "zoom".
        QCOMPARE(w.state().pref(QStringLiteral("plugins.actions_off"))->as_array(),
                 boost::json::parse(R"(["zoom"])").as_array());

        QVERIFY(choose(page->tile(QStringLiteral("notion"))->status(), QStringLiteral("Read only: turn actions off")));
        QTRY_COMPARE(statusOf(page, QStringLiteral("notion")), QStringLiteral("Read only"));
        // Turning actions off puts the slug back in alphabetical order: "notion" stands before
        // "zoom" although it was added last.
        QCOMPARE(w.state().pref(QStringLiteral("plugins.actions_off"))->as_array(),
                 boost::json::parse(R"(["notion","zoom"])").as_array());

        // A failed save leaves the app as it was.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500);
        QVERIFY(choose(page->tile(QStringLiteral("notion"))->status(),
                       QStringLiteral("Allow actions (send, create, delete)")));
        // A failed save of the settings is reported in the banner, unlike a failed load or
        // disconnect, which shows a floating message.
        QTRY_VERIFY(w.state().banner.has_value());
        // Lets queued redraws run first, so that a status which changed by mistake would be seen.
        QCoreApplication::processEvents();
        QCOMPARE(statusOf(page, QStringLiteral("notion")), QStringLiteral("Read only"));
        // The window is shared with the tests that follow, and init() does not clear the banner.
        w.state().clearBanner();
    }

    void followsTheWindowWidth_data()
    {
        // clang-format off
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("searchWidth");
        QTest::addColumn<bool>("requestApp");
        // The frame keeps the window wider than 819, so one column is checked on the rule alone.
        QTest::newRow("940") << 940 << 2 << 320 << true;
        QTest::newRow("1280") << 1280 << 3 << 320 << true;
        // clang-format on
    }
    void followsTheWindowWidth()
    {
        QFETCH(int, width);
        IntegrationsScreen* page = open();
        QVERIFY(page);
        // Resized with the page open, from the 1300 set by init(), so the page has to follow a
        // change and not just its first size. At 940 it goes from three columns to two.
        w.app->resize(width, 860);
        QTRY_COMPARE(w.app->width(), width);
        QFETCH(int, columns);
        QTRY_COMPARE(page->gridColumns(), columns);
        QFETCH(int, searchWidth);
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("integrationsSearch"))->width(), searchWidth);
        QFETCH(bool, requestApp);
        QCOMPARE(page->findChild<QPushButton*>(QStringLiteral("requestApp"))->isVisible(), requestApp);
        if (requestApp) {
            QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("requestApp")), Qt::LeftButton);
            QCOMPARE(w.links->opened.last(), QUrl(IntegrationsScreen::defaultRequestAppUrl()));
        }
    }

    // The local setting "lumaq.integrations.requestAppUrl" sends "Request app" elsewhere.
    void requestAppFollowsTheLocalSetting()
    {
        PreferenceStore& prefs = *w.state().services().preferences;
        const QString key = QStringLiteral("lumaq.integrations.requestAppUrl");
        prefs.setText(key, QStringLiteral("https://apps.example.org/ask"));
        // Runs on every way out of the test, including the early return of a failed check, so that
        // later tests find "Request app" at its default address.
        const auto forget = qScopeGuard([&prefs, key] { prefs.remove(key); });
        IntegrationsScreen* page = open();
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("requestApp")), Qt::LeftButton);
        QCOMPARE(w.links->opened, QList<QUrl>{QUrl(QStringLiteral("https://apps.example.org/ask"))});
    }

    void columnsFollowTheWidth_data()
    {
        // clang-format off
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The rows stand on both sides of each limit: 820 is the first width with two columns and
        // 1280 the first with three.
        QTest::newRow("819") << 819 << 1;
        QTest::newRow("820") << 820 << 2;
        QTest::newRow("1279") << 1279 << 2;
        QTest::newRow("1280") << 1280 << 3;
        // clang-format on
    }
    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Asks the rule itself without a window, so widths that the frame does not allow can be
        // checked too.
        QCOMPARE(IntegrationRules::columns(width), columns);
    }

    void startsWithTheGivenSearchTabAndCategory()
    {
        // As a category of the left panel opens it, with a tab no segment has and a category
        // the catalogue does not list.
        auto* page = new IntegrationsScreen(w.state(), QStringLiteral("  mail "), QStringLiteral("planned"),
                                            QStringLiteral("Travel"));
        // Pushed straight onto the stack because the test needs constructor arguments that open()
        // does not pass on.
        w.stack()->push(page);
        QTRY_VERIFY(!page->loading());
        // The search is trimmed for the request, while the field keeps the text as it was given.
        // The category is sent although the menu has no entry for it.
        QCOMPARE(catalogueQueries(server), QStringList{QStringLiteral("q=mail&category=Travel&limit=120")});
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("integrationsSearch"))->text(), QStringLiteral("  mail "));
        // A tab name that no segment has leaves none selected, which the control reports as -1,
        // instead of falling back to the first.
        QCOMPARE(page->findChild<SegmentedControl*>(QStringLiteral("integrationsTabs"))->value(), -1);
        QCOMPARE(page->findChild<Chip*>(QStringLiteral("categoryMenu"))->text(), QStringLiteral("All categories"));
        QVERIFY(page->tiles().isEmpty());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("catalogueEmpty"))->text(), QStringLiteral("No apps match."));
        // A refresh sends the category again.
        server.clearLog();
        awaitTask(page->load());
        QCOMPARE(catalogueQueries(server), QStringList{QStringLiteral("q=mail&category=Travel&limit=120")});
    }

    // Closes the last page while the window and the back end are still up, so that the goTo
    // started by open() can end before the members are destroyed.
    void cleanupTestCase() { awaitTask(goTo(w.shell, w.state(), QStringLiteral("chat"))); }
};

LUMAQ_TEST(IntegrationsPageTest)
#include "tst_integrations_page.moc"
