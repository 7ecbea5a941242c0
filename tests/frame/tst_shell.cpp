/*
 * Checks the frame around the chat in a real signed-in window: the side panel, rail and drawer at
 * each width, the banner line, the queue of floating messages, and two dialogs the frame raises
 * itself, the location question and the share link. The tests mostly emit the state's signals or
 * make the dev server answer in a certain way, then read the result from the widgets. Window and
 * server are shared, so init empties the message queue and restores the width, panel and banner;
 * tests that need an untouched frame open a window of their own.
 */
#include "frame_fixture.h"
#include "scene_check.h"
#include "screenshots.h"
#include "shot_settle.h"
#include "slow_build.h"
#include "test_registry.h"

#include "services/speech_fakes.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/composer/composer.h"
#include "widgets/panel/left_panel.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/topbar/rail.h"
#include "widgets/topbar/top_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Finds the first visible button whose text or accessible name matches; the second serves buttons
// that show a sign instead of a word. It gives null when there is none, so the tests also use it
// to ask whether a button is offered.
QPushButton* hostButton(FloatingMessageHost* host, const QString& textOrName)
{
    for (auto* b : host->findChildren<QPushButton*>())
        if (b->isVisibleTo(host) && (b->text() == textOrName || b->accessibleName() == textOrName))
            return b;
    return nullptr;
}

// Builds a reminder notification. A null dataJson leaves the data as it was by default, which is
// not the same as an empty object; text that is not a JSON object makes Boost.JSON throw.
AppNotification alarmNotification(const QString& title, std::optional<QString> body, const char* dataJson)
{
    AppNotification n;
    n.kind = QStringLiteral("reminder");
    n.title = title;
    n.body = std::move(body);
    if (dataJson)
        n.data = boost::json::parse(dataJson).as_object();
    return n;
}
}  // namespace

