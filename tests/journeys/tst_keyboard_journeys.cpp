#include "accent_pixels.h"
#include "atspi_listener.h"
#include "journey_client.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/chat/chat_view.h"
#include "widgets/chat/message_list.h"
#include "widgets/chat/message_row.h"
#include "widgets/theme/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScrollArea>

using namespace Journey;

// A person who uses only the keyboard, from the sign-in page on: every control Tab reaches is in
// the order it stands, shows that it has the focus and is in view, Enter presses it, the menu keys
// open a row's menu, and Tab leaves a multi-line field. Where the keyboard is, and what it is on,
// is what a screen reader hears on the accessibility bus: the class runs on a private display,
// where the window reaches the bus.
class KeyboardJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        ATSPI_LISTEN(reader);
    }

    void signsInWithKeys()
    {
        J_WAIT_SHOWN("Email address");
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Email address"));
        type(server.demoIdentifier);
        key(Qt::Key_Return);
        J_WAIT_SHOWN("6-digit code");
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("6-digit code"));
        type(server.demoCode);
        J_WAIT_SHOWN("Type your city or town");
        J_DO(tabTo(QStringLiteral("Type your city or town")));
        type(QStringLiteral("Pune"));
        key(Qt::Key_Return);
        J_WAIT_GONE("Save city");
        J_WAIT_SHOWN("Message");
    }

    // Once round the frame from the composer: the left panel, the top bar, the conversation (the
    // life overview here), the composer, as they stand; no container stops Tab, and every stop
    // but the message field (its caret) shows an accent mark that goes with the focus.
    void tabGoesRoundTheFrameInItsOrder()
    {
        J_DO(tabTo(QStringLiteral("Send")));
        QStringList names;
        QList<QPointer<QWidget>> stops;
        QWidget* window = client.window();
        for (int press = 0; press < 150; ++press) {
            QWidget* at = focused();
            const QRect around(at->mapTo(window, QPoint(-5, -5)), at->size() + QSize(10, 10));
            const QImage shown = window->grab().toImage();
            key(Qt::Key_Tab);
            QWidget* next = focused();
            QVERIFY(next && next != at);
            // Heard where it went, named, and never on a container.
            ATSPI_HEARS_FOCUS_ON(reader, next);
            const AtSpiObject heard = reader.focused();
            QVERIFY2(!heard.name.isEmpty() && heard.role != u"panel" && heard.role != u"filler",
                     qPrintable(QStringLiteral("Tab went to %1, heard as %2").arg(describe(next), heard.toString())));
            // The message field shows its caret; a control that marks itself (an orbit's disc)
            // is looked at where it is made.
            if (press > 0 && nameOf(at) != u"Message" && !at->property("lumaqOwnFocusMark").toBool()) {
                const int marked = accentPixels(shown, around) - accentPixels(window->grab().toImage(), around);
                QVERIFY2(marked >= 12, qPrintable(QStringLiteral("%1 shows no focus mark (%2 accent pixels more)")
                                                      .arg(describe(at))
                                                      .arg(marked)));
            }
            QVERIFY2(!qobject_cast<QScrollArea*>(next) && next->objectName() != u"shell",
                     qPrintable(QStringLiteral("Tab stopped on the container %1").arg(describe(next))));
            names << heard.name;
            stops << next;
            if (heard.name == u"Message")
                break;
        }
        QCOMPARE(names.last(), QStringLiteral("Message"));
        // The panel from its top down, the top bar from the left, then the composer.
        const QStringList order{
            "Close sidebar", "New chat",           "Inbox",  "Refresh", "Account", "Reply language", "Model",
            "Settings",      "Add photos & files", "Message"};
        int last = -1;
        for (const QString& name : order) {
            const int at = names.indexOf(name);
            QVERIFY2(at > last,
                     qPrintable(QStringLiteral("\"%1\" is not where it stands: %2").arg(name, names.join(u'|'))));
            last = at;
        }
        // Between the top bar and the composer: what the conversation shows.
        const int from = names.indexOf(QStringLiteral("Settings")) + 1;
        const int to = names.indexOf(QStringLiteral("Add photos & files"));
        QVERIFY2(to > from, "the life overview has no stop");
        for (int i = from; i < to; ++i) {
            bool inConversation = false;
            for (QWidget* p = stops[i]; p && !inConversation; p = p->parentWidget())
                inConversation = qobject_cast<ChatView*>(p) != nullptr;
            QVERIFY2(inConversation,
                     qPrintable(describe(stops[i]) + QStringLiteral(" stands between the top bar and the composer")));
        }
    }

    void sendsAndUsesAnAnswerWithKeys()
    {
        J_DO(tabTo(QStringLiteral("Message")));
        type(QStringLiteral("hello"));
        key(Qt::Key_Return);
        J_DO(client.waitForAnswer());
        J_WAIT(lastAnswerDrawn(), QStringLiteral("the answer's end is not drawn"));
        // Up from the composer to the answer's Copy, which Enter presses.
        for (int press = 0; press < 20 && focusedName() != u"Copy"; ++press) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY2(whyNotReachable(focused()).isEmpty(),
                     qPrintable(describe(focused()) + u' ' + whyNotReachable(focused())));
        }
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Copy"));
        key(Qt::Key_Return);
        J_WAIT(client.message() == u"Copied", QStringLiteral("Enter on Copy said \"%1\"").arg(client.message()));
    }

    void opensAChatRowsMenuWithKeys_data()
    {
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void opensAChatRowsMenuWithKeys()
    {
        QFETCH(int, menuKey);
        QFETCH(int, modifiers);
        J_DO(tabTo(QStringLiteral("hello")));
        reader.clear();
        key(menuKey, Qt::KeyboardModifiers(modifiers));
        J_WAIT(openMenu() && menuEntries().contains(QStringLiteral("Rename")),
               QStringLiteral("the menu keys opened %1").arg(menuEntries().join(u',')));
        // Heard on one of its entries.
        const std::optional<AtSpiEvent> entry = reader.waitFor([](const AtSpiEvent& e) {
            return e.kind == u"object:state-changed:focused" && e.detail1 == 1 && e.source.role == u"menu item";
        });
        QVERIFY2(entry && menuEntries().contains(entry->source.name),
                 qPrintable(reader.heard(QStringLiteral("object:state-changed:focused"))));
        key(Qt::Key_Escape);
        J_WAIT(!openMenu(), QStringLiteral("Escape left the menu open"));
    }

    // A form in an answer: Tab moves from field to field, out of "Anything else" too, each one
    // scrolled into view, and Enter on "Save preferences" sends it.
    void fillsAFormWithKeys()
    {
        J_DO(tabTo(QStringLiteral("Message")));
        type(QStringLiteral("card kinds"));
        key(Qt::Key_Return);
        J_DO(client.waitForAnswer());
        J_WAIT(lastAnswerDrawn(), QStringLiteral("the answer's end is not drawn"));
        // Up from the composer through the answer to the form's first field, each stop in view.
        for (int press = 0; press < 200 && focusedName() != u"Monthly take-home pay"; ++press) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY2(whyNotReachable(focused()).isEmpty(),
                     qPrintable(describe(focused()) + u' ' + whyNotReachable(focused())));
        }
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Monthly take-home pay"));
        type(QStringLiteral("52000"));
        key(Qt::Key_Tab);
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Main goal"));
        key(Qt::Key_Down);  // the first goal
        J_DO(tabTo(QStringLiteral("Anything else")));
        type(QStringLiteral("Rent goes up in May"));
        key(Qt::Key_Tab);
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Save preferences"));
        QVERIFY2(whyNotReachable(focused()).isEmpty(), qPrintable(whyNotReachable(focused())));
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Answered");
    }

    // The settings window from the top bar's button, its sections in the order they stand.
    void walksTheSettingsInTheirOrder()
    {
        J_DO(tabTo(QStringLiteral("Settings")));
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Search settings");
        J_DO(tabTo(QStringLiteral("Keyboard")));
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Restore defaults");
        J_DO(expectOrder({"Use the shortcut for Send message", "Restore defaults", "Search settings"}));

        J_DO(tabTo(QStringLiteral("Plugins")));
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Add MCP server");
        J_DO(expectOrder({"Connect Zapier", "Add MCP server", "Search settings"}));

        J_DO(tabTo(QStringLiteral("Account")));
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Edit name");
        J_DO(tabTo(QStringLiteral("Edit name")));
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Change photo");
        J_DO(expectOrder({"Change photo", "Display name", "Username", "Save"}));
        J_DO(client.closeEverything());
    }

