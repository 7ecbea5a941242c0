#include "app_look.h"
#include "panel_harness.h"
#include "test_registry.h"

#include "api/clock.h"
#include "widgets/brand/date_labels.h"
#include "widgets/common/floating_message.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// Adds threads on the back end and gives their ids, newest first.
QStringList seedThreads(DevServer& server, int count, int hoursApart, int hoursAgo = 0)
{
    const auto reply =
        server.request("POST", QStringLiteral("/__dev/threads"),
                       boost::json::object{{"count", count}, {"hours_apart", hoursApart}, {"hours_ago", hoursAgo}});
    QStringList ids;
    for (const auto& id : reply.body.as_object().at("ids").as_array())
        ids << QString::fromStdString(std::string(id.as_string()));
    return ids;
}

QLabel* dialogTextLabel(ActionDialog* dialog)
{
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->objectName() != QLatin1String("dialogTitle") && label->wordWrap())
            return label;
    return nullptr;
}

}  // namespace

// The recent chats: grouped by date, opened, and every action of a row's menu.
class RecentChatsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void hundredChatsGroupedByDate()
    {
        seedThreads(server, 100, 14);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        RecentChats* chats = h.panel->recentChats();
        QCOMPARE(h.state().threads.size(), size_t(100));
        QVERIFY(!h.panel->noThreads()->isVisibleTo(h.panel));

        const QDateTime now = Clock::now();
        std::map<QString, int> expected;
        for (const auto& t : h.state().threads)
            ++expected[threadSectionLabel(t.updatedAt, now)];
        const QStringList headings = chats->headings();
        QCOMPARE(headings.first(), QStringLiteral("Today"));
        QCOMPARE(size_t(headings.size()), expected.size());
        // Only today's chats have rows; every other day shows its count, closed.
        QCOMPARE(chats->rows().size(), expected[QStringLiteral("Today")]);
        for (const QString& heading : headings)
            QCOMPARE(chats->countFor(heading), expected[heading]);

        // Opening a day shows its chats under it, newest first; tapping again closes it.
        const QString day = headings[2];
        qobject_cast<QAbstractButton*>(chats->heading(day))->click();
        QVERIFY(chats->isOpen(day));
        QCOMPARE(chats->rows().size(), expected[QStringLiteral("Today")] + expected[day]);
        QDateTime previous = QDateTime::currentDateTime().addYears(1);
        for (ThreadRow* row : chats->rows()) {
            QVERIFY(row->thread().updatedAt <= previous);
            previous = row->thread().updatedAt;
        }
        qobject_cast<QAbstractButton*>(chats->heading(day))->click();
        QCOMPARE(chats->rows().size(), expected[QStringLiteral("Today")]);
        // "Today" does not fold.
        qobject_cast<QAbstractButton*>(chats->heading(QStringLiteral("Today")))->click();
        QCOMPARE(chats->rows().size(), expected[QStringLiteral("Today")]);
    }

    void threeChatsOfOneEarlierDay()
    {
        const QStringList ids = seedThreads(server, 3, 0, 50);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        RecentChats* chats = h.panel->recentChats();
        QCOMPARE(chats->headings().size(), 1);
        const QString day = chats->headings().first();
        QVERIFY(day != QLatin1String("Today"));
        QCOMPARE(chats->countFor(day), 3);
        QVERIFY(chats->rows().isEmpty());
        qobject_cast<QAbstractButton*>(chats->heading(day))->click();
        QCOMPARE(chats->rows().size(), 3);
    }

    void emptyListKeepsTheHeading()
    {
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        QVERIFY(h.panel->noThreads()->isVisibleTo(h.panel));
        QCOMPARE(h.panel->noThreads()->text(), QStringLiteral("No conversations yet."));
        QVERIFY(h.panel->refreshButton()->isVisibleTo(h.panel));
        // Refresh reloads the list.
        seedThreads(server, 2, 0);  // both "Today", also just after midnight
        h.panel->refreshButton()->click();
        QTRY_COMPARE(h.panel->recentChats()->rows().size(), 2);
        QVERIFY(!h.panel->noThreads()->isVisibleTo(h.panel));
    }

    void rowOpensItsChat()
    {
        const QStringList ids = seedThreads(server, 2, 0);  // both "Today", also just after midnight
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        ThreadRow* row = h.panel->recentChats()->row(ids[1]);
        QVERIFY(row);
        QVERIFY(!row->selected());
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        QTRY_VERIFY(h.state().currentThread && h.state().currentThread->id == ids[1]);
        QCOMPARE(h.navigations, 1);
        QTRY_VERIFY(h.panel->recentChats()->row(ids[1])->selected());
        QVERIFY(!h.panel->recentChats()->row(ids[0])->selected());
    }

    void downloadSavesTheExport()
    {
        const QStringList ids = seedThreads(server, 1, 0);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        QTemporaryDir dir;
        h.fixture.fileDialogs->answer = dir.filePath(QStringLiteral("chat.md"));
        ThreadRow* row = h.panel->recentChats()->row(ids[0]);
        row->moreButton()->click();
        QVERIFY(triggerMenu(row->menu(), QStringLiteral("Download chat (.md, debug)")));
        const QString path = QStringLiteral("/api/threads/") + ids[0] + QStringLiteral("/export.md");
        QTRY_COMPARE(countRequests(server, "GET", path.toUtf8().constData()), 1);
        QTRY_COMPARE(h.fixture.fileDialogs->asked, 1);
    }

    void streamingLeavesTheListAlone()
    {
        seedThreads(server, 20, 3);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        QCoreApplication::processEvents();
        // The sign-in's later loads (ideas, waiting tasks, the announcement) may still land and
        // redraw the panel for their own topics: those are told apart, only the stream's count.
        // (Shared: the state may still speak while the harness is taken down after the test.)
        const auto others = std::make_shared<int>(0);
        const auto countOther = [others] { ++*others; };
        AppState& state = h.state();
        for (auto topic : {&AppState::connectorsChanged, &AppState::categoryChanged, &AppState::dashboardsChanged,
                           &AppState::workChanged, &AppState::threadsChanged, &AppState::meChanged,
                           &AppState::sessionChanged})
            connect(&state, topic, h.panel, countOther);
        const int updates = h.panel->updates();
        for (int i = 0; i < 200; ++i)
            emit state.messagesChanged();
        QCOMPARE(h.panel->updates(), updates);
        QCoreApplication::processEvents();
        // An account change redraws the account and the chats: at most two for each.
        QVERIFY2(h.panel->updates() - updates <= 2 * *others,
                 qPrintable(QStringLiteral("%1 redraws for %2 other changes").arg(h.panel->updates() - updates).arg(*others)));
    }

    void renameFromTheMenu()
    {
        // The tenth chat has no title.
        const QStringList ids = seedThreads(server, 10, 0);
        const QString untitled = ids.last();
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        ThreadRow* row = h.panel->recentChats()->row(untitled);
        QCOMPARE(row->titleText(), QStringLiteral("Untitled"));
        row->moreButton()->click();
        QCOMPARE(menuTexts(row->menu()),
                 (QStringList{"Rename", "Share\u2026", "Download chat (.md, debug)", "Delete"}));
        QVERIFY(triggerMenu(row->menu(), QStringLiteral("Rename")));
        QTRY_VERIFY(h.dialog());
        auto* field = h.dialog()->findChild<QLineEdit*>(QStringLiteral("renameField"));
        QCOMPARE(field->text(), QString());  // no title: starts empty
        QCOMPARE(field->maxLength(), 120);
        // Blanks only: nothing is sent.
        QTest::keyClicks(field, QStringLiteral("   "));
        h.dialog()->action(QStringLiteral("save"))->click();
        QTRY_VERIFY(!h.dialog());
        QCoreApplication::processEvents();
        const QString path = QStringLiteral("/api/threads/") + untitled;
        QCOMPARE(countRequests(server, "PATCH", path.toUtf8().constData()), 0);

        // A name, confirmed with Enter, is trimmed and shown.
        h.panel->recentChats()->renameDialog(h.panel->recentChats()->row(untitled)->thread());
        QTRY_VERIFY(h.dialog());
        field = h.dialog()->findChild<QLineEdit*>(QStringLiteral("renameField"));
        QTest::keyClicks(field, QStringLiteral("  Trip <i>plans</i> "));
        QCOMPARE(h.dialog()->findChild<QLabel*>(QStringLiteral("renameCounter"))->text(), QStringLiteral("20/120"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(countRequests(server, "PATCH", path.toUtf8().constData()), 1);
        QTRY_COMPARE(h.panel->recentChats()->row(untitled)->titleText(), QStringLiteral("Trip <i>plans</i>"));
    }

    void menuKeysOpenTheRowsMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    // A chat row that has the keyboard opens its "Chat options" menu with the keyboard's menu
    // keys, under the application's style as the client runs it.
    void menuKeysOpenTheRowsMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TestLook::Restore look;
        ThemeManager theme;
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        const QStringList ids = seedThreads(server, 2, 0);
        PanelHarness h(server);
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        awaitTask(h.state().loadThreads());
        ThreadRow* row = h.panel->recentChats()->row(ids[1]);
        QVERIFY(row);
        row->setFocus(Qt::TabFocusReason);
        QVERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(row->menu() && row->menu()->isVisible());
        QCOMPARE(menuTexts(row->menu()).value(0), QStringLiteral("Rename"));
        row->menu()->close();
    }

    void deleteIsWrittenInTheDangerColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // In the chat's menu "Delete" is written in the danger colour, its label as well as its icon;
    // the other entries are written in the text colours.
    void deleteIsWrittenInTheDangerColour()
    {
        QFETCH(bool, dark);
        TestLook::Restore look;
        ThemeManager theme;
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        theme.select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), false);
        const QStringList ids = seedThreads(server, 1, 0);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        ThreadRow* row = h.panel->recentChats()->row(ids[0]);
        row->moreButton()->click();
        QMenu* menu = row->menu();
        QTRY_VERIFY(menu->isVisible());
        const QImage drawn = menu->grab().toImage();
        const int dangerHue = tokens().danger.hsvHue();
        for (QAction* entry : menu->actions()) {
            // The label, right of the icon's column.
            const QRect label = menu->actionGeometry(entry).adjusted(30, 0, 0, 0);
            int inDanger = 0;
            for (int y = label.top(); y <= label.bottom(); ++y)
                for (int x = label.left(); x <= label.right(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    const int hueApart = std::abs(c.hsvHue() - dangerHue);
                    inDanger += c.hsvSaturationF() > 0.4 && std::min(hueApart, 360 - hueApart) < 20 ? 1 : 0;
                }
            if (entry->text() == QLatin1String("Delete"))
                QVERIFY2(inDanger > 10, qPrintable(QStringLiteral("%1 pixels in the danger colour").arg(inDanger)));
            else
                QVERIFY2(inDanger == 0, qPrintable(entry->text()));
        }
        menu->close();
    }

    void deleteAsksFirst()
    {
        const QStringList ids = seedThreads(server, 10, 0);
        const QString untitled = ids.last();
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        const QString path = QStringLiteral("/api/threads/") + untitled;
        h.panel->recentChats()->act(h.panel->recentChats()->row(untitled)->thread(), QStringLiteral("delete"));
        QTRY_VERIFY(h.dialog());
        QCOMPARE(dialogTextLabel(h.dialog())->text(),
                 QStringLiteral("Delete \"Untitled\"? It leaves your list; the agent's memory notes are kept."));
        h.dialog()->action(QStringLiteral("cancel"))->click();
        QTRY_VERIFY(!h.dialog());
        QCoreApplication::processEvents();
        QCOMPARE(countRequests(server, "DELETE", path.toUtf8().constData()), 0);
        QVERIFY(h.panel->recentChats()->row(untitled));

        h.panel->recentChats()->act(h.panel->recentChats()->row(untitled)->thread(), QStringLiteral("delete"));
        QTRY_VERIFY(h.dialog());
        h.dialog()->action(QStringLiteral("delete"))->click();
        QTRY_COMPARE(countRequests(server, "DELETE", path.toUtf8().constData()), 1);
        QTRY_VERIFY(!h.panel->recentChats()->row(untitled));
        QCOMPARE(h.panel->recentChats()->rows().size(), 9);
    }

    void shareShowsTheLinkAndCopiesIt()
    {
        const QStringList ids = seedThreads(server, 1, 0);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        h.panel->recentChats()->act(h.panel->recentChats()->row(ids[0])->thread(), QStringLiteral("share"));
        QTRY_VERIFY(h.dialog());
        auto* linkField = h.dialog()->findChild<QLineEdit*>(QStringLiteral("shareLink"));
        QTRY_VERIFY(!linkField->text().isEmpty());
        const QString link = linkField->text();
        QVERIFY(link.startsWith(server.baseUrl() + QStringLiteral("/s/")));
        // The icon copies and keeps the dialog open; "Copy link" copies and closes it.
        QGuiApplication::clipboard()->clear();
        h.dialog()->findChild<QToolButton*>(QStringLiteral("copyLinkIcon"))->click();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), link);
        QVERIFY(h.dialog());
        QTRY_COMPARE(FloatingMessageHost::of(h.panel)->shownText(), QStringLiteral("Link copied"));
        QGuiApplication::clipboard()->clear();
        h.dialog()->action(QStringLiteral("copy"))->click();
        QTRY_VERIFY(!h.dialog());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), link);
    }

    void shareMakesTheLinkBeforeItsDialog_data()
    {
        QTest::addColumn<bool>("linkComes");
        QTest::newRow("link") << true;
        QTest::newRow("no link") << false;
    }
    // The link comes first: nothing shows while it is made, no link shows only the toast, and the
    // dialog opens with the link in it. A second press meanwhile asks for no second link; once
    // the first has come, sharing asks again.
    void shareMakesTheLinkBeforeItsDialog()
    {
        QFETCH(bool, linkComes);
        const QStringList ids = seedThreads(server, 1, 0);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        const QString path = QStringLiteral("/api/threads/") + ids[0] + QStringLiteral("/share");
        if (!linkComes)
            server.failNext(QStringLiteral("POST"), path, 500);
        // Held back, so that a second link, were one asked for, would come before this one.
        server.delayNext(QStringLiteral("POST"), path, 150);
        const Thread thread = h.panel->recentChats()->row(ids[0])->thread();
        h.panel->recentChats()->act(thread, QStringLiteral("share"));
        h.panel->recentChats()->act(thread, QStringLiteral("share"));
        QVERIFY(!h.dialog());
        if (linkComes) {
            QTRY_VERIFY(h.dialog());
            auto* link = h.dialog()->findChild<QLineEdit*>(QStringLiteral("shareLink"));
            QVERIFY(link->text().startsWith(server.baseUrl() + QStringLiteral("/s/")));
            // The keyboard is in the link's field, which shows the address's start (its host).
            QVERIFY(link->hasFocus());
            QCOMPARE(link->cursorPosition(), 0);
            QVERIFY(h.dialog()->action(QStringLiteral("copy"))->isEnabled());
            h.dialog()->action(QStringLiteral("done"))->click();
            QTRY_VERIFY(!h.dialog());
        } else {
            QTRY_COMPARE(FloatingMessageHost::of(h.panel)->shownText(), QStringLiteral("Could not create the link"));
            QVERIFY(!h.dialog());
        }
        QCOMPARE(countRequests(server, "POST", path.toUtf8().constData()), 1);
        h.panel->recentChats()->act(thread, QStringLiteral("share"));
        QTRY_COMPARE(countRequests(server, "POST", path.toUtf8().constData()), 2);
        QTRY_VERIFY(h.dialog());
    }

    // Each chat's press makes its own link and dialog: a link still being made for one chat
    // holds back no other chat's.
    void sharingTwoChatsMakesTwoLinks()
    {
        const QStringList ids = seedThreads(server, 2, 1);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        const QString first = QStringLiteral("/api/threads/") + ids[0] + QStringLiteral("/share");
        const QString second = QStringLiteral("/api/threads/") + ids[1] + QStringLiteral("/share");
        server.delayNext(QStringLiteral("POST"), first, 150);
        // The chats as the state holds them: an hour apart, one of them may lie in yesterday's
        // closed section (the test running just after midnight), which has no rows.
        const auto threadOf = [&h](const QString& id) {
            const auto& threads = h.state().threads;
            const auto it = std::find_if(threads.begin(), threads.end(), [&](const Thread& t) { return t.id == id; });
            return *it;
        };
        QCOMPARE(h.state().threads.size(), size_t(2));
        h.panel->recentChats()->act(threadOf(ids[0]), QStringLiteral("share"));
        h.panel->recentChats()->act(threadOf(ids[1]), QStringLiteral("share"));
        QTRY_COMPARE(h.window.findChildren<ActionDialog*>(QStringLiteral("shareDialog")).size(), 2);
        QCOMPARE(countRequests(server, "POST", first.toUtf8().constData()), 1);
        QCOMPARE(countRequests(server, "POST", second.toUtf8().constData()), 1);
    }

    void shareFromAPanelThatWentAwayShowsNothing_data()
    {
        QTest::addColumn<bool>("deleted");  // else only hidden, as a closed drawer is until deleted
        QTest::newRow("deleted") << true;
        QTest::newRow("hidden") << false;
    }
    void shareFromAPanelThatWentAwayShowsNothing()
    {
        // The panel goes away (the drawer closed) while the link is made: nothing shows.
        QFETCH(bool, deleted);
        const QStringList ids = seedThreads(server, 1, 0);
        PanelHarness h(server);
        awaitTask(h.state().loadThreads());
        const QString path = QStringLiteral("/api/threads/") + ids[0] + QStringLiteral("/share");
        server.delayNext(QStringLiteral("POST"), path, 150);
        int shareReplies = 0;
        QObject context;
        QObject::connect(&h.state().api().network(), &QNetworkAccessManager::finished, &context,
                         [&](QNetworkReply* reply) { shareReplies += reply->url().path() == path ? 1 : 0; });
        h.panel->recentChats()->act(h.panel->recentChats()->row(ids[0])->thread(), QStringLiteral("share"));
        if (deleted) {
            delete h.panel;
            h.panel = nullptr;
        } else {
            h.panel->hide();
        }
        QTRY_COMPARE(shareReplies, 1);  // the link came
        QCoreApplication::processEvents();
        QVERIFY(!InWindowDialog::topmost(&h.window));
    }

private:
    DevServer server;
};

LUMAQ_TEST(RecentChatsTest)
#include "tst_recent_chats.moc"