// The frame: its layout at each width, the banner line, and the floating messages it makes of
// the state's notices, toasts and alarms.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(w.open(server));
    }
    void init()
    {
        // Dismissing a message brings up the next one waiting, so the loop runs until the queue is
        // empty too. Without it a reminder left by a failed test would hold back the messages of
        // the tests after it.
        while (w.host()->shown())
            w.host()->dismissShown();
        w.shell->setCollapsed(false);
        w.state().clearBanner();
        // Wide enough for the side panel, which several tests expect to find at once.
        w.app->resize(1100, 760);
    }

    // The composer is focused when the frame first shows: the person types at once, and the
    // frame's key bindings act from there. (First: the tests after it move the keyboard.)
    void theComposerHasTheKeyboardWhenTheFrameShows()
    {
        auto* composer = w.shell->findChild<Composer*>();
        QVERIFY(composer);
        QCOMPARE(w.app->focusWidget(), composer->editor());
    }

    // The border is at 960 itself: 960 still has the side panel, 959 has the menu button and the
    // drawer.
    void layoutFollowsTheWidth_data()
    {
        // clang-format off
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("960 is wide") << 960 << true;
        QTest::newRow("959 is narrow") << 959 << false;
        QTest::newRow("small") << 700 << false;
        // clang-format on
    }
    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        w.app->resize(width, 700);
        // A resize may reach the shell after some turns of the event loop, so its width is awaited
        // before the layout is judged.
        QTRY_COMPARE(w.shell->width(), width);
        QCOMPARE(w.shell->isWide(), wide);
        auto* bar = qobject_cast<TopBar*>(w.shell->topBar());
        QVERIFY(bar);
        auto* menu = bar->menuButton();
        QVERIFY(menu);
        QCOMPARE(menu->isVisibleTo(w.shell), !wide);
        QVERIFY(w.shell->findChild<QWidget*>(QStringLiteral("topBarSlot")));
        QVERIFY(w.shell->findChild<QWidget*>(QStringLiteral("chatSlot")));
        if (wide) {
            QVERIFY(w.shell->sidePanel());
            QCOMPARE(w.shell->sidePanel()->objectName(), QStringLiteral("leftPanelSlot"));
            QCOMPARE(w.shell->sidePanel()->width(), 300);
            // In a wide window the panel is already there, so asking for the drawer must do
            // nothing.
            w.shell->openDrawer();
            QVERIFY(!w.shell->drawerOpen());
            return;
        }
        QVERIFY(!w.shell->sidePanel());
        menu->click();
        QVERIFY(w.shell->drawerOpen());
        QWidget* panel = w.shell->drawerPanel();
        QCOMPARE(panel->objectName(), QStringLiteral("leftPanelSlot"));
        QCOMPARE(panel->width(), 320);
        // The drawer covers the full height of the frame, the space beside the top bar included.
        QCOMPARE(panel->height(), w.shell->height());
        // The drawer's panel has no "Close sidebar"; Escape closes the drawer.
        auto* leftPanel = qobject_cast<LeftPanel*>(panel);
        QVERIFY(leftPanel);
        QVERIFY(!leftPanel->collapseButton() || !leftPanel->collapseButton()->isVisibleTo(panel));
        // Opening the drawer must move the keyboard into it, either to the drawer itself or to
        // something in its panel. The Escape below is sent to whatever has the focus, so it closes
        // the drawer only if this holds.
        QVERIFY(w.shell->findChild<QWidget*>(QStringLiteral("frameDrawer"))->hasFocus() ||
                panel->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w.shell->drawerOpen());
        // Picking something in the panel closes it too; widening the window as well.
        menu->click();
        w.shell->panelNavigated();
        QVERIFY(!w.shell->drawerOpen());
        menu->click();
        // The drawer belongs to the narrow layout; once the window is wide the panel has its own
        // place, and a drawer left open would show it twice.
        w.app->resize(1200, 700);
        QTRY_VERIFY(w.shell->isWide());
        QVERIFY(!w.shell->drawerOpen());
    }

    // The choice to collapse the panel outlives a layout that has no panel: at 800 px there is
    // neither panel nor rail, and back at 1100 px the rail returns, not the full panel.
    void collapsedStaysAcrossANarrowWindow()
    {
        // The cast pointer is for this moment only. Collapsing puts another widget in the panel's
        // place, so the side panel is asked for again after each change.
        auto* panel = qobject_cast<LeftPanel*>(w.shell->sidePanel());
        QVERIFY(panel && panel->collapseButton() && panel->collapseButton()->isVisibleTo(panel));
        panel->collapseButton()->click();
        QVERIFY(w.shell->collapsed());
        QCOMPARE(w.shell->sidePanel()->objectName(), QStringLiteral("railSlot"));
        QCOMPARE(w.shell->sidePanel()->width(), 56);
        w.app->resize(800, 700);
        QTRY_VERIFY(!w.shell->isWide());
        QVERIFY(!w.shell->sidePanel());
        w.app->resize(1100, 700);
        QTRY_VERIFY(w.shell->isWide());
        QCOMPARE(w.shell->sidePanel()->objectName(), QStringLiteral("railSlot"));
        auto* rail = qobject_cast<Rail*>(w.shell->sidePanel());
        QVERIFY(rail);
        // The rail's own button is the way back to the full panel.
        rail->openSidebarButton()->click();
        QCOMPARE(w.shell->sidePanel()->objectName(), QStringLiteral("leftPanelSlot"));
    }

    void bannerLineShowsTheStateTextAndDismisses()
    {
        auto* line = w.shell->findChild<QWidget*>(QStringLiteral("bannerLine"));
        QVERIFY(!line->isVisible());
        // Makes the next request for the chats fail with a message that contains markup, so that
        // one failure tests both the banner and how it treats text from the server.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 500,
                        QStringLiteral(R"({"detail":"<b>Threads are down</b>"})"));
        awaitTask(w.state().loadThreads());
        QVERIFY(w.state().banner);
        QTRY_VERIFY(line->isVisible());
        auto* text = line->findChild<QLabel*>(QStringLiteral("bannerText"));
        // As plain text the tags are shown as they are. With automatic detection QLabel could take
        // the server's text for rich text and draw it in bold, and the check for the literal <b>
        // guards the same rule.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), *w.state().banner);
        QVERIFY(text->text().contains(QStringLiteral("<b>Threads are down</b>")));
        line->findChild<QPushButton*>(QStringLiteral("bannerDismiss"))->click();
        // Dismissing clears the text in the state, not just the line, so the banner does not come
        // back at the next update.
        QCOMPARE(w.state().banner, std::nullopt);
        QVERIFY(!line->isVisible());
    }

    // Four messages from four sources are sent without a pause between them. The first shows at
    // once, the rest wait in the order sent, and each keeps its own width and time while it waits.
    void messagesQueueInOrderWithTheirWidthsAndTimes()
    {
        const auto& t = Timings::current();
        auto* host = w.host();
        emit w.state().notice(QStringLiteral("Gmail connected"));
        emit w.state().toastRequested(QStringLiteral("Saved"));
        emit w.state().alarm(alarmNotification(QStringLiteral("Tea"), std::nullopt, nullptr));
        w.shell->snack(QStringLiteral("Thinking on (Deep)"));

        QVERIFY(host->shown());
        QCOMPARE(host->shown()->text, QStringLiteral("Gmail connected"));
        QCOMPARE(host->shown()->width, 360);
        QCOMPARE(host->shown()->durationMs, t.noticeMs);
        QCOMPARE(host->pendingTexts(), (QStringList{"Saved", "\u23F0 Tea", "Thinking on (Deep)"}));
        host->dismissShown();
        QCOMPARE(host->shown()->width, 380);
        QCOMPARE(host->shown()->durationMs, t.toastMs);
        host->dismissShown();
        QCOMPARE(host->shown()->width, 420);
        QCOMPARE(host->shown()->durationMs, t.alarmMessageMs);
        // This alarm carries no data and so no reminder to acknowledge; it therefore has no action
        // and closes after a time.
        QVERIFY(!host->shown()->actionLabel);
        host->dismissShown();
        QCOMPARE(host->shown()->width, 260);
        QCOMPARE(host->shown()->durationMs, t.snackMs);
        host->dismissShown();
        QVERIFY(!host->shown());
    }

    // A reading nobody can hear says why in a sentence that stays as long as the other
    // explanations (not a two-second confirmation such as "Copied"), and its × closes it sooner.
    void anUnheardReadingIsExplainedLongEnough()
    {
        // The window must be running with the fake engine, so that the test can report the failure
        // itself; with another one the cast gives null and the test stops here.
        auto* engine = dynamic_cast<FakeSpeechEngine*>(w.state().services().speech->engine());
        QVERIFY(engine);
        auto* host = w.host();
        awaitTask(w.state().readAloud(QStringLiteral("Hello")));
        emit engine->failed(SpeechFailure::noSpeechService);
        QVERIFY(host->shown());
        QCOMPARE(host->shownText(),
                 QStringLiteral("Read aloud needs a speech service, and none answered on this computer."));
        QCOMPARE(host->shown()->durationMs, Timings::current().noticeMs);
        host->dismissShown();
        QVERIFY(!host->shown());
    }

    void timedMessagesCloseByThemselvesInTurn()
    {
        TimingsScope restore;
        // The second shows long enough to be seen between two looks, however slow the build:
        // with both short, a slow turn of the event loop could pass over it.
        Timings::current().noticeMs = 30;
        Timings::current().toastMs = 1'000;
        auto* host = w.host();
        QStringList seen;
        emit w.state().notice(QStringLiteral("one"));
        emit w.state().toastRequested(QStringLiteral("two"));
        // Read before the event loop has run again, so the 30 ms timer of the first message cannot
        // have fired yet, however slowly the lines above went.
        seen << host->shownText();
        QTRY_COMPARE(host->shownText(), QStringLiteral("two"));
        QTRY_VERIFY_WITH_TIMEOUT(!host->shown(), 20'000);
        QCOMPARE(seen, QStringList{"one"});
    }

    // A body is added after a dash only when it has text, and "Done" is offered only when the data
    // names a reminder. The rows mix the two independently.
    void alarmMessage_data()
    {
        // clang-format off
        QTest::addColumn<QString>("body");  // null: none
        QTest::addColumn<QString>("data");  // null: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("done");
        QTest::newRow("no body") << QString() << QString() << "\u23F0 Stand up" << false;
        QTest::newRow("empty body") << "" << R"({"channel":"alarm"})" << "\u23F0 Stand up" << false;
        QTest::newRow("body") << "Team call" << R"({"reminder_id":"r1"})" << "\u23F0 Stand up \u2014 Team call" << true;
        // The id may be a number as well as a string; a JSON null in the next row counts as no id,
        // although the key is there.
        QTest::newRow("number id") << QString() << R"({"reminder_id":42})" << "\u23F0 Stand up" << true;
        QTest::newRow("null id") << QString() << R"({"reminder_id":null})" << "\u23F0 Stand up" << false;
        // clang-format on
    }
    void alarmMessage()
    {
        QFETCH(QString, body);
        QFETCH(QString, data);
        QFETCH(QString, text);
        QFETCH(bool, done);
        // Kept in a variable because the alarm is built from a bare pointer into these bytes; a
        // temporary would be gone before they were parsed.
        const QByteArray json = data.toUtf8();
        emit w.state().alarm(alarmNotification(QStringLiteral("Stand up"),
                                               body.isNull() ? std::nullopt : std::optional<QString>(body),
                                               data.isNull() ? nullptr : json.constData()));
        auto* host = w.host();
        QCOMPARE(host->shownText(), text);
        QCOMPARE(host->shownWidth(), 420);
        QCOMPARE(bool(hostButton(host, QStringLiteral("Done"))), done);
        // A reminder's alarm stays until it is answered; any other closes after its time.
        QCOMPARE(host->shown()->durationMs, done ? 0 : Timings::current().alarmMessageMs);
        // The count grows across the rows and tests, so the check below asks for more than before
        // and not for a fixed number.
        const int stops = w.alarm->stopCalls;
        // Only a message that stays has a × to dismiss it.
        QPushButton* dismiss = hostButton(host, QStringLiteral("Dismiss"));
        QCOMPARE(bool(dismiss), done);
        // Both ways out must stop the ring: the button where there is one, the host's own
        // dismissal where there is none.
        if (dismiss)
            dismiss->click();
        else
            host->dismissShown();
        QVERIFY(!host->shown());
        QVERIFY(w.alarm->stopCalls > stops);
    }

    // Follows a reminder the whole way: the server holds it, loading the notifications starts the
    // ring and shows the message, and "Done" stops the ring, closes the message and tells the
    // server.
    void doneAcknowledgesTheReminderAndStopsTheRing()
    {
        // Clears the record of earlier requests, so that the count at the end can only come from
        // this reminder.
        server.clearLog();
        server.request(
            "POST", QStringLiteral("/__dev/notifications"),
            boost::json::parse(R"({"kind":"reminder","title":"Pills","data":{"channel":"alarm","reminder_id":42}})"));
        awaitTask(w.state().loadNotifications());
        QTRY_VERIFY(w.alarm->isPlaying());
        auto* host = w.host();
        QCOMPARE(host->shownText(), QStringLiteral("\u23F0 Pills"));
        QVERIFY(hostButton(host, QStringLiteral("Done")));
        hostButton(host, QStringLiteral("Done"))->click();
        // Ring and message end at once, without waiting for the server; the acknowledgement is
        // sent alongside and may arrive later, which is why it is polled.
        QVERIFY(!w.alarm->isPlaying());
        QVERIFY(!host->shown());
        QTRY_COMPARE(countRequests(server, "POST", "/api/reminders/42/ack"), 1);
    }

    // The data has a channel but no reminder id, so the message closes by its timer. Nobody
    // presses anything here, and the closing alone must silence the ring.
    void aTimedAlarmStopsTheRingWhenItCloses()
    {
        TimingsScope restore;
        // Long enough that the sound has started and the message has been looked at before it
        // closes by itself, however slow the build or busy the machine.
        Timings::current().alarmMessageMs = 500 * kSlowBuildFactor;
        server.request("POST", QStringLiteral("/__dev/notifications"),
                       boost::json::parse(R"({"kind":"reminder","title":"Oven","data":{"channel":"alarm"}})"));
        awaitTask(w.state().loadNotifications());
        QTRY_VERIFY(w.alarm->isPlaying());
        QCOMPARE(w.host()->shownText(), QStringLiteral("\u23F0 Oven"));
        QVERIFY(!hostButton(w.host(), QStringLiteral("Done")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.host()->shown(), 20'000);
        QVERIFY(!w.alarm->isPlaying());
    }

    void aSecondReminderWaitsForTheFirst()
    {
        TimingsScope restore;
        // Short, so that the toast at the end of the queue closes by itself soon after its turn
        // comes. Its time must not start while it is still waiting behind the reminders.
        Timings::current().toastMs = 10;
        emit w.state().alarm(alarmNotification(QStringLiteral("First"), std::nullopt, R"({"reminder_id":"a"})"));
        emit w.state().alarm(alarmNotification(QStringLiteral("Second"), std::nullopt, R"({"reminder_id":"b"})"));
        emit w.state().toastRequested(QStringLiteral("Later toast"));
        auto* host = w.host();
        // The first stays, holding the others back, however long they wait.
        QCoreApplication::processEvents();
        QCOMPARE(host->shownText(), QStringLiteral("\u23F0 First"));
        QCOMPARE(host->pendingTexts(), (QStringList{"\u23F0 Second", "Later toast"}));
        QVERIFY(hostButton(host, QStringLiteral("Dismiss")));
        // The two ways of answering a reminder, "Dismiss" here and "Done" for the second, both
        // bring up the next message immediately.
        hostButton(host, QStringLiteral("Dismiss"))->click();
        QCOMPARE(host->shownText(), QStringLiteral("\u23F0 Second"));
        QVERIFY(hostButton(host, QStringLiteral("Done")));
        hostButton(host, QStringLiteral("Done"))->click();
        QCOMPARE(host->shownText(), QStringLiteral("Later toast"));
        QTRY_VERIFY(!host->shown());
    }

    // The address of a page that no browser opened is offered for a while and then goes by
    // itself, its action and × usable meanwhile: it must not hold back the messages after it.
    void anOfferedAddressGoesByItselfAndLetsTheNextShow()
    {
        TimingsScope restore;
        // Has to be long enough for the checks below to find the message still up, and short
        // enough to be waited for; slower builds get more time.
        Timings::current().addressOfferMs = 400 * kSlowBuildFactor;
        auto* host = w.host();
        emit w.state().pageNotOpened(QStringLiteral("https://example.com/sign-in"));
        QVERIFY(host->shownText().startsWith(QStringLiteral("This page could not be opened: no browser answered.")));
        QCOMPARE(host->shown()->durationMs, Timings::current().addressOfferMs);
        QPushButton* copy = hostButton(host, QStringLiteral("Copy address"));
        QVERIFY(copy && copy->isEnabled());
        QVERIFY(hostButton(host, QStringLiteral("Dismiss")));
        // A message with buttons must receive the mouse, whereas one with nothing to press lets
        // clicks through to the frame beneath.
        QVERIFY(!host->testAttribute(Qt::WA_TransparentForMouseEvents));
        emit w.state().notice(QStringLiteral("New file refused"));
        QCOMPARE(host->pendingTexts(), QStringList{QStringLiteral("New file refused")});
        QTRY_COMPARE_WITH_TIMEOUT(host->shownText(), QStringLiteral("New file refused"), 20'000);
        // Clears the notice, so that the next offer shows at once and does not queue behind it.
        host->dismissShown();

        // Pressed while it shows, the action does its work and the message goes.
        emit w.state().pageNotOpened(QStringLiteral("https://example.com/terms"));
        // Emptied first, so that the address found afterwards can only have been put there by the
        // button.
        QApplication::clipboard()->clear();
        hostButton(host, QStringLiteral("Copy address"))->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("https://example.com/terms"));
        // The confirmation takes the place of the offer, which shows that the press also closed
        // it.
        QCOMPARE(host->shownText(), QStringLiteral("Copied"));
    }

    // A message with an action reads on its box in every look: the whole of its wrapped text
    // shows, and the action and × are not drawn in the box's own colour.
    void aMessageWithAnActionReadsWhole_data() { Screenshots::addThemeRows(); }
    // Runs once per theme row. It measures the label against the height its text needs, then draws
    // the host into an image and has that searched for faults such as text that cannot be told
    // from its box.
    void aMessageWithAnActionReadsWhole()
    {
        QFETCH(bool, dark);
        QVERIFY(ShotSettle::useRowLook(w.state(), dark));
        auto* host = w.host();
        // The long address is there to force wrapping; with a text of one line the height check
        // below would prove nothing.
        emit w.state().pageNotOpened(QStringLiteral(
            "https://accounts.example.com/o/oauth2/authorize?client=orivel&scope=mail.read&state=4f7c2a"));
        // The label's width is decided by the layout, and heightForWidth depends on that width, so
        // measuring earlier would give numbers for a passing size.
        SceneCheck::settleLayouts();
        auto* label = host->findChild<QLabel*>();
        QVERIFY(label->heightForWidth(label->width()) >= 3 * label->fontMetrics().lineSpacing());  // it wraps
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 px of the %2 its text needs")
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()))));
        QVERIFY(host->rect().contains(label->geometry()));
        const QStringList faults = SceneCheck::faults(*host, host->grab().toImage());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        host->dismissShown();
        // The look is stored in the account's preferences, which the following tests share, so the
        // light standard one is put back.
        QVERIFY(awaitTask(w.state().savePrefs(
            boost::json::object{{"general", boost::json::object{{"appearance", "light"}, {"contrast", "standard"}}}})));
    }

    void messagesShowAboveDialogsOpenedLater()
    {
        // A minute is far longer than the test, so the message cannot close by itself before it
        // has been looked for.
        toast(w.shell, QStringLiteral("Copied"), 380, 60'000);
        auto* host = w.host();
        auto* dialog = InWindowDialog::open(w.shell, new QLabel(QStringLiteral("A dialog")), true);
        // A message with nothing to press lets clicks through; what counts here is what lies on top.
        host->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        const QPoint inMessage = host->geometry().center();
        QWidget* hit = w.app->childAt(inMessage);
        // The point may fall on the host or on something inside it. If nothing is hit the pointer
        // is null, and isAncestorOf answers false for that.
        QVERIFY(hit == host || host->isAncestorOf(hit));
        dialog->reject();
        host->dismissShown();
    }

    // Turning the location off brings the question once. After it has been dismissed, turning the
    // location on and off again must not bring it back in the same frame.
    void theLocationIsAskedForOnceAFrame()
    {
        // Counts visible dialogs and not merely existing ones, since a dismissed dialog can remain
        // a child of the window until it is deleted.
        auto locationDialogs = [&] {
            int n = 0;
            for (auto* d : w.app->findChildren<InWindowDialog*>())
                if (d->isVisible() && d->content()->objectName() == QLatin1String("locationGate"))
                    ++n;
            return n;
        };
        auto setLocation = [&](bool enabled) {
            boost::json::object location{{"enabled", enabled}, {"city", "Lisbon"}};
            QVERIFY(awaitTask(w.state().savePrefs(
                boost::json::object{{"data_controls", boost::json::object{{"location", location}}}})));
        };
        QCOMPARE(locationDialogs(), 0);
        setLocation(false);
        QTRY_COMPARE(locationDialogs(), 1);
        InWindowDialog::topmost(w.shell)->reject();
        setLocation(true);
        setLocation(false);
        // A question that should not come cannot be awaited, so the event loop is given two turns
        // in which it would have appeared.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(locationDialogs(), 0);
        // Leaves the location on for the tests that follow, which use the same account data on the
        // server.
        setLocation(true);
    }

    // While a page covers the frame (the settings as a full page on a narrow window) the frame
    // is hidden and asks nothing; the location turned off meanwhile is asked for as soon as the
    // frame shows again.
    void theLocationIsAskedForWhenThePageOverTheFrameCloses()
    {
        // A window of its own, because the shared frame may already have asked its one question in
        // the test before.
        SignedInWindow covered;
        QVERIFY(covered.open(server, {700, 760}));
        auto* page = new Page;
        covered.stack()->push(page);
        QTRY_VERIFY(!covered.shell->isVisible());
        boost::json::object location{{"enabled", false}, {"city", nullptr}};
        QVERIFY(awaitTask(covered.state().savePrefs(
            boost::json::object{{"data_controls", boost::json::object{{"location", location}}}})));
        // Makes sure that there is something to ask about; without this, finding no dialog below
        // would not show that the covered frame held it back.
        QVERIFY(covered.state().needsLocation());
        // The change's own turn passes while the page is shown.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!locationGate(covered.app.get()));
        // Nothing changes the location here: the frame showing again is the sole event, and it has
        // to be enough to bring the question.
        page->back();
        QTRY_VERIFY(covered.shell->isVisible());
        QTRY_VERIFY(locationGate(covered.app.get()));
        locationGate(covered.app.get())->reject();
        // Turned on again because the preference lives on the server and would greet the next
        // window signed in there.
        location = {{"enabled", true}, {"city", "Lisbon"}};
        QVERIFY(awaitTask(covered.state().savePrefs(
            boost::json::object{{"data_controls", boost::json::object{{"location", location}}}})));
    }

    // A share link that comes after the person moved on still shows, over whatever shows now (a
    // page opened over the frame meanwhile, another chat), and names the chat it gives away.
    void aLateShareLinkShowsAndNamesItsChat_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a page opened over the frame") << "page";
        QTest::newRow("another chat opened") << "chat";
    }
    // Shares the first of two new chats, moves on while the server is still working on the link,
    // and checks that the dialog appears on top and names the chat that was shared, not the one
    // now open.
    void aLateShareLinkShowsAndNamesItsChat()
    {
        QFETCH(QString, meanwhile);
        SignedInWindow sharing;
        QVERIFY(sharing.open(server));
        AppState& state = sharing.state();
        const auto made = server.request("POST", QStringLiteral("/__dev/threads"), boost::json::object{{"count", 2}});
        QCOMPARE(made.status, 200);
        awaitTask(state.loadThreads());
        // Maps the server's answer to the loaded chat with the same id. It gives copies, which
        // stay valid when the list changes, and an empty chat when the id is not found; the check
        // below catches that by its empty id.
        const auto thread = [&](std::size_t i) {
            const QString id = QString::fromUtf8(made.body.at("ids").as_array().at(i).as_string().c_str());
            for (const Thread& t : state.threads)
                if (t.id == id)
                    return t;
            return Thread{};
        };
        const Thread shared = thread(0);
        const Thread other = thread(1);
        QVERIFY(!shared.id.isEmpty() && !other.id.isEmpty() && shared.title);
        awaitTask(state.openThread(shared));
        auto* share = sharing.shell->findChild<TopBar*>()->shareButton();
        QTRY_VERIFY(share->isVisible());
        const QString path = QStringLiteral("/api/threads/") + shared.id + QStringLiteral("/share");
        // Holds the answer back for 300 ms, which leaves time to open the page or the other chat
        // first. It must be set before the click sends the request.
        server.delayNext(QStringLiteral("POST"), path, 300);
        share->click();
        QPointer<Page> page;
        if (meanwhile == u"page") {
            page = new Page;
            sharing.stack()->push(page);
            QTRY_VERIFY(!sharing.shell->isVisible());
        } else {
            awaitTask(state.openThread(other));
        }
        // Exactly one request: moving on must neither repeat the share nor lose it.
        QTRY_COMPARE(countRequests(server, "POST", path.toUtf8().constData()), 1);
        InWindowDialog* dialog = nullptr;
        // The assignment sits inside the polled condition so that the topmost dialog is looked up
        // afresh on each try; a pointer taken once before would stay null.
        QTRY_VERIFY((dialog = InWindowDialog::topmost(sharing.shell)) &&
                    dialog->content()->objectName() == QLatin1String("shareDialog"));
        QVERIFY(dialog->isVisible());
        auto* named = dialog->findChild<ElidedLabel*>(QStringLiteral("sharedChatTitle"));
        QVERIFY(named);
        // In the row with another chat open, a dialog that took its title from the current chat
        // would show the wrong one here.
        QCOMPARE(named->text(), *shared.title);
        QVERIFY(named->isVisible());
        QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("shareLink"))->text().contains(QStringLiteral("/s/")));
        if (page)
            QCOMPARE(sharing.stack()->topPage(), page.data());  // shown over the page, which stays
        dialog->reject();
    }

private:
    // Gives the visible location question in a window, or null. It recognises the dialog by the
    // name of its content, so other dialogs that are open do not count.
    static InWindowDialog* locationGate(QWidget* window)
    {
        for (auto* d : window->findChildren<InWindowDialog*>())
            if (d->isVisible() && d->content()->objectName() == QLatin1String("locationGate"))
                return d;
        return nullptr;
    }

    // Comes before the window so that it is destroyed after it and can still answer while the
    // window closes.
    DevServer server;
    SignedInWindow w;
};

LUMAQ_TEST(ShellTest)
#include "tst_shell.moc"
