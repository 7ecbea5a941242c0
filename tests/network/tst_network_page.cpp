#include "network_page_fixture.h"
#include "test_registry.h"

#include "widgets/common/typed_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

// The network page: what each overview shows (the invitation or the figures and tabs), the tab
// row and the "More" menu, and how the tabs' views live across overviews.
class NetworkPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // An overview without contacts (a failed load included) shows the invitation, with the
    // link button only when the back end can link an account.
    void invitation_data()
    {
        QTest::addColumn<QString>("overview");  // empty: the load fails
        QTest::addColumn<bool>("linkButton");
        QTest::newRow("configured") << R"({"contacts":0,"linkedin":{"configured":true}})" << true;
        QTest::newRow("not configured") << R"({"contacts":0})" << false;
        QTest::newRow("no contacts key") << R"({"linkedin":{"configured":false}})" << false;
        QTest::newRow("failed load") << QString() << false;
    }
    void invitation()
    {
        QFETCH(QString, overview);
        QFETCH(bool, linkButton);
        if (overview.isEmpty())
            server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/overview"), 500,
                            QStringLiteral(R"({"detail":"down"})"));
        else
            nextOverview(server, overview.toUtf8().constData());
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        NetworkOnboarding* invitation = f.page->onboarding();
        QVERIFY(invitation);
        QVERIFY(invitation->importButton()->isVisible());
        QCOMPARE(invitation->linkButton() != nullptr, linkButton);
        QVERIFY(!f.page->summary());
        // The tab row shows with the invitation, and a tab picked meanwhile builds nothing.
        QVERIFY(f.page->tabBar()->isVisible());
        f.page->setCurrentTab(NetworkScreen::People);
        QVERIFY(!f.page->tabView(NetworkScreen::People));
    }

    // The figures above the tabs and the Review tab's label.
    void figures_data()
    {
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<QString>("review");
        QTest::newRow("nothing to read, manager only")
            << R"({"contacts":40,"by_seniority":{"manager":40},"to_enrich":0})"
            << QStringList{"contacts=40", "decision makers=0", "waiting for you=0", "LinkedIn=Export"} << "Review";
        QTest::newRow("reading, linked, review waiting")
            << R"({"contacts":12,"linkedin":{"linked":true},"review_waiting":2.7,"to_enrich":5,
                   "by_seniority":{"c_level":1,"vp":2.9,"director":3,"manager":6},"waiting_for_reply":4})"
            << QStringList{"contacts=12", "decision makers=6", "waiting for you=4", "profiles still being read=5",
                           "LinkedIn=Live"}
            << "Review (2)";
        QTest::newRow("negative review count")
            << R"({"contacts":1,"review_waiting":-3})"
            << QStringList{"contacts=1", "decision makers=0", "waiting for you=0", "LinkedIn=Export"} << "Review";
    }
    void figures()
    {
        QFETCH(QString, overview);
        QFETCH(QStringList, tiles);
        QFETCH(QString, review);
        nextOverview(server, overview.toUtf8().constData());
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Campaigns));
        QCOMPARE(f.tiles(), tiles);
        QCOMPARE(f.page->tabBar()->tabText(NetworkScreen::Review), review);
        QCOMPARE(f.page->currentTab(), int(NetworkScreen::Campaigns));
        QVERIFY(f.page->tabView(NetworkScreen::Campaigns));
        // Waiting people are a warning; a live link a success.
        const auto found = f.page->summary()->tiles();
        for (StatTile* tile : found) {
            if (tile->label() == u"waiting for you")
                QCOMPARE(tile->valueRole() == &LumaqTokens::warning, tile->value() != u"0");
            if (tile->label() == u"LinkedIn")
                QCOMPARE(tile->valueRole() == &LumaqTokens::success, tile->value() == u"Live");
        }
    }

    // The title bar by link state: the sync button only when linked, the menu's entries.
    void titleBar_data()
    {
        QTest::addColumn<QString>("overview");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<QStringList>("entries");
        const QString import = QStringLiteral("Import LinkedIn export (ZIP)");
        const QString prefs = QStringLiteral("Booking link & signature");
        QTest::newRow("linked") << R"({"contacts":3,"linkedin":{"configured":true,"linked":true}})" << true
                                << QStringList{import, "Unlink LinkedIn", prefs};
        QTest::newRow("can link") << R"({"contacts":3,"linkedin":{"configured":true}})" << false
                                  << QStringList{import, "Link LinkedIn", prefs};
        QTest::newRow("export only") << R"({"contacts":3})" << false << QStringList{import, prefs};
    }
    void titleBar()
    {
        QFETCH(QString, overview);
        QFETCH(bool, sync);
        QFETCH(QStringList, entries);
        nextOverview(server, overview.toUtf8().constData());
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        QCOMPARE(f.page->syncButton()->isVisible(), sync);
        QCOMPARE(f.menuEntries(), entries);
        QVERIFY(!f.page->busyRing()->isVisible());
    }

    // The tabs' views live while the page shows tabs; a failed load shows the invitation, and
    // the tabs come back made anew.
    void tabsAcrossOverviews()
    {
        nextOverview(server, R"({"contacts":3})");
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        QPointer<QWidget> trips = f.page->tabView(NetworkScreen::Trips);
        QVERIFY(trips);
        nextOverview(server, R"({"contacts":4})");
        f.page->context().reloadOverview();
        QVERIFY(f.overviewsApplied(2));
        QCOMPARE(f.page->tabView(NetworkScreen::Trips), trips.data());
        QCOMPARE(f.tiles().value(0), QStringLiteral("contacts=4"));

        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/overview"), 503);
        f.page->context().reloadOverview();
        QVERIFY(f.overviewsApplied(3));
        QVERIFY(f.page->onboarding());
        QVERIFY(!f.page->summary());
        QVERIFY(f.page->overview()->contains("error"));

        nextOverview(server, R"({"contacts":4})");
        f.page->context().reloadOverview();
        QVERIFY(f.overviewsApplied(4));
        QVERIFY(!f.page->onboarding());
        QTRY_VERIFY(!trips);
        QVERIFY(f.page->tabView(NetworkScreen::Trips));
    }

    // A search typed into a tab holds the page against Escape (which says how to leave) until it
    // runs: a question asked, a destination looked up, a goal applied with Enter is no work to
    // keep, and Escape then leaves.
    void aSearchThatRanLetsEscapeLeave_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::newRow("the People question") << int(NetworkScreen::People) << "Search people";
        QTest::newRow("the Trips destination") << int(NetworkScreen::Trips) << "Destination";
        QTest::newRow("the Today goal") << int(NetworkScreen::Today) << "Goal";
    }
    void aSearchThatRanLetsEscapeLeave()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        nextOverview(server, R"({"contacts":3})");
        NetworkPageFixture f(server);
        QVERIFY(f.open(tab));
        QApplication::setActiveWindow(f.window.get());
        auto* search = f.named<QLineEdit>(field);
        QVERIFY(search);
        search->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(search, QStringLiteral("fintech"));
        QTest::keyClick(search, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY2(f.page && !f.page->isClosed(), "Escape threw the search typed away");
        QCOMPARE(f.message(), TypedText::keptNotice());
        QTest::keyClick(search, Qt::Key_Return);
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_VERIFY(!f.page || f.page->isClosed());
    }

    // A reply that comes after the page closed changes nothing and does not crash.
    void lateReplyAfterClose()
    {
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/network/overview"), 300);
        NetworkPageFixture f(server);
        f.window = std::make_unique<QWidget>();
        auto* page = new NetworkScreen(*f.state.state, 0, f.window.get());
        QPointer<NetworkScreen> watch(page);
        delete page;
        QVERIFY(!watch);
        // The delayed reply arrives into nothing; the next request still works.
        QTRY_COMPARE_WITH_TIMEOUT(countRequests(server, "GET", "/api/network/overview"), 1, 10'000);
        QVERIFY(f.open());
    }

private:
    DevServer server;
};

LUMAQ_TEST(NetworkPageTest)
#include "tst_network_page.moc"
