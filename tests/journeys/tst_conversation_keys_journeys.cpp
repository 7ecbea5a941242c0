#include "atspi_listener.h"
#include "journey_client.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/chat/message_list.h"
#include "widgets/chat/message_row.h"

#include <QAccessible>
#include <QScrollBar>
#include <QToolButton>

using namespace Journey;

namespace {

// One key's stop: what the accessibility bus says took the focus, and where it stands.
struct Stop {
    AtSpiObject read;
    QPointer<QWidget> widget;
    int message = -1;     // the message whose row holds it; -1 outside the rows
    bool inView = false;  // whole inside the conversation's view, clear of "Jump to latest", as it took the focus
    int viewAt = 0;       // where the conversation's view stood then

    QString toString() const
    {
        return (message >= 0 ? QStringLiteral("#%1 ").arg(message) : QString()) + read.toString();
    }
};

QString listed(const QList<Stop>& stops)
{
    QStringList lines;
    for (const Stop& s : stops)
        lines << s.toString();
    return lines.join(u'\n');
}

const QString kJump = QStringLiteral("Jump to latest");
// The answer's own actions, the last controls of every answer.
const QStringList kAnswerActions{"Copy", "Read aloud", "Regenerate", "Good response", "Bad response"};

}  // namespace

// A person who uses the keyboard alone and hears the window through a screen reader goes through
// a conversation of several answers (code, cards, connect and safety notes) taller than the
// window: Tab and Shift+Tab reach every message's controls in order, each once, the conversation
// building and scrolling to the rows as the keyboard comes; "Jump to latest" comes once; a thumb
// is a toggle that reads as chosen. Each stop is what the accessibility bus names after the key.
class ConversationKeysJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The size the client opens at: its column reaches under "Jump to latest".
        QVERIFY(client.start(server, QSize(1100, 760)));
        J_DO(client.signIn(server));
        for (const char* ask : {"Plan my week", "compare two phones", "Plan my week again", "chart my spending"}) {
            J_DO(client.send(QString::fromUtf8(ask)));
            J_DO(client.waitForAnswer());
        }
        auto* list = client.window()->findChild<MessageList*>();
        QVERIFY2(list->contentHeight() > 3 * list->viewport()->height(),
                 "the conversation is not several windows tall: it would not show what is built as it is reached");
        ATSPI_LISTEN(reader);
    }

    void init() { J_DO(toTheComposer()); }

    // Up from the composer to "Conversation", then from the top of the conversation down to the
    // composer: every message's controls, in order, once each, the same both ways; each in view
    // as it is reached.
    void tabGoesThroughEveryMessageBothWays()
    {
        J_DO(walk(true, [](const Stop& s) { return s.read.name == u"Conversation"; }));
        const QList<Stop> up = rowsOf(m_walk);
        J_DO(checkOrder(up, false));

        J_KEY(Qt::Key_Home);
        J_WAIT(list()->verticalScrollBar()->value() == 0, QStringLiteral("Home left the conversation off its top"));
        J_DO(walk(false, [this](const Stop& s) { return !s.widget || !list()->isAncestorOf(s.widget); }));
        // Down, "Jump to latest" may close the conversation (it still shows after its last
        // control), nowhere else.
        QList<Stop> down = m_walk.mid(0, m_walk.size() - 1);
        if (!down.isEmpty() && down.last().read.name == kJump)
            down.removeLast();
        J_DO(checkOrder(down, true));

        QStringList upwards, downwards;
        for (const Stop& s : up)
            upwards.prepend(s.toString());
        for (const Stop& s : down)
            downwards << s.toString();
        QCOMPARE(downwards, upwards);
    }

    // Away from the end, Shift+Tab from the composer reaches "Jump to latest" first, once, then
    // the controls in view and up from there; pressed, it leaves the keyboard on the conversation
    // as it goes to its end.
    void jumpToLatestComesOnce()
    {
        J_DO(walk(true, [](const Stop& s) { return s.read.name == u"Conversation"; }));
        J_KEY(Qt::Key_Home);
        J_WAIT(find(kJump), QStringLiteral("\"Jump to latest\" does not show at the top of the conversation"));
        // Round the window backwards to the composer, the view staying where it is.
        J_DO(walk(true, [](const Stop& s) { return s.read.name == u"Message"; }));
        J_DO(walk(true, [](const Stop& s) { return s.read.name == u"Conversation"; }));
        QList<Stop> up = m_walk;
        while (!up.isEmpty() && up.first().message < 0 && up.first().read.name != kJump)
            up.removeFirst();  // the composer's controls
        QVERIFY2(up.size() > 2 && up.first().read.name == kJump,
                 qPrintable(QStringLiteral("Shift+Tab from the composer did not reach \"Jump to latest\" first:\n") +
                            listed(m_walk)));
        // It lies over the rows: taking the keyboard, it moves nothing.
        QCOMPARE(up.first().viewAt, m_walk.first().viewAt);
        up = rowsOf(up.mid(1));
        QVERIFY2(!up.isEmpty() && up.first().inView,
                 qPrintable(QStringLiteral("after \"Jump to latest\" comes no control in view:\n") + listed(m_walk)));
        // From the controls in view up to the first message, "Jump to latest" not again.
        J_DO(checkOrder(up, false, up.first().message));

        // Round the window again to it, and press it.
        J_DO(walk(true, [](const Stop& s) { return s.read.name == kJump; }));
        reader.clear();
        J_KEY(Qt::Key_Space);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Conversation"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("object:state-changed:focused"))));
        J_WAIT(list()->distanceFromEnd() == 0, QStringLiteral("\"Jump to latest\" did not reach the end"));
    }

    // The thumbs are toggles: a check box (the role this platform's bridge has for one) that is
    // checked and pressed once chosen, named once (no description saying it again).
    void aThumbIsAToggle()
    {
        J_DO(walk(true, [](const Stop& s) { return s.read.name == u"Good response"; }));
        const AtSpiObject before = m_last.read;
        QCOMPARE(before.role, QStringLiteral("check box"));
        QVERIFY2(!before.has(QStringLiteral("checked")) && !before.has(QStringLiteral("pressed")),
                 qPrintable(before.toString()));
        QVERIFY2(before.description.isEmpty(),
                 qPrintable(QStringLiteral("\"Good response\" is described as \"%1\"").arg(before.description)));
        reader.clear();
        J_KEY(Qt::Key_Space);
        // Matched by the thumb's path: on a loaded machine its source may not read back in time.
        const std::optional<AtSpiEvent> chosen = reader.waitFor(
            [&](const AtSpiEvent& e) {
                return e.kind == u"object:state-changed:checked" && e.detail1 == 1 && e.path == before.path;
            },
            kWaitMs);
        QVERIFY2(chosen, qPrintable(QStringLiteral("Space on %1 (path %2): ").arg(describe(focused()), before.path) +
                                    reader.heard(QStringLiteral("object:state-changed"))));
        const AtSpiObject after = reader.waitForObject(chosen->path);
        QVERIFY2(after.role == u"check box" && after.has(QStringLiteral("checked")) &&
                     after.has(QStringLiteral("pressed")) && after.has(QStringLiteral("focused")),
                 qPrintable(after.toString()));
        J_DO(press(false));
        QVERIFY2(m_last.read.name == u"Bad response" && m_last.read.role == u"check box" &&
                     !m_last.read.has(QStringLiteral("checked")),
                 qPrintable(m_last.toString()));
    }

