#include "journey_client.h"
#include "page_routes.h"
#include "screen_reader_listener.h"
#include "test_registry.h"

#include "state/app_state.h"

#include <QAccessible>

using namespace Journey;

namespace {

// The shown widget named `name` that reads as `role`, or null.
QWidget* readingAs(const QString& name, QAccessible::Role role)
{
    for (QWidget* w : allNamed(name))
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w); face && face->role() == role)
            return w;
    return nullptr;
}

QString rolesNamed(const QString& name)
{
    QStringList roles;
    for (QWidget* w : allNamed(name))
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w))
            roles << QStringLiteral("%1 (role 0x%2)").arg(describe(w)).arg(int(face->role()), 0, 16);
    return roles.isEmpty() ? QStringLiteral("nothing") : roles.join(QStringLiteral(", "));
}

bool readerHasState(const QAccessible::State& s, const QString& flag)
{
    if (flag == u"selected")
        return s.selected;
    if (flag == u"selectable")
        return s.selectable;
    if (flag == u"expandable")
        return s.expandable;
    if (flag == u"expanded")
        return s.expanded;
    if (flag == u"collapsed")
        return s.collapsed;
    if (flag == u"checked")
        return s.checked;
    if (flag == u"pressed")
        return s.pressed;
    if (flag == u"focusable")
        return s.focusable;
    if (flag == u"editable")
        return s.editable;
    if (flag == u"hasPopup")
        return s.hasPopup;
    return false;
}

}  // namespace

