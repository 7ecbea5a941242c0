#include "journey_client.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/chat/message_list.h"

#include <QDir>
#include <QScrollBar>
#include <QToolButton>

using namespace Journey;

namespace {

// With ORIVEL_JOURNEY_SHOTS naming a folder, the window as it is now goes there as `name`.png
// (for looking at what a person meets; the journey checks what can be checked).
void shoot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORIVEL_JOURNEY_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

// Rough edges a person met in the real window: a floating button over a control of the
// conversation.
class RoughEdgeJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Narrower than 600: code blocks show their copy button at all times.
        QVERIFY(client.start(server, {580, 760}));
        J_DO(client.signIn(server));
        // A conversation long enough to move in.
        std::string long_;
        for (int i = 0; i < 20; ++i)
            long_ += "A paragraph of an earlier answer that takes a line or two of the column.\n\n";
        server.nextEvents(boost::json::array{boost::json::object{{"event", "token"}, {"data", {{"content", long_}}}}});
        J_DO(client.send(QStringLiteral("tell me a story")));
        J_WAIT(!client.state().messages.empty() && client.state().messages.back()->text.size() > 1000 &&
                   !client.state().messages.back()->streaming,
               QStringLiteral("the story did not come"));
        J_DO(client.waitForAnswer());
    }

    void init() { J_DO(client.closeEverything()); }

    // An answer that ends in a long code block: moving up a line at a time walks the block's copy
    // button down under "Jump to latest", which lies over the conversation down to its bottom
    // edge; wherever the copy button shows, a press reaches it but where the jump button itself
    // lies over it. In the light theme and in the dark one.
    void copyButtonWorksBesideTheJumpButton_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void copyButtonWorksBesideTheJumpButton()
    {
        QFETCH(QString, appearance);
        // A long answer first, so that the list can be moved up far enough.
        std::string done = "Done.";
        for (int i = 0; i < 12; ++i)
            done += "\n\nA paragraph of the answer that takes a line or two of the column.";
        J_DO(client.askForAppearance(server, appearance, done));
        J_FIND(conversation, "Conversation");
        auto* list = qobject_cast<MessageList*>(conversation);
        QVERIFY(list);
        std::string code;
        for (int i = 0; i < 30; ++i)
            code += "print('line " + std::to_string(i) + "')\n";
        server.nextEvents(boost::json::array{boost::json::object{
            {"event", "token"}, {"data", {{"content", "Here is the script:\n\n```python\n" + code + "```"}}}}});
        J_DO(client.send(QStringLiteral("write the script")));
        J_WAIT(!client.state().messages.empty() && client.state().messages.back()->text.contains(u"line 29") &&
                   !client.state().messages.back()->streaming,
               QStringLiteral("the code block did not come"));
        J_DO(client.waitForAnswer());
        // The answer is laid out: the list can move up past the code block.
        J_WAIT(list->verticalScrollBar()->maximum() > 2 * list->viewport()->height(),
               QStringLiteral("the conversation is not long enough to scroll"));
        // A click beside the messages gives the list the keyboard; Up then moves it a line (40
        // pixels) at a time, fine enough to stop with the copy button at every height.
        Journey::click(list->viewport(), QPoint(4, 4));
        J_WAIT(list->hasFocus(), QStringLiteral("the conversation did not take the keyboard"));
        // From the end (an earlier walk may have left the list higher up).
        J_KEY(Qt::Key_End);
        J_WAIT(list->distanceFromEnd() == 0 && !list->showJump(), QStringLiteral("End did not reach the end"));
        int reachable = 0, underJump = 0;
        bool copied = false, shot = false;
        int step = 0, withJump = 0, copiesSeen = 0;
        QStringList walk;  // where each line up left the list, and the copy buttons then
        for (; step < 80 && list->verticalScrollBar()->value() > 0; ++step) {
            const int before = list->verticalScrollBar()->value();
            if (!list->hasFocus())  // a toast or a press elsewhere took the keyboard
                Journey::click(list->viewport(), QPoint(4, 4));
            // A row coming into view for the first time can be taller than its estimate; the list
            // keeps what the reader sees then, and one press may not move it: pressed again, as a
            // person would.
            J_WAIT(pressUpMoves(list, before), QStringLiteral("Up did not move the list"));
            walk << QStringLiteral("%1/%2").arg(list->verticalScrollBar()->value()).arg(list->verticalScrollBar()->maximum());
            if (!list->showJump())
                continue;
            ++withJump;
            QWidget* jump = list->jumpButton();
            QVERIFY2(whyNotReachable(jump).isEmpty(), qPrintable(whyNotReachable(jump)));
            // Every copy button of the rows laid out, shown on screen or not.
            QList<QWidget*> copies;
            for (QToolButton* b : list->findChildren<QToolButton*>())
                if (b->accessibleName() == QStringLiteral("Copy code") && b->isVisibleTo(list))
                    copies << b;
            copiesSeen += int(copies.size());
            for (QWidget* copy : copies) {
                const QRect inList(copy->mapTo(list, QPoint()), copy->size());
                walk.last() += QStringLiteral(" copy at %1,%2").arg(inList.x()).arg(inList.y());
                if (qAbs(inList.center().y() - jump->mapTo(list, jump->rect().center()).y()) < jump->height() &&
                    !shot) {
                    shoot(client.window(), QStringLiteral("copy-and-jump-") + appearance);
                    shot = true;
                }
                if (!list->viewport()->geometry().contains(inList))
                    continue;
                if (inList.intersects(QRect(jump->mapTo(list, QPoint()), jump->size()))) {
                    // Drawn over by the jump button, and by nothing else.
                    const QRect jumpInCopy(copy->mapFromGlobal(jump->mapToGlobal(QPoint())), jump->size());
                    QCOMPARE(widgetUnder(copy, (jumpInCopy & copy->rect()).center()), jump);
                    ++underJump;
                    continue;
                }
                QVERIFY2(whyNotReachable(copy).isEmpty(),
                         qPrintable(
                             QStringLiteral("%1 lines up, \"Copy code\" %2").arg(step + 1).arg(whyNotReachable(copy))));
                ++reachable;
                // Just above the jump button, it copies.
                if (!copied && inList.bottom() > jump->mapTo(list, QPoint()).y() - 100) {
                    shoot(client.window(), QStringLiteral("copy-above-jump-") + appearance);
                    Journey::click(copy);
                    J_WAIT(client.message() == QStringLiteral("Copied"), QStringLiteral("no \"Copied\""));
                    copied = true;
                }
            }
        }
        QVERIFY2(reachable > 0,
                 qPrintable(QStringLiteral("no copy button in view beside the jump button: %1 lines up, the jump "
                                           "button shown in %2, copy buttons laid out %3; the list at %4 of %5, "
                                           "the window %6 wide, the viewport %7 high; the walk: %8")
                                .arg(step)
                                .arg(withJump)
                                .arg(copiesSeen)
                                .arg(list->verticalScrollBar()->value())
                                .arg(list->verticalScrollBar()->maximum())
                                .arg(client.window()->width())
                                .arg(list->viewport()->height())
                                .arg(walk.join(QStringLiteral("; ")))));
        // The walk stopped a copy button just above the jump button and pressed it there, and took
        // it on down under the button, where the conversation goes on beneath it.
        QVERIFY(copied);
        QVERIFY(underJump > 0);
    }

private:
    static bool pressUpMoves(QAbstractScrollArea* list, int before)
    {
        if (list->verticalScrollBar()->value() < before)
            return true;
        Journey::key(Qt::Key_Up);
        return list->verticalScrollBar()->value() < before;
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(RoughEdgeJourneys)
#include "tst_rough_edge_journeys.moc"
