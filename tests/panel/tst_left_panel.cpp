#include "panel_harness.h"
#include "test_registry.h"

#include "widgets/avatar/user_avatar.h"
#include "models/chat_message.h"
#include "widgets/theme/theme.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <array>
#include <cmath>
#include <functional>

namespace {

// Drives every animation of the process by hand while it lives, so that a test reads an animated
// colour at a moment it chooses instead of whenever a loaded machine gets there.
class HandAnimationDriver : public QAnimationDriver {
public:
    HandAnimationDriver() { install(); }
    ~HandAnimationDriver() override { uninstall(); }
    void step(qint64 ms)
    {
        m_elapsed += ms;
        advanceAnimation();
    }
    qint64 elapsed() const override { return m_elapsed; }

protected:
    void start() override
    {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};

// Whether `shown` lies strictly between `from` and `to` (premultiplied, channel by channel).
bool strictlyBetween(const QColor& from, const QColor& to, const QColor& shown)
{
    const auto premultiplied = [](const QColor& c) {
        return std::array<qreal, 4>{c.redF() * c.alphaF(), c.greenF() * c.alphaF(), c.blueF() * c.alphaF(), c.alphaF()};
    };
    const auto a = premultiplied(from), b = premultiplied(to), m = premultiplied(shown);
    bool moved = false;
    for (size_t i = 0; i < 4; ++i) {
        const qreal low = std::min(a[i], b[i]) - 0.01, high = std::max(a[i], b[i]) + 0.01;
        if (m[i] < low || m[i] > high)
            return false;
        if (std::abs(a[i] - b[i]) > 0.05)
            moved = moved || (std::abs(m[i] - a[i]) > 0.01 && std::abs(m[i] - b[i]) > 0.01);
    }
    return moved;
}

}  // namespace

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

    // A recent chat becoming the open one, a category becoming the active one and a topic row
    // under the pointer: each row's background passes through the colours between the old and
    // the new one and arrives 200 ms after the change.
    void rowBackgroundsMoveToTheirNewColour_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("recent chat opened") << "chat";
        QTest::newRow("category made active") << "header";
        QTest::newRow("topic row hovered") << "topic";
    }
    void rowBackgroundsMoveToTheirNewColour()
    {
        QFETCH(QString, row);
        const auto seeded = server.request("POST", QStringLiteral("/__dev/threads"),
                                           boost::json::object{{"count", 1}, {"hours_apart", 0}, {"hours_ago", 0}});
        const QString threadId =
            QString::fromStdString(std::string(seeded.body.as_object().at("ids").as_array().at(0).as_string()));
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        HandAnimationDriver driver;
        const LumaqTokens& t = tokens();

        QWidget* widget = nullptr;
        std::function<QColor()> shown;
        std::function<void()> change;
        QColor target;
        if (row == QLatin1String("chat")) {
            ThreadRow* chat = h.panel->recentChats()->row(threadId);
            QVERIFY(chat);
            widget = chat;
            shown = [chat] { return chat->shownBackground(); };
            target = t.secondSurface;
            change = [&h, chat] {
                detach(h.state().openThread(h.state().threads.front()), "opening a chat in a test");
                QTRY_VERIFY(chat->selected());
            };
        } else if (row == QLatin1String("header")) {
            auto* header = static_cast<PanelRow*>(h.panel->tile(QStringLiteral("wealth"))->header());
            widget = header;
            shown = [header] { return header->shownBackground(); };
            target = withAlpha(t.accent, 0.12);
            change = [&h] {
                h.state().setActiveCategory(QStringLiteral("wealth"));
                QTRY_COMPARE(h.panel->expandedKey(), std::optional<QString>(QStringLiteral("wealth")));
            };
        } else {
            h.panel->tile(QStringLiteral("inbox"))->header()->click();
            auto* topic = static_cast<PanelRow*>(h.panel->tile(QStringLiteral("inbox"))
                                                     ->body()
                                                     ->findChildren<QAbstractButton*>(QStringLiteral("topicRow"))
                                                     .first());
            widget = topic;
            shown = [topic] { return topic->shownBackground(); };
            target = t.secondSurface;
            change = [topic] {
                const QPointF inside(10, topic->height() / 2.0);
                QEnterEvent enter(inside, topic->mapTo(topic->window(), inside), topic->mapToGlobal(inside));
                QApplication::sendEvent(topic, &enter);
            };
        }
        QTRY_VERIFY(widget->isVisible());
        widget->repaint();
        const QColor before = shown();
        QCOMPARE(before.alpha(), 0);

        change();
        widget->repaint();                  // the new colour is where the next paint heads
        QCoreApplication::processEvents();  // the fade's clock starts on a later turn
        QTRY_VERIFY(driver.isRunning());
        QCOMPARE(shown(), before);  // nothing has moved yet: no jump
        driver.step(100);
        const QColor halfway = shown();
        QVERIFY2(strictlyBetween(before, target, halfway), qPrintable(halfway.name(QColor::HexArgb)));
        driver.step(100);
        QCoreApplication::processEvents();
        QCOMPARE(shown(), target);
    }

private:
    DevServer server;
};

LUMAQ_TEST(LeftPanelTest)
#include "tst_left_panel.moc"
