#include "journey_client.h"
#include "page_routes.h"
#include "atspi_listener.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/panel/recent_chats.h"

#include <QAccessible>

using namespace Journey;

// What a screen reader reads in the real window: the role, the states and the name of the
// painted controls of every part of the app (rows that are buttons or selected items, pickers
// and chips that show a value, dialogs named by their titles), read on the accessibility bus,
// and what it hears there when something changes (a tile or a heading that opens, a floating
// message, the assistant starting to think). The class runs on a private display, where the
// window reaches the bus.
class ScreenReaderJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Chats of an earlier day, under a heading of their own.
        QCOMPARE(server
                     .request("POST", QStringLiteral("/__dev/threads"),
                              boost::json::object{{"count", 2}, {"hours_apart", 0}, {"hours_ago", 50}})
                     .status,
                 200);
        QVERIFY(client.start(server));
    }

    // The sign-in page's e-mail field, named by the hint it shows, reads that hint once, as its
    // name: no description says it again.
    void theEmailFieldIsNamedOnce()
    {
        J_WAIT_SHOWN("Email address");
        J_WAIT(focusedName() == u"Email address", QStringLiteral("the page starts on %1").arg(describe(focused())));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        J_KEY(Qt::Key_Tab);
        J_KEY(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Email address"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("object:state-changed:focused"))));
        const AtSpiObject field = reader.focused();
        QCOMPARE(field.role, QStringLiteral("text"));
        QVERIFY2(field.description.isEmpty(),
                 qPrintable(QStringLiteral("the field is described as \"%1\"").arg(field.description)));
    }

    // The six boxes of the sign-in code are one text entry whose text is the digits typed. (The
    // sign-in goes on to its end before the entry is judged: the tests after it need it.)
    void theCodeIsATextEntry()
    {
        J_WAIT_SHOWN("Email address");
        J_TYPE("Email address", server.demoIdentifier);
        J_KEY(Qt::Key_Return);
        J_WAIT_SHOWN("6-digit code");
        QWidget* boxes = find(QStringLiteral("6-digit code"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(boxes);
        const QAccessible::Role role = face->role();
        const bool editable = face->state().editable;
        J_WAIT(boxes->hasFocus(), QStringLiteral("the code boxes do not have the keyboard"));
        type(server.demoCode.left(3));
        const QString value = face->text(QAccessible::Value);
        QAccessibleTextInterface* text = face->textInterface();
        const QString shownText = text ? text->text(0, text->characterCount()) : QString();
        type(server.demoCode.mid(3));
        J_WAIT_SHOWN("Type your city or town");
        J_TYPE("Type your city or town", QStringLiteral("Pune"));
        J_CLICK("Save city");
        J_WAIT_GONE("Save city");
        J_DO(client.send(QStringLiteral("Plan my week")));
        J_DO(client.waitForAnswer());

        QCOMPARE(role, QAccessible::EditableText);
        QVERIFY(editable);
        QCOMPARE(value, server.demoCode.left(3));
        QCOMPARE(shownText, server.demoCode.left(3));
    }

    void controlsReadWhatTheyAre_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");          // as read on the bus
        QTest::addColumn<QStringList>("states");  // as read on the bus; "-x": x is off
        QTest::addColumn<QString>("value");       // "*": any value but none
        const auto settings = [](const char* section) {
            return QStringList{QStringLiteral("key:,"), QStringLiteral("wait:Search settings"),
                               QStringLiteral("click:") + QString::fromUtf8(section)};
        };
        const QStringList chat;
        const QStringList none;
        // clang-format off
        QTest::newRow("the open chat in the list") << chat << "Plan my week" << "list item" << QStringList{"selectable", "selected", "focusable"} << "";
        QTest::newRow("today's heading is no control") << chat << "Today" << "heading" << QStringList{"-focusable"} << "";
        // The tile stays open for the rows after it.
        QTest::newRow("one app's connect button") << QStringList{"click:Inbox"} << "Connect Gmail" << "push button" << none << "";
        QTest::newRow("another app's connect button") << chat << "Connect Google Calendar" << "push button" << none << "";
        QTest::newRow("the model picker") << chat << "Model" << "combo box" << none << "Auto";
        QTest::newRow("the reply language picker") << chat << "Reply language" << "combo box" << none << "*";
        QTest::newRow("a rating given") << QStringList{"click:Good response"} << "Good response" << "check box" << QStringList{"checked", "pressed"} << "";
        QTest::newRow("a rating not given") << QStringList{"click:Good response"} << "Bad response" << "check box" << QStringList{"-checked", "-pressed"} << "";
        QTest::newRow("the chat search is a dialog") << QStringList{"key:k"} << "Search chats" << "dialog" << none << "";
        QTest::newRow("a chat found") << QStringList{"key:k"} << "Plan my week" << "push button" << QStringList{"focusable"} << "";
        QTest::newRow("the shortcuts dialog") << QStringList{"key:/"} << "Keyboard shortcuts" << "dialog" << none << "";
        QTest::newRow("the open settings section") << settings("General") << "General" << "list item" << QStringList{"selected"} << "";
        QTest::newRow("another settings section") << settings("General") << "Notifications" << "list item" << QStringList{"selectable", "-selected"} << "";
        QTest::newRow("a settings picker") << settings("General") << "Appearance" << "combo box" << none << "*";
        QTest::newRow("a plugins row") << settings("Plugins") << "Browse plugins" << "push button" << QStringList{"focusable"} << "";
        QTest::newRow("the permission mode") << settings("Plugins") << "Permission mode" << "push button" << none << "*";
        QTest::newRow("model improvement") << settings("Data controls") << "Model improvement" << "push button" << none << "*";
        QTest::newRow("the active sessions") << settings("Security and login") << "Show active sessions" << "push button" << none << "*";
        QTest::newRow("the name") << settings("Account") << "Edit name" << "push button" << none << "*";
        QTest::newRow("the username") << settings("Account") << "Edit username" << "push button" << none << "*";
        QTest::newRow("the e-mail") << settings("Account") << "Change email" << "push button" << none << "*";
        QTest::newRow("stored files") << settings("Storage") << "Files" << "push button" << QStringList{"focusable"} << "";
        QTest::newRow("stored images") << settings("Storage") << "Images" << "push button" << QStringList{"focusable"} << "";
        QTest::newRow("the period of the analytics") << settings("Analytics") << "Period" << "page tab list" << QStringList{"focusable"} << "7d";
        QTest::newRow("a key chip") << settings("Keyboard") << "Change the shortcut for New chat" << "push button" << none << "Ctrl+Shift+O";
        // clang-format on
    }
    void controlsReadWhatTheyAre()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QStringList, states);
        QFETCH(QString, value);
        J_DO(PageRoute::open(client, route));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        // Of the controls shown with that name, the one that reads on the bus as `role`.
        QWidget* control = nullptr;
        AtSpiObject read;
        QStringList seen;
        const auto readAs = [&] {
            seen.clear();
            for (QWidget* w : allNamed(name)) {
                const AtSpiObject object = reader.waitForObject(AtSpiListener::pathOf(w));
                seen << object.toString();
                if (object.read && object.role == role && object.name == name) {
                    control = w;
                    read = object;
                    return true;
                }
            }
            return false;
        };
        J_WAIT(readAs(), QStringLiteral("nothing named \"%1\" reads as %2 on the bus; named so: %3")
                             .arg(name, role, seen.isEmpty() ? QStringLiteral("nothing") : seen.join(u',')));
        for (const QString& flag : states) {
            const bool off = flag.startsWith(u'-');
            QVERIFY2(read.has(off ? flag.mid(1) : flag) != off, qPrintable(read.toString()));
        }
        // The value as the control's interface gives it to the bridge.
        const QString given = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Value);
        if (value == u"*")
            QVERIFY2(!given.isEmpty(), qPrintable(QStringLiteral("\"%1\" reads no value").arg(name)));
        else
            QCOMPARE(given, value);
    }

    // What opens and closes says so on the bus: its header's expanded state changes, which a
    // screen reader speaks for the focused control, and reads so.
    void whatOpensSaysSo()
    {
        J_DO(PageRoute::open(client, {}));
        QStringList days = client.window()->findChild<RecentChats*>()->headings();
        days.removeAll(QStringLiteral("Today"));
        QVERIFY2(!days.isEmpty(), "the chats of an earlier day are not listed");
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        const QString expanded = QStringLiteral("object:state-changed:expanded");
        for (const QString& header : {QStringLiteral("Money"), days.first()}) {
            for (const bool open : {true, false}) {
                reader.clear();
                J_CLICK(header);
                const std::optional<AtSpiEvent> heard = reader.waitFor(expanded, header, kWaitMs);
                QVERIFY2(heard, qPrintable(header + u' ' + reader.heard(expanded)));
                QCOMPARE(heard->detail1, open ? 1 : 0);
                // Read anew as the focused control, which is what a screen reader speaks.
                QVERIFY2(reader.waitForFocus(header, kWaitMs),
                         qPrintable(reader.heard(QStringLiteral("object:state-changed:focused"))));
                const AtSpiObject read = reader.waitForObject(heard->path);
                QVERIFY2(read.has(QStringLiteral("expandable")), qPrintable(read.toString()));
                QVERIFY2(read.has(QStringLiteral("expanded")) == open, qPrintable(read.toString()));
                QVERIFY2(read.has(QStringLiteral("collapsed")) == !open, qPrintable(read.toString()));
            }
        }
    }

    // The dots that show while the assistant thinks and every floating message are spoken as
    // notifications as they show.
    void whatChangesIsAnnounced()
    {
        J_DO(PageRoute::open(client, {}));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        const QString showing = QStringLiteral("object:state-changed:showing");
        const auto spoken = [&](const QString& notice) {
            return reader
                .waitFor(
                    [&](const AtSpiEvent& e) {
                        return e.kind == showing && e.detail1 == 1 && e.source.role == u"notification" &&
                               e.source.name == notice;
                    },
                    kWaitMs)
                .has_value();
        };
        server.nextEvents(boost::json::array{
            boost::json::object{{"delay_ms", 400}, {"event", "token"}, {"data", {{"content", "Thought it over."}}}}});
        J_DO(client.send(QStringLiteral("think about it")));
        QVERIFY2(spoken(QStringLiteral("Assistant is thinking")), qPrintable(reader.heard(showing)));
        J_DO(client.waitForAnswer());
        J_CLICK("Copy");
        QVERIFY2(spoken(QStringLiteral("Copied")), qPrintable(reader.heard(showing)));
        J_TYPE("Message", QString());
        J_KEY(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(spoken(QStringLiteral("Thinking on (Deep)")), qPrintable(reader.heard(showing)));
    }

    // The terminal's receipts are a list, one item per command run, named by the command and how
    // it ended: the box that scrolls them reads as that list, and a receipt in view as an item of it.
    void theTerminalListsTheCommandsRun()
    {
        J_DO(PageRoute::open(client, {}));
        J_CLICK(QString::fromUtf8("Computer \u2014 what the agent ran, its files"));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        const auto shownReceipt = [&]() -> QWidget* {
            for (auto* list : client.window()->findChildren<LazyRows*>())
                if (list->isVisible() && list->accessibleName() == u"Commands run")
                    for (int row : list->builtRows())
                        if (list->row(row)->isVisible())
                            return list->row(row);
            return nullptr;
        };
        J_WAIT(shownReceipt(), QStringLiteral("no receipt of the commands run so far showed"));
        const AtSpiObject receipt = reader.waitForObject(AtSpiListener::pathOf(shownReceipt()));
        QVERIFY2(receipt.role == u"list item" && receipt.name.contains(QLatin1String(", exit ")),
                 qPrintable(receipt.toString()));
        QStringList held;
        bool inTheList = false;
        for (const AtSpiObject& a : reader.waitForAncestors(receipt.path, 3)) {
            held << a.toString();
            inTheList = inTheList || (a.role == u"list" && a.name == u"Commands run");
        }
        QVERIFY2(inTheList, qPrintable(QStringLiteral("the receipt is held by ") + held.join(QStringLiteral(" < "))));
        J_CLICK("Back");
    }

private:
    DevServer server;
    Client client;
};

LUMAQ_DESKTOP_TEST(ScreenReaderJourneys)

#include "tst_screen_reader_journeys.moc"