private:
    // The last answer's row shows its actions (the list draws a finished reply with its next
    // frame): what a person waits to see before going up to it.
    bool lastAnswerDrawn() const
    {
        auto* list = client.window()->findChild<MessageList*>();
        const auto& messages = client.state().messages;
        MessageRow* row = list && !messages.empty() ? list->rowFor(messages.back().get()) : nullptr;
        return row && find(QStringLiteral("Copy"), row);
    }

    // Presses Tab until the control named `name` has the focus (a bounded number of times).
    void tabTo(const QString& name)
    {
        for (int press = 0; press < 200 && focusedName() != name; ++press)
            key(Qt::Key_Tab);
        QVERIFY2(focusedName() == name, qPrintable(QStringLiteral("Tab never reached \"%1\"").arg(name)));
    }

    // Once round with Tab from where the focus is, the controls named `names` are heard in this
    // order (the round counted from the first of them).
    void expectOrder(const QStringList& names)
    {
        QWidget* start = focused();
        ATSPI_HEARS_FOCUS_ON(reader, start);
        QStringList round{reader.focused().name};
        for (int press = 0; press < 120; ++press) {
            key(Qt::Key_Tab);
            if (focused() == start)
                break;
            ATSPI_HEARS_FOCUS_ON(reader, focused());
            round << reader.focused().name;
        }
        const qsizetype from = round.indexOf(names.first());
        QVERIFY2(from >= 0,
                 qPrintable(QStringLiteral("Tab never reached \"%1\": %2").arg(names.first(), round.join(u'|'))));
        const QStringList walked = round.mid(from) + round.mid(0, from);
        int last = -1;
        for (const QString& name : names) {
            const int at = walked.indexOf(name);
            QVERIFY2(at > last, qPrintable(QStringLiteral("\"%1\" is out of order: %2").arg(name, walked.join(u'|'))));
            last = at;
        }
    }

    DevServer server;
    Client client;
    AtSpiListener reader;
};

LUMAQ_DESKTOP_TEST(KeyboardJourneys)
#include "tst_keyboard_journeys.moc"