private:
    MessageList* list() const { return client.window()->findChild<MessageList*>(); }

    bool shownInView(QWidget* w) const
    {
        if (!list()->viewport()->isAncestorOf(w))
            return false;
        const QRect at(w->mapTo(list()->viewport(), QPoint(0, 0)), w->size());
        const QToolButton* jump = list()->jumpButton();
        return w->isVisible() && list()->viewport()->rect().contains(at) &&
               (w == jump || !jump->isVisible() || !jump->geometry().intersects(at));
    }

    int messageOf(QWidget* w) const
    {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (auto* row = qobject_cast<MessageRow*>(p)) {
                const auto& messages = client.state().messages;
                for (size_t i = 0; i < messages.size(); ++i)
                    if (messages[i] == row->message())
                        return int(i);
            }
        return -1;
    }

    // The keyboard in the composer's field, reached with Tab.
    void toTheComposer()
    {
        client.closeEverything();
        QStringList passed;
        for (int press_ = 0; press_ < 200 && focusedName() != u"Message"; ++press_) {
            QWidget* was = focused();
            key(Qt::Key_Tab);
            // On a real display the key reaches the window through its event queue.
            const bool moved = QTest::qWaitFor([&] { return focused() != was; }, kWaitMs);
            passed << describe(focused());
            if (!moved)
                break;
        }
        QVERIFY2(focusedName() == u"Message",
                 qPrintable(QStringLiteral("Tab never reached the composer: ") + passed.mid(0, 30).join(u'|')));
    }

    // Presses Tab (or Shift+Tab) and waits until the bus names what took the focus.
    void press(bool backward)
    {
        reader.clear();
        QWidget* was = focused();
        key(Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        // On a loaded machine the bus lags behind the window: the event heard must be the one of
        // the control this key reached, not a late one of the key before. (A key that moves
        // nothing fails below, on the event that never comes.)
        const bool moved = QTest::qWaitFor([&] { return focused() != was; }, kWaitMs);
        Q_UNUSED(moved)
        // The control, or the part of it that holds the keyboard (a tab list's tab).
        QStringList reached;
        if (QWidget* w = focused()) {
            reached << AtSpiListener::pathOf(w);
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w); face && face->focusChild())
                reached << AtSpiListener::pathOf(face->focusChild());
        }
        const auto heard = reader.waitFor(
            [&](const AtSpiEvent& e) {
                return e.kind == u"object:state-changed:focused" && e.detail1 == 1 && e.source.read &&
                       reached.contains(e.path);
            },
            kWaitMs);
        QVERIFY2(heard, qPrintable(QStringLiteral("after Tab the bus heard of no focus (the keyboard is on %1); ")
                                       .arg(describe(focused())) +
                                   reader.heard()));
        m_last = Stop{heard->source, focused(), messageOf(focused()), focused() && shownInView(focused()),
                      list()->verticalScrollBar()->value()};
    }

    // Presses Tab (or Shift+Tab) until `done` holds for the stop reached; m_walk holds every stop
    // on the way, that one included.
    template <typename Done>
    void walk(bool backward, Done done)
    {
        m_walk.clear();
        for (int press_ = 0; press_ < 300; ++press_) {
            J_DO(press(backward));
            m_walk << m_last;
            if (done(m_last))
                return;
        }
        QFAIL(qPrintable(QStringLiteral("Tab never got there:\n") + listed(m_walk)));
    }

    // The stops of a walk from the first to the last that a row holds (checkOrder fails on
    // anything else among them).
    static QList<Stop> rowsOf(const QList<Stop>& walked)
    {
        qsizetype first = 0, last = walked.size() - 1;
        while (first <= last && walked.at(first).message < 0)
            ++first;
        while (last >= first && walked.at(last).message < 0)
            --last;
        return walked.mid(first, last - first + 1);
    }

    // `stops`, reached one key after the other inside the conversation, go through the messages
    // in order (down or up), from the first (or last) message on unless `from` is given (whose
    // controls the stops start among): every message with controls comes, each control once, read
    // as the control it is, in view. An answer's own actions close it.
    void checkOrder(const QList<Stop>& stops, bool down, int from = -1)
    {
        const auto& messages = client.state().messages;
        const int count = int(messages.size());
        QVERIFY2(!stops.isEmpty(), "no control of the conversation was reached");
        QList<QWidget*> seen;
        int expected = from >= 0 ? from : (down ? 0 : count - 1);
        bool whole = from < 0;  // the stops hold all of `expected`'s controls
        QStringList names;
        const auto closeMessage = [&](int message) {
            if (!whole)
                return;
            if (messages[size_t(message)]->role == Role::User) {
                QVERIFY2(names.contains(QStringLiteral("Edit message")),
                         qPrintable(QStringLiteral("#%1 has no \"Edit message\":\n").arg(message) + listed(stops)));
                return;
            }
            QStringList actions = kAnswerActions;
            if (!down)
                std::reverse(actions.begin(), actions.end());
            const QStringList ends = down ? names.mid(names.size() - actions.size()) : names.mid(0, actions.size());
            QVERIFY2(ends == actions,
                     qPrintable(QStringLiteral("#%1's controls are %2\n").arg(message).arg(names.join(u'|')) +
                                listed(stops)));
        };
        for (const Stop& s : stops) {
            QVERIFY2(s.message >= 0, qPrintable(QStringLiteral("a stop outside the messages:\n") + listed(stops)));
            QVERIFY2(s.read.name != kJump,
                     qPrintable(QStringLiteral("\"Jump to latest\" among the rows:\n") + listed(stops)));
            if (s.message != expected) {
                QVERIFY2(
                    s.message == (down ? expected + 1 : expected - 1),
                    qPrintable(QStringLiteral("from #%1 the keyboard went to #%2:\n").arg(expected).arg(s.message) +
                               listed(stops)));
                J_DO(closeMessage(expected));
                names.clear();
                expected = s.message;
                whole = true;
            }
            names << s.read.name;
            QVERIFY2(!seen.contains(s.widget.data()),
                     qPrintable(QStringLiteral("%1 was reached twice:\n").arg(s.toString()) + listed(stops)));
            seen << s.widget.data();
            QVERIFY2(s.read.has(QStringLiteral("focused")) && s.read.has(QStringLiteral("showing")),
                     qPrintable(s.toString()));
            const QString role = kAnswerActions.mid(3).contains(s.read.name) ? QStringLiteral("check box")
                                                                             : QStringLiteral("push button");
            QVERIFY2(s.read.role == role, qPrintable(s.toString()));
            QVERIFY2(s.inView,
                     qPrintable(QStringLiteral("%1 is not in view, clear of \"Jump to latest\", as it has the keyboard")
                                    .arg(s.toString())));
        }
        J_DO(closeMessage(expected));
        QVERIFY2(expected == (down ? count - 1 : 0),
                 qPrintable(QStringLiteral("the keyboard stopped at #%1:\n").arg(expected) + listed(stops)));
    }

    DevServer server;
    Client client;
    AtSpiListener reader;
    Stop m_last;
    QList<Stop> m_walk;
};

LUMAQ_DESKTOP_TEST(ConversationKeysJourneys)

#include "tst_conversation_keys_journeys.moc"
