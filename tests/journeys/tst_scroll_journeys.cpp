#include "journey_client.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/chat/message_list.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <functional>

using namespace Journey;

// A finished conversation longer than the window, moved the ways a reader moves it: the wheel,
// the scroll bar's handle and track, and the keys. Each move must go where it says and stay
// there; the end must not pull the view back, not even while an answer streams.
class ScrollJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        for (int i = 0; i < 4; ++i) {
            J_DO(client.send(QStringLiteral("showcase")));
            J_DO(client.waitForAnswer());
        }
        J_FIND(list, "Conversation");
        bar = scrollBarOf(list);
        QVERIFY(bar);
        J_WAIT(bar->maximum() > 3 * bar->pageStep(), QStringLiteral("the conversation is not long enough to scroll"));
    }

    void init()
    {
        // Every case starts at the end, where a finished reply leaves the reader.
        J_FIND(list, "Conversation");
        J_DO(toEnd(list));
    }

    void wheelMovesFromTheEnd()
    {
        J_FIND(list, "Conversation");
        const int end = bar->value();
        wheel(list, 3);
        J_WAIT(bar->value() < end, QStringLiteral("a wheel turn up at the end did not move the conversation"));
        const int moved = bar->value();
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), moved);  // and the end did not pull it back
        wheel(list, -3);
        J_WAIT(bar->value() > moved, QStringLiteral("a wheel turn down did not move the conversation back"));
    }

    void handleShowsWhereTheViewIs()
    {
        J_FIND(list, "Conversation");
        QRect handle = handleOf(bar);
        QVERIFY2(handle.bottom() >= bar->height() - 8,
                 qPrintable(QStringLiteral("at the end the handle sits at %1..%2 of a %3 high bar")
                                .arg(handle.top())
                                .arg(handle.bottom())
                                .arg(bar->height())));
        // Dragged half way up it stays half way, and the view follows it.
        const QPoint grip = handle.center();
        drag(bar, grip, grip - QPoint(0, bar->height() / 2));
        J_WAIT(
            bar->value() > 0 && bar->value() < bar->maximum(),
            QStringLiteral("dragging the handle up moved the view to %1 of %2").arg(bar->value()).arg(bar->maximum()));
        handle = handleOf(bar);
        QVERIFY(handle.top() > 8 && handle.bottom() < bar->height() - 8);
        // Dragged back down it reaches the end again.
        drag(bar, handle.center(), QPoint(handle.center().x(), bar->height() + 40));
        J_WAIT(bar->value() == bar->maximum(), QStringLiteral("dragging the handle down did not reach the end"));
    }

    void trackClicksPage()
    {
        J_FIND(list, "Conversation");
        const int end = bar->value();
        // One page of the view: "Jump to latest", which shows once the view leaves the end, lies
        // over the conversation and leaves the view (and its page) as they are.
        const int page = bar->pageStep();
        const QRect handle = handleOf(bar);
        click(bar, QPoint(handle.center().x(), handle.top() / 2));
        J_WAIT(bar->value() < end, QStringLiteral("a click on the track above the handle did not page up"));
        QVERIFY2(
            end - bar->value() <= page + 1,
            qPrintable(QStringLiteral("one page click moved %1 for a page of %2").arg(end - bar->value()).arg(page)));
        const int up = bar->value();
        const QRect after = handleOf(bar);
        click(bar, QPoint(after.center().x(), (after.bottom() + bar->height()) / 2));
        J_WAIT(bar->value() > up, QStringLiteral("a click on the track below the handle did not page down"));
    }

    void keysMoveTheConversation_data()
    {
        // clang-format off
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("where");
        QTest::newRow("Home") << int(Qt::Key_Home) << QStringLiteral("top");
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << QStringLiteral("up");
        QTest::newRow("Up") << int(Qt::Key_Up) << QStringLiteral("up");
        // clang-format on
    }

    void keysMoveTheConversation()
    {
        QFETCH(int, key);
        QFETCH(QString, where);
        J_FIND(list, "Conversation");
        J_DO(focusList(list));
        const int end = bar->value();
        J_KEY(key);
        if (where == QLatin1String("top"))
            J_WAIT(bar->value() == 0,
                   QStringLiteral("%1 did not reach the top (at %2)").arg(QTest::currentDataTag()).arg(bar->value()));
        else
            J_WAIT(bar->value() < end,
                   QStringLiteral("%1 did not move the conversation up").arg(QTest::currentDataTag()));
        const int moved = bar->value();
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), moved);
        // Page Down and End bring it back.
        J_KEY(Qt::Key_PageDown);
        J_WAIT(bar->value() > moved, QStringLiteral("Page Down did not move the conversation down"));
        J_KEY(Qt::Key_End);
        J_WAIT(bar->value() == bar->maximum(), QStringLiteral("End did not reach the end"));
    }

    // "Jump to latest" takes the reader down through the conversation, not there in one leap,
    // and leaves them at the end with the button gone.
    void jumpToLatestScrollsToTheEnd()
    {
        J_FIND(list, "Conversation");
        J_DO(focusList(list));
        J_KEY(Qt::Key_Home);
        J_WAIT(bar->value() == 0, QStringLiteral("Home did not reach the top"));
        J_FIND(jump, "Jump to latest");
        QList<int> way;
        const auto watch = connect(bar, &QScrollBar::valueChanged, this, [&way](int value) { way << value; });
        click(jump);
        J_WAIT(bar->value() == bar->maximum() && !find(QStringLiteral("Jump to latest")),
               QStringLiteral("\"Jump to latest\" left the conversation at %1 of %2").arg(bar->value()).arg(bar->maximum()));
        disconnect(watch);
        const int end = bar->value();
        const auto between = std::count_if(way.begin(), way.end(), [end](int v) { return v > 0 && v < end; });
        QVERIFY2(between > 0, qPrintable(QStringLiteral("\"Jump to latest\" leapt to the end: %1")
                                             .arg(QDebug::toString(way))));
    }

    // A screen reader finds "Jump to latest" walking the accessibility tree down from the window
    // (as it walks it, not through the widgets), and pressing it there takes the reader to the end.
    void jumpToLatestIsInTheAccessibilityTree()
    {
        J_FIND(list, "Conversation");
        J_DO(focusList(list));
        J_KEY(Qt::Key_Home);
        J_WAIT(bar->value() == 0, QStringLiteral("Home did not reach the top"));
        QAccessibleInterface* jump = nullptr;
        J_WAIT((jump = shownInAccessibleTree(client.window(), QStringLiteral("Jump to latest"))),
               QStringLiteral("no \"Jump to latest\" in the accessibility tree"));
        QCOMPARE(jump->role(), QAccessible::Button);
        QAccessibleActionInterface* actions = jump->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        J_WAIT(bar->value() == bar->maximum() &&
                   !shownInAccessibleTree(client.window(), QStringLiteral("Jump to latest")),
               QStringLiteral("pressed through the accessibility tree, \"Jump to latest\" left the conversation "
                              "at %1 of %2")
                   .arg(bar->value())
                   .arg(bar->maximum()));
    }

    // One notch up while an answer streams: what streams in next leaves the view where the wheel
    // put it, close to the end as that is; back at the end, the answer is followed again.
    void wheelUpWhileAnAnswerStreamsStays()
    {
        J_FIND(list, "Conversation");
        auto* messageList = qobject_cast<MessageList*>(list);
        QVERIFY(messageList);
        // The answer comes in three parts, each held at a gate until the reader has moved.
        boost::json::array script;
        for (const char* part : {"first", "second", "third"}) {
            for (int i = 1; i <= 6; ++i)
                script.push_back(boost::json::object{
                    {"event", "token"},
                    {"data",
                     {{"content", QStringLiteral("\n\nThe %1 part, paragraph %2, goes on for a line or so.")
                                      .arg(QLatin1String(part))
                                      .arg(i)
                                      .toStdString()}}}});
            if (std::string_view(part) != "third")
                script.push_back(boost::json::object{{"hold", std::string("scroll-") + part}});
        }
        server.nextEvents(script);
        J_DO(client.send(QStringLiteral("Tell me a long story")));
        const auto reply = client.state().messages.back();
        QCOMPARE(reply->role, Role::Assistant);
        // Whether the list shows the answer as it is now (its row redrawn with the latest text).
        const auto shown = [&](const char* part) {
            const MessageRow* row = messageList->rowFor(reply.get());
            return reply->text.contains(QStringLiteral("The %1 part, paragraph 6").arg(QLatin1String(part))) && row &&
                   row->shownRevision() == reply->revision;
        };
        J_WAIT(shown("first") && bar->value() == bar->maximum(),
               QStringLiteral("the first part of the answer was not followed to the end"));

        wheel(list, 1);
        J_WAIT(bar->value() < bar->maximum(), QStringLiteral("a wheel notch up during the answer did nothing"));
        const int put = bar->value();
        server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", "scroll-first"}});
        J_WAIT(shown("second"), QStringLiteral("the second part of the answer never showed"));
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), put);

        for (int i = 0; i < 60 && bar->value() < bar->maximum(); ++i)
            wheel(list, -1);
        J_WAIT(bar->value() == bar->maximum(), QStringLiteral("the wheel did not bring the answer's end back"));
        server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", "scroll-second"}});
        J_WAIT(shown("third") && bar->value() == bar->maximum(),
               QStringLiteral("back at the end, the answer was not followed (at %1 of %2)")
                   .arg(bar->value())
                   .arg(bar->maximum()));
        J_DO(client.waitForAnswer());
    }

    // After an answer, one wheel notch up (still within 200 pixels of the end), a message typed
    // and sent is a new turn: the view follows it and its whole answer to the end.
    void aMessageSentAfterAWheelNotchIsFollowed()
    {
        J_FIND(list, "Conversation");
        wheel(list, 1);
        J_WAIT(bar->value() < bar->maximum(), QStringLiteral("a wheel notch up at the end did nothing"));
        QVERIFY2(
            bar->maximum() - bar->value() <= 200,
            qPrintable(QStringLiteral("one notch left the view %1 from the end").arg(bar->maximum() - bar->value())));
        boost::json::array script;
        for (int i = 1; i <= 10; ++i)
            script.push_back(boost::json::object{
                {"event", "token"},
                {"data",
                 {{"content", QStringLiteral("\n\nParagraph %1 of the answer to the new message, a line or so.")
                                  .arg(i)
                                  .toStdString()}}}});
        server.nextEvents(script);
        J_DO(client.send(QStringLiteral("One more question")));
        J_DO(client.waitForAnswer());
        J_WAIT(client.state().messages.back()->text.contains(QStringLiteral("Paragraph 10")) &&
                   bar->value() == bar->maximum(),
               QStringLiteral("the message sent and its answer were not followed (the view at %1 of %2)")
                   .arg(bar->value())
                   .arg(bar->maximum()));
    }

