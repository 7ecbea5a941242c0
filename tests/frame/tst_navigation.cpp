/*
 * Drives one signed-in window against one dev server and checks where navigation leads. Requests
 * enter through the shell's goTo or the state's navigate; the outcome is read from the page stack,
 * the topmost in-window dialog and the screen fields of the state. The window is shared by the
 * tests, so init brings it back to the chat with an empty stack before each test and data row. The
 * chat search is tested at three levels: its matching function on a plain list, its dialog through
 * the task that reports the pick, and the shell opening the picked chat.
 */
#include "frame_fixture.h"
#include "test_registry.h"

#include "screens/activity/activity_screen.h"
#include "screens/computer/computer_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/network/network_screen.h"
#include "screens/frame/chat_search.h"
#include "screens/frame/navigation.h"
#include "screens/frame/pages.h"
#include "screens/integrations/integrations_screen.h"
#include "screens/work/work_screen.h"
#include "settings/settings_window.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/typed_text.h"
#include "widgets/composer/composer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// goTo opens every named place as its page, records the screen shown and gives it back when
// the page closes; the chat search finds chats by title.
class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the class, so the server and the signed-in window outlive each test, and chats
    // or screens one test leaves behind are there for the next.
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(w.open(server));
    }
    void init()
    {
        // The task is awaited so that going back to the chat has finished before the stack is
        // looked at. A page left open by the row before fails here, and Qt Test then does not run
        // the row at all, rather than letting it fail somewhere misleading.
        awaitTask(goTo(w.shell, w.state(), QStringLiteral("chat")));
        QVERIFY(w.stack()->pages().isEmpty());
        // Offscreen, nothing gives the window back its activation once a page's list has taken it
        // (a window manager would): each row starts from the active window a person has.
        w.app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.app.get()));
    }

    // Each row gives the two arguments of goTo, then the kind of page expected with the arguments
    // it should have been opened with, then the three values the state should record. For a screen
    // with tabs the expected tab travels as "initialTab" inside the arguments.
    void opensEachTargetAndRecordsTheScreen_data()
    {
        // clang-format off
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("id");  // null: none
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<QString>("section");
        // A default QString is null, which is not the same as "". The test turns null into an
        // absent optional, both for the id passed in and for the values expected from the state,
        // while "" stays a present but empty string.
        const QString none;
        auto tab = [](int n) { return QVariantMap{{QStringLiteral("initialTab"), n}}; };
        QTest::newRow("work default") << "work" << none << "work" << tab(0) << "work" << none << none;
        QTest::newRow("work tasks") << "work" << "tasks" << "work" << tab(0) << "work" << none << none;
        // The work tab names are matched without regard to case or surrounding spaces: " Goals "
        // opens tab 1 just as "goals" would.
        QTest::newRow("work goals padded") << "work" << " Goals " << "work" << tab(1) << "work" << none << none;
        QTest::newRow("work watches") << "work" << "watches" << "work" << tab(2) << "work" << none << none;
        QTest::newRow("work reminders") << "work" << "reminders" << "work" << tab(3) << "work" << none << none;
        QTest::newRow("work notifications") << "work" << "notifications" << "work" << tab(4) << "work" << none << none;
        // A number is taken as a tab index and held within 0 to 4: 7 ends at 4, and -3 in the next
        // row ends at 0.
        QTest::newRow("work 7 clamped") << "work" << "7" << "work" << tab(4) << "work" << none << none;
        QTest::newRow("work -3 clamped") << "work" << "-3" << "work" << tab(0) << "work" << none << none;
        // A word that names no tab falls back to tab 0 instead of refusing to open the page.
        QTest::newRow("work unknown tab") << "work" << "planned" << "work" << tab(0) << "work" << none << none;
        // The id has no say for the activity page: "whatever" still opens tab 0.
        QTest::newRow("activity") << "activity" << "whatever" << "activity" << tab(0) << "activity" << none << none;
        QTest::newRow("computer") << "computer" << none << "computer" << tab(0) << "computer" << none << none;
        QTest::newRow("computer files") << "computer" << "files" << "computer" << tab(1) << "computer" << none << none;
        QTest::newRow("computer other id") << "computer" << "tools" << "computer" << tab(0) << "computer" << none << none;
        QTest::newRow("network default") << "network" << none << "network" << tab(0) << "network" << none << none;
        QTest::newRow("network people") << "network" << "people" << "network" << tab(1) << "network" << none << none;
        QTest::newRow("network campaigns") << "network" << "campaigns" << "network" << tab(2) << "network" << none << none;
        QTest::newRow("network review") << "network" << "review" << "network" << tab(3) << "network" << none << none;
        QTest::newRow("network trips") << "network" << "trips" << "network" << tab(4) << "network" << none << none;
        // Here the id is compared exactly, unlike the work tabs: "people" opens tab 1, but
        // "People" is unknown and falls back to tab 0.
        QTest::newRow("network case matters") << "network" << "People" << "network" << tab(0) << "network" << none << none;
        // The defaults of the integrations page, shared by two rows. The test compares the tab and
        // the category with the open screen; the query is compared just when a placeholder page
        // stands in, since that one is checked against the whole map.
        const QVariantMap catalogue{{QStringLiteral("query"), QString()}, {QStringLiteral("tab"), QStringLiteral("all")},
                                    {QStringLiteral("category"), QString()}};
        QTest::newRow("integrations default") << "integrations" << none << "integrations" << catalogue << "integrations"
                                              << none << none;
        // A copy, so the row already added above keeps "all" while this one expects "connected".
        QVariantMap connected = catalogue;
        connected[QStringLiteral("tab")] = QStringLiteral("connected");
        QTest::newRow("integrations tab") << "integrations" << "connected" << "integrations" << connected
                                          << "integrations" << none << none;
        // The one target here that also records which dashboard is shown, so the dashboard column
        // is set and the section stays null.
        QTest::newRow("dashboard") << "dashboard" << "health" << "dashboard"
                                   << QVariantMap{{QStringLiteral("category"), QStringLiteral("health")}} << "dashboard"
                                   << "health" << none;
        QTest::newRow("settings default") << "settings" << none << "settings"
                                          << QVariantMap{{QStringLiteral("section"), QStringLiteral("general")}}
                                          << "settings" << none << "general";
        // An empty id reaches goTo as a present optional holding "", not as a missing one, and
        // must lead to the general section all the same.
        QTest::newRow("settings empty id") << "settings" << "" << "settings"
                                           << QVariantMap{{QStringLiteral("section"), QStringLiteral("general")}}
                                           << "settings" << none << "general";
        QTest::newRow("settings voice") << "settings" << "voice" << "settings"
                                        << QVariantMap{{QStringLiteral("section"), QStringLiteral("voice")}}
                                        << "settings" << none << "voice";
        // A target that is not known opens the work page, and the state records "work", not the
        // name asked for. The id "x" names no tab, so it is tab 0.
        QTest::newRow("unknown target") << "calendar" << "x" << "work" << tab(0) << "work" << none << none;
        // clang-format on
    }

    // Opens the row's target, finds the page by its expected kind or its actual type, compares
    // what it shows, then leaves it by its own button and checks that the chat is back.
    void opensEachTargetAndRecordsTheScreen()
    {
        QFETCH(QString, to);
        QFETCH(QString, id);
        QFETCH(QString, kind);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, screen);
        QFETCH(QString, dashboard);
        QFETCH(QString, section);
        auto& s = w.state();
        // The checks that follow read the dialog and the stack without waiting, so the page has to
        // be open by the time goTo returns.
        w.shell->goTo(to, id.isNull() ? std::nullopt : std::optional<QString>(id));

        // The settings come as the topmost in-window dialog; every other place as a page.
        const bool inDialog = kind == QLatin1String("settings");
        InWindowDialog* dialog = InWindowDialog::topmost(w.shell);
        Page* page = nullptr;
        if (inDialog) {
            // A missing dialog gives a null pointer here, so the QVERIFY below reports it instead
            // of the test crashing. The settings window is itself a Page, which lets the closing
            // steps at the end treat it like the others.
            auto* settings = dialog ? dialog->findChild<SettingsWindow*>() : nullptr;
            QVERIFY(settings);
            // Settings must leave the page stack alone: a page pushed as well as the dialog would
            // still be there after the dialog closed.
            QVERIFY(w.stack()->pages().isEmpty());
            QCOMPARE(settings->sectionId(), arguments.value(QStringLiteral("section")).toString());
            page = settings;
        } else if (kind == QLatin1String("work")) {
            // The work page is built: it opens on the tab asked for.
            auto* work = qobject_cast<WorkScreen*>(w.stack()->topPage());
            QVERIFY(work);
            // Being on top of the list of pages is not enough; the stack must also be showing that
            // page.
            QCOMPARE(w.stack()->currentWidget(), work);
            QCOMPARE(work->currentTab(), arguments.value(QStringLiteral("initialTab")).toInt());
            page = work;
        } else if (kind == QLatin1String("activity")) {
            // The activity page is built too: it opens on the tab asked for.
            auto* activity = qobject_cast<ActivityScreen*>(w.stack()->topPage());
            QVERIFY(activity);
            QCOMPARE(w.stack()->currentWidget(), activity);
            QCOMPARE(activity->currentTab(), arguments.value(QStringLiteral("initialTab")).toInt());
            page = activity;
        } else if (kind == QLatin1String("computer")) {
            // The workspace computer opens on the terminal, or on its files for "files".
            auto* computer = qobject_cast<ComputerScreen*>(w.stack()->topPage());
            QVERIFY(computer);
            QCOMPARE(w.stack()->currentWidget(), computer);
            QCOMPARE(computer->currentTab(), arguments.value(QStringLiteral("initialTab")).toInt());
            page = computer;
        } else if (kind == QLatin1String("network")) {
            // The network page opens on the tab its id names.
            auto* network = qobject_cast<NetworkScreen*>(w.stack()->topPage());
            QVERIFY(network);
            QCOMPARE(w.stack()->currentWidget(), network);
            QCOMPARE(network->currentTab(), arguments.value(QStringLiteral("initialTab")).toInt());
            page = network;
        } else if (auto* board = qobject_cast<DashboardScreen*>(w.stack()->topPage())) {
            // The dashboard page is built: it shows the category asked for.
            QCOMPARE(kind, QStringLiteral("dashboard"));
            QCOMPARE(w.stack()->currentWidget(), board);
            QCOMPARE(board->category(), arguments.value(QStringLiteral("category")).toString());
            page = board;
        } else if (auto* catalogue = qobject_cast<IntegrationsScreen*>(w.stack()->topPage())) {
            QCOMPARE(kind, QStringLiteral("integrations"));
            QCOMPARE(w.stack()->currentWidget(), catalogue);
            QCOMPARE(catalogue->tab(), arguments.value(QStringLiteral("tab")).toString());
            QCOMPARE(catalogue->category(), arguments.value(QStringLiteral("category")).toString());
            page = catalogue;
        } else {
            // Reached when the top page is none of the screens above. The placeholder keeps its
            // kind and its whole argument map, so both can be compared directly; an empty stack
            // gives null and fails the check.
            auto* placeholder = qobject_cast<PlaceholderPage*>(w.stack()->topPage());
            QVERIFY(placeholder);
            QCOMPARE(w.stack()->currentWidget(), placeholder);
            QCOMPARE(placeholder->kind(), kind);
            QCOMPARE(placeholder->arguments(), arguments);
            page = placeholder;
        }
        QCOMPARE(s.screen, screen);
        // The state holds optionals, so a null column is expected as nullopt. A page without a
        // dashboard must record none at all, not an empty name.
        QCOMPARE(s.screenDashboard, dashboard.isNull() ? std::nullopt : std::optional<QString>(dashboard));
        QCOMPARE(s.screenSettingsSection, section.isNull() ? std::nullopt : std::optional<QString>(section));

        // Its own back action closes it and gives the screen (and the keyboard) back to the
        // conversation: to the composer, which had it when the page was pushed.
        page->setFocus();
        // The two kinds of page name their closing button differently, and looking for the wrong
        // name would give a null pointer to click.
        page->findChild<QAbstractButton*>(inDialog ? QStringLiteral("settingsClose") : QStringLiteral("pageBack"))
            ->click();
        if (inDialog) {
            QVERIFY(!InWindowDialog::topmost(w.shell));
            // After the settings any focused widget inside the frame will do, while a page must
            // hand the keyboard to the composer's editor itself.
            QVERIFY(w.app->focusWidget() && w.shell->isAncestorOf(w.app->focusWidget()));
        } else {
            QCOMPARE(w.app->focusWidget(), w.shell->findChild<Composer*>()->editor());
        }
        QVERIFY(w.stack()->pages().isEmpty());
        QCOMPARE(w.stack()->currentWidget(), w.shell);
        // The stack is empty as soon as the button is clicked, but the recorded screen may need
        // turns of the event loop to follow, so it is polled. The two fields after it are read
        // once the screen has changed.
        QTRY_COMPARE(s.screen, QStringLiteral("chat"));
        QCOMPARE(s.screenDashboard, std::nullopt);
        QCOMPARE(s.screenSettingsSection, std::nullopt);
    }

    // Four requests that all mean the chat. A dashboard needs a name to be shown, so "dashboard"
    // with a missing or an empty id leads back to the chat, as does the plural "dashboards".
    void backToTheChatClosesPagesAndDialogs_data()
    {
        // clang-format off
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("id");
        QTest::newRow("chat") << "chat" << QString();
        QTest::newRow("dashboards") << "dashboards" << QString();
        QTest::newRow("dashboard without id") << "dashboard" << QString();
        QTest::newRow("dashboard with empty id") << "dashboard" << "";
        // clang-format on
    }
    void backToTheChatClosesPagesAndDialogs()
    {
        QFETCH(QString, to);
        QFETCH(QString, id);
        // A page and a dialog over it are opened first, so that the one goTo below has something
        // to close in both places.
        w.shell->goTo(QStringLiteral("work"), QStringLiteral("goals"));
        w.shell->showChatSearch();
        QVERIFY(InWindowDialog::topmost(w.shell));
        w.shell->goTo(to, id.isNull() ? std::nullopt : std::optional<QString>(id));
        QVERIFY(!InWindowDialog::topmost(w.shell));
        QVERIFY(w.stack()->pages().isEmpty());
        QCOMPARE(w.state().screen, QStringLiteral("chat"));
    }

    void aNewPageReplacesTheOldOneAndKeepsItsScreen()
    {
        auto& s = w.state();
        w.shell->goTo(QStringLiteral("work"));
        // A guarded pointer, because the work page is deleted some time after it closes. The check
        // below therefore accepts either state: already gone, or still there but closed.
        QPointer<Page> work = w.stack()->topPage();
        // A dialog over the frame closes before the next page is pushed.
        w.shell->showChatSearch();
        w.shell->goTo(QStringLiteral("dashboard"), QStringLiteral("money"));
        QVERIFY(!InWindowDialog::topmost(w.shell));
        QCOMPARE(w.stack()->pages().size(), 1);
        QVERIFY(!work || work->isClosed());
        // The work page closed after the dashboard recorded its screen: the dashboard's stays.
        QCOMPARE(s.screen, QStringLiteral("dashboard"));
        QCOMPARE(s.screenDashboard, QStringLiteral("money"));
        // Once the closed work page has been seen out, the dashboard's screen still stands.
        QTRY_VERIFY(!work);
        QCoreApplication::processEvents();
        QCOMPARE(s.screen, QStringLiteral("dashboard"));
        QCOMPARE(s.screenDashboard, QStringLiteral("money"));
    }

    // Navigation (the agent's, or a button's) never throws typed text away: a page and a dialog
    // that hold some stay, the dialog keeping the keyboard, and the person is told; a page that
    // holds none closes as before. The page asked for opens beneath the dialog, over the kept page.
    void navigationKeepsWhatHoldsTypedText_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("back to the chat") << "chat";
        QTest::newRow("another page") << "activity";
    }
    // Builds three layers: a work page without typed text, a bare page with a line typed on it,
    // and a dialog with a draft. It then navigates and checks that just the first one went.
    void navigationKeepsWhatHoldsTypedText()
    {
        QFETCH(QString, to);
        w.shell->goTo(QStringLiteral("work"));
        QPointer<Page> untouched = w.stack()->topPage();
        QVERIFY(untouched);
        // Guarded like the others, so that a page or dialog wrongly deleted shows up as a failed
        // check and not as a read of freed memory.
        QPointer<Page> typedOn = new Page;
        auto* note = new QLineEdit(typedOn);
        w.stack()->push(typedOn);
        // The key clicks below go into this field as typing; each field takes the focus first, and
        // the draft, focused last, is the one that must still have it after navigating.
        note->setFocus();
        QTest::keyClicks(note, QStringLiteral("half a thought"));
        auto* content = new QWidget;
        auto* draft = new QLineEdit(content);
        (new QVBoxLayout(content))->addWidget(draft);
        QPointer<InWindowDialog> dialog = InWindowDialog::open(w.shell, content);
        QVERIFY(dialog);
        draft->setFocus();
        QTest::keyClicks(draft, QStringLiteral("my draft"));

        // Goes through the state instead of calling the shell, the way a request from elsewhere in
        // the program arrives. Its effect may take some turns, hence the polling on the next
        // check.
        w.state().navigate(to);
        QTRY_VERIFY(!untouched || untouched->isClosed());
        QVERIFY(dialog && !dialog->isFinished());
        QCOMPARE(draft->text(), QStringLiteral("my draft"));
        QVERIFY(draft->hasFocus());
        QVERIFY(typedOn && !typedOn->isClosed());
        QCOMPARE(note->text(), QStringLiteral("half a thought"));
        QCOMPARE(w.host()->shownText(), TypedText::keptNotice());
        if (to == u"chat") {
            // With the chat as target no new page comes, so the kept page is alone on the stack
            // although the chat was asked for.
            QCOMPARE(w.stack()->pages(), QList<Page*>{typedOn.data()});
        } else {
            // The kept page and the new one: the stack lists them from the bottom up, so the typed
            // page is first and the activity page is on top.
            QCOMPARE(w.stack()->pages().size(), 2);
            QCOMPARE(w.stack()->pages().first(), typedOn.data());
            QVERIFY(qobject_cast<ActivityScreen*>(w.stack()->topPage()));
            QCOMPARE(w.state().screen, QStringLiteral("activity"));
        }
        // Cancel and Back still leave.
        dialog->reject();
        // Closes from the top until the stack is empty. It relies on back() taking the page off
        // the stack at once, even one that holds typed text; topPage() gives null at the end and
        // stops the loop.
        while (Page* top = w.stack()->topPage())
            top->back();
        QTRY_COMPARE(w.state().screen, QStringLiteral("chat"));
    }

    void settingsOpenOverAPageWithoutClosingIt()
    {
        auto& s = w.state();
        w.shell->goTo(QStringLiteral("dashboard"), QStringLiteral("health"));
        QPointer<Page> dashboard = w.stack()->topPage();
        w.shell->goTo(QStringLiteral("settings"), QStringLiteral("voice"));
        // The dashboard remains the single page, since the settings went into a dialog over it and
        // not onto the stack.
        QCOMPARE(w.stack()->pages().size(), 1);
        QVERIFY(dashboard && !dashboard->isClosed());
        QCOMPARE(s.screen, QStringLiteral("settings"));
        QCOMPARE(s.screenSettingsSection, QStringLiteral("voice"));
        // The settings are the topmost dialog, over an open one too.
        w.shell->showChatSearch();
        // Makes three dialogs in a row: settings, search, settings again. The steps below take
        // them off one by one from the top, asking for the topmost anew each time because it
        // changes with every close.
        w.shell->goTo(QStringLiteral("settings"), QStringLiteral("voice"));
        InWindowDialog* settings = InWindowDialog::topmost(w.shell);
        QVERIFY(settings && settings->findChild<SettingsWindow*>());
        settings->findChild<SettingsWindow*>()->back();
        // With the upper settings closed, the search must be on top; finding a settings window
        // here would mean that the second request had reused or raised the first.
        QVERIFY(InWindowDialog::topmost(w.shell) && !InWindowDialog::topmost(w.shell)->findChild<SettingsWindow*>());
        InWindowDialog::topmost(w.shell)->reject();  // the search
        // Closing the settings shows the dashboard again, and that is the screen recorded.
        InWindowDialog::topmost(w.shell)->findChild<SettingsWindow*>()->back();
        QVERIFY(!InWindowDialog::topmost(w.shell));
        QCOMPARE(w.stack()->topPage(), dashboard.data());
        // The recorded screen goes back to the page beneath the settings and not to the chat, with
        // the dashboard's name restored as well.
        QTRY_COMPARE(s.screen, QStringLiteral("dashboard"));
        QCOMPARE(s.screenDashboard, QStringLiteral("health"));
        dashboard->back();
        QTRY_COMPARE(s.screen, QStringLiteral("chat"));
    }

    // A request made on the state must reach the shell: nothing here calls goTo, yet the page is
    // open when navigate returns.
    void navigationRequestsOfTheStateOpenPages()
    {
        w.state().navigate(QStringLiteral("network"), QStringLiteral("trips"));
        auto* page = qobject_cast<NetworkScreen*>(w.stack()->topPage());
        QVERIFY(page);
        // The enum value is cast because QCOMPARE wants the same type on both sides and currentTab
        // is compared as an int.
        QCOMPARE(page->currentTab(), int(NetworkScreen::Trips));
        QCOMPARE(w.state().screen, QStringLiteral("network"));
    }

    // In the expected lists "" stands for the chat without a title. The results keep the order of
    // the chats given.
    void chatSearchMatches_data()
    {
        // clang-format off
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty query: all, first 12") << "" << QStringList{"Trip to Rome", "", "rome budget", "Untitled plan"};
        QTest::newRow("any case") << "ROME" << QStringList{"Trip to Rome", "rome budget"};
        // A chat without a title is found by the word it is shown under, next to a chat whose real
        // title contains that word.
        QTest::newRow("untitled finds chats without title")
            << "untitled" << QStringList{"", "Untitled plan"};
        QTest::newRow("not trimmed") << " budget" << QStringList{"rome budget"};
        QTest::newRow("none") << "zzz" << QStringList{};
        // clang-format on
    }
    void chatSearchMatches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        std::vector<Thread> threads;
        // Four chats with the ids t0 to t3, numbered by the size of the list before each is added.
        // The empty title becomes a missing one, as a chat that was never named has.
        for (const QString& title : {QStringLiteral("Trip to Rome"), QString(), QStringLiteral("rome budget"),
                                     QStringLiteral("Untitled plan")})
            threads.push_back({QStringLiteral("t") + QString::number(threads.size()),
                               title.isEmpty() ? std::nullopt : std::optional<QString>(title),
                               {}});
        QStringList got;
        // The leading :: is needed: inside the class the plain name means this test method, which
        // hides the free function being tested.
        for (const Thread* t : ::chatSearchMatches(threads, query))
            got << t->title.value_or(QString());
        QCOMPARE(got, found);
    }

    // Runs the dialog three times over the same 31 chats, 30 titled and one without a title, and
    // ends it each time in another way: Escape, Enter and a click.
    void chatSearchDialogListsTwelveAndPicks()
    {
        std::vector<Thread> threads;
        for (int i = 0; i < 30; ++i)
            threads.push_back({QStringLiteral("t%1").arg(i), QStringLiteral("Chat %1").arg(i), {}});
        threads.push_back({QStringLiteral("untitled"), std::nullopt, {}});

        // Reads the titles of the rows now shown. It looks the dialog up anew on each call and
        // uses it unchecked, so it may be called only while a dialog is open.
        auto rows = [&] {
            QStringList texts;
            for (auto* b :
                 InWindowDialog::topmost(w.shell)->findChildren<ClickableRow*>(QStringLiteral("chatSearchRow")))
                texts << b->title();
            return texts;
        };
        // Dismissed: nothing picked.
        {
            // The call itself opens the dialog; the task is kept and awaited later, once the keys
            // that finish it have been sent. Awaiting it here would wait for an answer nobody
            // gives.
            auto task = pickChat(w.shell, threads);
            auto* dialog = InWindowDialog::topmost(w.shell);
            QVERIFY(dialog);
            QCOMPARE(rows().size(), 12);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("chatSearchField"));
            QCOMPARE(field->placeholderText(), QStringLiteral("Search chats"));
            QCOMPARE(w.app->focusWidget(), field);
            QTest::keyClick(dialog, Qt::Key_Escape);
            QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        }
        // Typing narrows the list; no match shows "No chats match" and Enter keeps it open.
        {
            auto task = pickChat(w.shell, threads);
            auto* dialog = InWindowDialog::topmost(w.shell);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("chatSearchField"));
            QTest::keyClicks(field, QStringLiteral("chat 2"));
            // Eleven titles contain "chat 2": number 2 and 20 to 29. "Chat 12" does not, as its 2
            // follows a 1. Eleven is under the limit of twelve, so none is cut off.
            QCOMPARE(rows(), (QStringList{"Chat 2", "Chat 20", "Chat 21", "Chat 22", "Chat 23", "Chat 24", "Chat 25",
                                          "Chat 26", "Chat 27", "Chat 28", "Chat 29"}));
            // Typed after what is already in the field, making it "chat 2x", which no title
            // contains.
            QTest::keyClicks(field, QStringLiteral("x"));
            QVERIFY(rows().isEmpty());
            auto* empty = dialog->findChild<QLabel*>(QStringLiteral("chatSearchEmpty"));
            QVERIFY(empty->isVisibleTo(dialog));
            QCOMPARE(empty->text(), QStringLiteral("No chats match"));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(InWindowDialog::topmost(w.shell), dialog);
            // Replaces the whole text, and the list must follow a text set this way as it follows
            // typing. The one row left shows "Untitled", although the chat itself has no title.
            field->setText(QStringLiteral("UNTITLED"));
            QCOMPARE(rows(), QStringList{"Untitled"});
            QTest::keyClick(field, Qt::Key_Return);
            const auto picked = awaitTask(std::move(task));
            QVERIFY(picked);
            QCOMPARE(picked->id, QStringLiteral("untitled"));
        }
        // A click on a row picks that chat.
        {
            auto task = pickChat(w.shell, threads);
            // The signal is emitted directly. With an empty query the rows are in the order of the
            // chats, so index 3 is the chat t3.
            emit InWindowDialog::topmost(w.shell)
                ->findChildren<ClickableRow*>(QStringLiteral("chatSearchRow"))
                .at(3)
                ->clicked();
            const auto picked = awaitTask(std::move(task));
            QVERIFY(picked);
            QCOMPARE(picked->id, QStringLiteral("t3"));
        }
    }

    void chatSearchOpensThePickedChat()
    {
        // Asks the server for 30 chats. The count compared after loading is the whole list, so the
        // test expects that the account had no chats before.
        QCOMPARE(server.request("POST", QStringLiteral("/__dev/threads"), boost::json::object{{"count", 30}}).status,
                 200);
        awaitTask(w.state().loadThreads());
        QCOMPARE(int(w.state().threads.size()), 30);
        w.shell->showChatSearch();
        auto* dialog = InWindowDialog::topmost(w.shell);
        QVERIFY(dialog);
        const auto rows = dialog->findChildren<ClickableRow*>(QStringLiteral("chatSearchRow"));
        QCOMPARE(rows.size(), 12);
        // A copy and not a reference, because opening the chat may change the list while the last
        // check is still waiting to compare the id.
        const Thread wanted = w.state().threads.at(3);
        QCOMPARE(rows.at(3)->title(), wanted.title.value_or(QStringLiteral("Untitled")));
        QTest::mouseClick(rows.at(3), Qt::LeftButton);
        QVERIFY(!InWindowDialog::topmost(w.shell));
        // The dialog is gone straight after the click, but opening the chat goes on after it, so
        // the current chat is polled.
        QTRY_VERIFY(w.state().currentThread && w.state().currentThread->id == wanted.id);
    }

private:
    // Declared before the window, so it is destroyed after it: members go in reverse order, and
    // the window has its server until the end.
    DevServer server;
    SignedInWindow w;
};

LUMAQ_TEST(NavigationTest)
#include "tst_navigation.moc"
