#include "panel_harness.h"
#include "test_registry.h"

#include "widgets/avatar/user_avatar.h"
#include "models/chat_message.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

// The panel on a real state: the filter, the pinned section, following the active category, the
// open tile's rows and the account tile.
class LeftPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        LeftPanel::scrollAnimationMs = 0;
    }

    void filterOpensMatchingTilesAndHidesPinned()
    {
        // Gmail connected: its category is pinned.
        server.request("POST", QStringLiteral("/__dev/mail-status"), boost::json::object{{"gmail_connected", true}});
        PanelHarness h(server);
        awaitTask(h.state().loadConnectors());
        LeftPanel& p = *h.panel;
        QVERIFY(p.pinnedShown());
        QCOMPARE(p.tileKeys().first(), QStringLiteral("pin:inbox"));
        QVERIFY(p.tileKeys().contains(QStringLiteral("inbox")));
        QVERIFY(!p.tile(QStringLiteral("inbox"))->expanded());

        // Only blanks: every tile open, no pinned section, never "Nothing matches".
        QTest::keyClicks(p.filterField(), QStringLiteral("   "));
        QVERIFY(!p.pinnedShown());
        QCOMPARE(p.tileKeys().size(), int(h.state().categories.size()));
        for (const QString& key : p.tileKeys())
            QVERIFY(p.tile(key)->expanded());
        QVERIFY(!p.nothingMatches()->isVisibleTo(&p));

        // A connector's name keeps its category only.
        p.filterField()->setText(QStringLiteral("bank"));
        QCOMPARE(p.tileKeys(), QStringList{QStringLiteral("wealth")});

        p.filterField()->setText(QStringLiteral("zz <b>top</b>"));
        QVERIFY(p.tileKeys().isEmpty());
        QVERIFY(p.nothingMatches()->isVisibleTo(&p));
        QCOMPARE(p.nothingMatches()->text(),
                 QStringLiteral("Nothing matches \"zz <b>top</b>\". Just ask in the chat."));
        QCOMPARE(p.nothingMatches()->textFormat(), Qt::PlainText);

        // Clearing the field brings back the pinned section, all tiles closed.
        p.filterField()->clear();
        QVERIFY(p.pinnedShown());
        QVERIFY(!p.nothingMatches()->isVisibleTo(&p));
        for (const QString& key : p.tileKeys())
            QVERIFY(!p.tile(key)->expanded());
    }

    void oneTileOpenAtATime()
    {
        PanelHarness h(server);
        LeftPanel& p = *h.panel;
        const QStringList keys = p.tileKeys();
        QVERIFY(keys.size() >= 2);
        p.tile(keys[0])->header()->click();
        QVERIFY(p.tile(keys[0])->expanded());
        p.tile(keys[1])->header()->click();
        QVERIFY(!p.tile(keys[0])->expanded());
        QVERIFY(p.tile(keys[1])->expanded());
        p.tile(keys[1])->header()->click();
        QVERIFY(!p.expandedKey());
    }

    void followsTheActiveCategory()
    {
        server.request("POST", QStringLiteral("/__dev/mail-status"), boost::json::object{{"gmail_connected", true}});
        PanelHarness h(server);
        awaitTask(h.state().loadConnectors());
        LeftPanel& p = *h.panel;
        // A pinned category made active: the pinned copy opens.
        h.state().setActiveCategory(QStringLiteral("inbox"));
        QTRY_COMPARE(p.expandedKey(), std::optional<QString>(QStringLiteral("pin:inbox")));
        QVERIFY(p.tile(QStringLiteral("pin:inbox"))->expanded());
        QVERIFY(!p.tile(QStringLiteral("inbox"))->expanded());

        // The user closes it; the same category again without force changes nothing ...
        p.tile(QStringLiteral("pin:inbox"))->header()->click();
        QVERIFY(!p.expandedKey());
        h.state().setActiveCategory(QStringLiteral("inbox"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!p.expandedKey());
        // ... a forced highlight (a client action) opens it again.
        h.state().setActiveCategory(QStringLiteral("inbox"), std::nullopt, true);
        QTRY_COMPARE(p.expandedKey(), std::optional<QString>(QStringLiteral("pin:inbox")));

        // A category that is not pinned: its own tile, highlighted.
        h.state().setActiveCategory(QStringLiteral("wealth"));
        QTRY_COMPARE(p.expandedKey(), std::optional<QString>(QStringLiteral("wealth")));

        // A new panel follows the current category on its first frames.
        LeftPanel second(h.state(), [] {});
        QTRY_COMPARE(second.expandedKey(), std::optional<QString>(QStringLiteral("wealth")));
    }

    void scrollsTheActiveTileIntoView()
    {
        PanelHarness h(server);
        std::vector<CategoryInfo> many;
        for (int i = 0; i < 20; ++i) {
            CategoryInfo c;
            c.id = QStringLiteral("c%1").arg(i);
            c.title = QStringLiteral("Category %1").arg(i);
            c.prompts = {QStringLiteral("one"), QStringLiteral("two")};
            many.push_back(c);
        }
        h.state().categories = many;
        emit h.state().connectorsChanged();
        QScrollBar* bar = h.panel->scrollArea()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        h.state().setActiveCategory(QStringLiteral("c17"));
        QTRY_COMPARE(h.panel->expandedKey(), std::optional<QString>(QStringLiteral("c17")));
        QTRY_VERIFY(bar->value() > 0);
        // The tile's top stands at a tenth of the viewport's height (unless the list ends first).
        CategoryTile* tile = h.panel->tile(QStringLiteral("c17"));
        const int top = tile->mapTo(h.panel->scrollArea()->viewport(), QPoint(0, 0)).y();
        const int wanted = h.panel->scrollArea()->viewport()->height() / 10;
        QVERIFY2(top == wanted || bar->value() == bar->maximum(), qPrintable(QString::number(top)));
        // Filtered out: opened, not scrolled to.
        bar->setValue(0);
        h.panel->filterField()->setText(QStringLiteral("Category 1"));
        h.state().setActiveCategory(QStringLiteral("c2"));
        QTRY_COMPARE(h.panel->expandedKey(), std::optional<QString>(QStringLiteral("c2")));
        QCOMPARE(bar->value(), 0);
    }

    void themeChangeRedrawsInTheNewColours()
    {
        std::unique_ptr<ThemeManager> made;
        ThemeManager* theme = ThemeManager::instance();
        if (!theme) {
            made = std::make_unique<ThemeManager>();
            theme = made.get();
        }
        theme->setTransitionMs(0);
        theme->select(Brightness::Light, QStringLiteral("default"), false);
        PanelHarness h(server);
        h.panel->tile(QStringLiteral("inbox"))->header()->click();
        auto promptColour = [&h] {
            return h.panel->tile(QStringLiteral("inbox"))
                ->body()
                ->findChild<PaintedRow*>(QStringLiteral("promptRow"))
                ->look()
                .textColor;
        };
        QCOMPARE(promptColour(), LumaqTokens::light().mutedText);
        theme->select(Brightness::Dark, QStringLiteral("default"), false);
        QCOMPARE(promptColour(), tokens().mutedText);
        QVERIFY(promptColour() != LumaqTokens::light().mutedText);
        QVERIFY(h.panel->tile(QStringLiteral("inbox"))->expanded());  // still open
        theme->select(Brightness::Light, QStringLiteral("default"), false);
    }

    void openTileShowsItsRows()
    {
        PanelHarness h(server);
        LeftPanel& p = *h.panel;
        CategoryTile* inbox = p.tile(QStringLiteral("inbox"));
        QVERIFY(inbox);
        inbox->header()->click();
        QWidget* body = inbox->body();
        QVERIFY(body->isVisibleTo(inbox));
        // The dashboard row comes first, then one row per connector, the topics, the more link
        // and the prompts.
        QVERIFY(body->findChild<QWidget*>(QStringLiteral("dashboardRow")));
        const auto connectors = body->findChildren<ConnectorRow*>();
        QCOMPARE(connectors.size(), qsizetype(h.state().categories[0].connectors.size()));
        QCOMPARE(body->findChildren<QAbstractButton*>(QStringLiteral("topicRow")).size(),
                 qsizetype(h.state().categories[0].topics.size()));
        const auto links = body->findChildren<QAbstractButton*>(QStringLiteral("linkRow"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0]->accessibleName(), QStringLiteral("More inbox apps"));
        QCOMPARE(body->findChildren<QAbstractButton*>(QStringLiteral("promptRow")).size(),
                 qsizetype(h.state().categories[0].prompts.size()));

        // The dashboard row and the more link open their pages.
        QSignalSpy dashboards(&p, &LeftPanel::dashboardRequested);
        QSignalSpy integrations(&p, &LeftPanel::integrationsRequested);
        body->findChild<QAbstractButton*>(QStringLiteral("dashboardRow"))->click();
        QCOMPARE(dashboards.size(), 1);
        QCOMPARE(dashboards[0][0].toString(), QStringLiteral("inbox"));
        links[0]->click();
        QCOMPARE(integrations.size(), 1);
        QCOMPARE(integrations[0][0].toString(), QStringLiteral("mail"));
        QCOMPARE(integrations[0][1].toString(), QStringLiteral("all"));
        QCOMPARE(integrations[0][2].toString(), QStringLiteral("inbox"));
    }

    void topicsAndPromptsStartAChat()
    {
        PanelHarness h(server);
        LeftPanel& p = *h.panel;
        p.tile(QStringLiteral("inbox"))->header()->click();
        QWidget* body = p.tile(QStringLiteral("inbox"))->body();
        server.clearLog();
        body->findChildren<QAbstractButton*>(QStringLiteral("topicRow")).first()->click();
        QCOMPARE(h.navigations, 1);
        // The text goes to the chat: a thread is made and a run starts with the topic's prompt.
        QTRY_COMPARE(countRequests(server, "POST", "/api/threads"), 1);
        QTRY_VERIFY(h.state().currentThread.has_value());
        QTRY_VERIFY(!h.state().messages.empty());
        const QString prompt = h.state().categories[0].topics[0].prompt;
        QTRY_VERIFY(std::any_of(h.state().messages.begin(), h.state().messages.end(),
                                [&](const auto& m) { return m->text == prompt; }));
        // The open chat is the selected row, and "New chat" leaves it.
        QTRY_VERIFY(h.panel->recentChats()->row(h.state().currentThread->id));
        QTRY_VERIFY(h.panel->recentChats()->row(h.state().currentThread->id)->selected());
        const QString id = h.state().currentThread->id;
        QTRY_VERIFY(!h.state().liveReply());
        p.newChatButton()->click();
        QCOMPARE(h.navigations, 2);
        QTRY_VERIFY(!h.state().currentThread);
        QTRY_VERIFY(!h.panel->recentChats()->row(id)->selected());
    }

    void accountTileShowsTheUser()
    {
        PanelHarness h(server);
        // The demo record has no display name: the e-mail and its initial.
        QCOMPARE(h.panel->accountName(), server.demoIdentifier);
        QCOMPARE(h.panel->avatar()->initial(), server.demoIdentifier.left(1).toUpper());
        QVERIFY(!h.panel->avatar()->showsPicture());
        // The tile opens the account menu, headed by the same name, with signing out at its end.
        h.panel->accountTile()->click();
        auto* menu = h.panel->findChild<QMenu*>(QStringLiteral("accountMenu"));
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu), QStringList({server.demoIdentifier, "", "Personalization", "Profile", "Settings", "",
                                               "Help", "Log out"}));
        QVERIFY(triggerMenu(menu, QStringLiteral("Log out")));
        QTRY_VERIFY(!h.state().signedIn());
        QTRY_COMPARE(countRequests(server, "POST", "/api/auth/logout"), 1);
        QTRY_COMPARE(h.panel->accountName(), QStringLiteral("User"));
        // Nothing of the account stays in the panel.
        QVERIFY(h.panel->tileKeys().isEmpty());
        QVERIFY(h.panel->recentChats()->rows().isEmpty());
    }

    void accountMenuPosition()
    {
        // Tile at (0, 840), 300 wide, window 1200 by 900.
        const QMargins m = LeftPanel::accountMenuMargins(QPoint(0, 840), 300, QSize(1200, 900));
        QCOMPARE(m, QMargins(8, 420, 892, 60));
    }

    void collapseButtonOnlyWhenGiven()
    {
        int collapsed = 0;
        PanelHarness h(server, [&collapsed] { ++collapsed; });
        QVERIFY(h.panel->collapseButton());
        QCOMPARE(h.panel->collapseButton()->toolTip(), QStringLiteral("Close sidebar"));
        h.panel->collapseButton()->click();
        QCOMPARE(collapsed, 1);
        LeftPanel plain(h.state(), [] {});
        QVERIFY(!plain.collapseButton());
    }

private:
    DevServer server;
};

LUMAQ_TEST(LeftPanelTest)
#include "tst_left_panel.moc"