private:
    // The shown object named `name` below `root` in the accessibility tree, reached through the
    // children each interface lists; null when there is none.
    static QAccessibleInterface* shownInAccessibleTree(QObject* root, const QString& name)
    {
        const std::function<QAccessibleInterface*(QAccessibleInterface*)> walk =
            [&](QAccessibleInterface* face) -> QAccessibleInterface* {
            if (!face || face->state().invisible)
                return nullptr;
            if (face->text(QAccessible::Name) == name)
                return face;
            for (int i = 0; i < face->childCount(); ++i)
                if (QAccessibleInterface* found = walk(face->child(i)))
                    return found;
            return nullptr;
        };
        return walk(QAccessible::queryAccessibleInterface(root));
    }

    // A click on the conversation's blank margin gives it the keyboard, as it does for a reader.
    void focusList(QWidget* list)
    {
        click(list, QPoint(8, list->height() / 2));
        J_WAIT(focused() == list || list->isAncestorOf(focused()),
               QStringLiteral("a click on the conversation left the keyboard on %1").arg(describe(focused())));
    }

    void toEnd(QWidget* list)
    {
        J_DO(focusList(list));
        J_KEY(Qt::Key_End);
        J_WAIT(bar->value() == bar->maximum(), QStringLiteral("End did not reach the end"));
    }

    DevServer server;
    Client client;
    QScrollBar* bar = nullptr;
};

LUMAQ_TEST(ScrollJourneys)
#include "tst_scroll_journeys.moc"