// What a screen reader reads in the real window, read from the accessibility tree: the role, the
// states, the name and the value of the painted controls of every part of the app (rows that are
// buttons or selected items, tiles that expand, pickers and chips that show a value, dialogs
// named by their titles), and what it is told when something changes (a floating message, the
// assistant starting to think).
class ScreenReaderJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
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
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("states");  // "-x": x is off
        QTest::addColumn<QString>("value");       // "*": any value but none
        const auto settings = [](const char* section) {
            return QStringList{QStringLiteral("key:,"), QStringLiteral("wait:Search settings"),
                               QStringLiteral("click:") + QString::fromUtf8(section)};
        };
        const QStringList chat;
        const QStringList none;
        // clang-format off
        QTest::newRow("the open chat in the list") << chat << "Plan my week" << int(QAccessible::ListItem) << QStringList{"selectable", "selected", "focusable"} << "";
        QTest::newRow("today's heading is no control") << chat << "Today" << int(QAccessible::Heading) << QStringList{"-focusable"} << "";
        QTest::newRow("a closed tile") << chat << "Money" << int(QAccessible::Button) << QStringList{"expandable", "collapsed", "-expanded"} << "";
        // The tile stays open for the rows after it.
        QTest::newRow("an open tile") << QStringList{"click:Inbox"} << "Inbox" << int(QAccessible::Button) << QStringList{"expandable", "expanded"} << "";
        QTest::newRow("one app's connect button") << chat << "Connect Gmail" << int(QAccessible::Button) << none << "";
        QTest::newRow("another app's connect button") << chat << "Connect Google Calendar" << int(QAccessible::Button) << none << "";
        QTest::newRow("the model picker") << chat << "Model" << int(QAccessible::ComboBox) << QStringList{"hasPopup"} << "Auto";
        QTest::newRow("the reply language picker") << chat << "Reply language" << int(QAccessible::ComboBox) << QStringList{"hasPopup"} << "*";
        QTest::newRow("a rating given") << QStringList{"click:Good response"} << "Good response" << int(QAccessible::Button) << QStringList{"checked", "pressed"} << "";
        QTest::newRow("a rating not given") << QStringList{"click:Good response"} << "Bad response" << int(QAccessible::Button) << QStringList{"-checked", "-pressed"} << "";
        QTest::newRow("the chat search is a dialog") << QStringList{"key:k"} << "Search chats" << int(QAccessible::Dialog) << none << "";
        QTest::newRow("a chat found") << QStringList{"key:k"} << "Plan my week" << int(QAccessible::Button) << QStringList{"focusable"} << "";
        QTest::newRow("the shortcuts dialog") << QStringList{"key:/"} << "Keyboard shortcuts" << int(QAccessible::Dialog) << none << "";
        QTest::newRow("the open settings section") << settings("General") << "General" << int(QAccessible::ListItem) << QStringList{"selected"} << "";
        QTest::newRow("another settings section") << settings("General") << "Notifications" << int(QAccessible::ListItem) << QStringList{"selectable", "-selected"} << "";
        QTest::newRow("a settings picker") << settings("General") << "Appearance" << int(QAccessible::ComboBox) << QStringList{"hasPopup"} << "*";
        QTest::newRow("a plugins row") << settings("Plugins") << "Browse plugins" << int(QAccessible::Button) << QStringList{"focusable"} << "";
        QTest::newRow("the permission mode") << settings("Plugins") << "Permission mode" << int(QAccessible::Button) << none << "*";
        QTest::newRow("model improvement") << settings("Data controls") << "Model improvement" << int(QAccessible::Button) << none << "*";
        QTest::newRow("the active sessions") << settings("Security and login") << "Show active sessions" << int(QAccessible::Button) << none << "*";
        QTest::newRow("the name") << settings("Account") << "Edit name" << int(QAccessible::Button) << none << "*";
        QTest::newRow("the username") << settings("Account") << "Edit username" << int(QAccessible::Button) << none << "*";
        QTest::newRow("the e-mail") << settings("Account") << "Change email" << int(QAccessible::Button) << none << "*";
        QTest::newRow("stored files") << settings("Storage") << "Files" << int(QAccessible::Button) << QStringList{"focusable"} << "";
        QTest::newRow("stored images") << settings("Storage") << "Images" << int(QAccessible::Button) << QStringList{"focusable"} << "";
        QTest::newRow("the period of the analytics") << settings("Analytics") << "Period" << int(QAccessible::PageTabList) << QStringList{"focusable"} << "7d";
        QTest::newRow("a key chip") << settings("Keyboard") << "Change the shortcut for New chat" << int(QAccessible::Button) << none << "Ctrl+Shift+O";
        // clang-format on
    }
    void controlsReadWhatTheyAre()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QStringList, states);
        QFETCH(QString, value);
        J_DO(PageRoute::open(client, route));
        J_WAIT(readingAs(name, QAccessible::Role(role)),
               QStringLiteral("nothing named \"%1\" reads as role 0x%2; named so: %3")
                   .arg(name)
                   .arg(role, 0, 16)
                   .arg(rolesNamed(name)));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(readingAs(name, QAccessible::Role(role)));
        const QAccessible::State state = face->state();
        for (const QString& flag : states) {
            const bool off = flag.startsWith(u'-');
            QVERIFY2(readerHasState(state, off ? flag.mid(1) : flag) != off,
                     qPrintable(QStringLiteral("\"%1\" is %2 %3").arg(name, off ? "" : "not", flag.mid(off ? 1 : 0))));
        }
        const QString read = face->text(QAccessible::Value);
        if (value == u"*")
            QVERIFY2(!read.isEmpty(), qPrintable(QStringLiteral("\"%1\" reads no value").arg(name)));
        else
            QCOMPARE(read, value);
    }

    // The dots that show while the assistant thinks are announced as they show, and every
    // floating message raises an alert.
    void whatChangesIsAnnounced()
    {
        J_DO(PageRoute::open(client, {}));
        ScreenReaderListener listener;
        server.nextEvents(boost::json::array{
            boost::json::object{{"delay_ms", 400}, {"event", "token"}, {"data", {{"content", "Thought it over."}}}}});
        J_DO(client.send(QStringLiteral("think about it")));
        J_WAIT(!listener.names(QAccessible::ObjectShow).filter(QStringLiteral("Assistant is thinking")).isEmpty(),
               QStringLiteral("the thinking dots were not announced"));
        for (const HeardEvent& e : listener.events())
            if (e.name == u"Assistant is thinking" && e.type == QAccessible::ObjectShow)
                QCOMPARE(e.role, QAccessible::Notification);
        J_DO(client.waitForAnswer());
        J_CLICK("Copy");
        J_WAIT(listener.names(QAccessible::Alert).contains(QStringLiteral("Copied")),
               QStringLiteral("\"Copied\" raised no alert (alerts: %1)")
                   .arg(listener.names(QAccessible::Alert).join(QStringLiteral(", "))));
        J_TYPE("Message", QString());
        J_KEY(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        J_WAIT(listener.names(QAccessible::Alert).contains(QStringLiteral("Thinking on (Deep)")),
               QStringLiteral("\"Thinking on (Deep)\" raised no alert (alerts: %1)")
                   .arg(listener.names(QAccessible::Alert).join(QStringLiteral(", "))));
    }

private:
    DevServer server;
    Client client;
};

LUMAQ_TEST(ScreenReaderJourneys)

#include "tst_screen_reader_journeys.moc"
