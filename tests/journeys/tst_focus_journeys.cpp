#include "atspi_listener.h"
#include "journey_client.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "state/app_state.h"

#include <QAbstractScrollArea>
#include <QApplication>

using namespace Journey;

namespace {

// Moves the keyboard with Tab (or Shift+Tab) until the control named `name` has it, as a person
// who uses only the keyboard does.
void tabTo(const QString& name, bool backward = true)
{
    for (int press = 0; press < 400 && focusedName() != name; ++press)
        key(Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY2(
        focusedName() == name,
        qPrintable(QStringLiteral("Tab never reached \"%1\" (the keyboard is on %2)").arg(name, describe(focused()))));
}

}  // namespace

// After each action the keyboard is where the person acts next: in the composer once the action
// ends in the chat (signed in, a new chat, a comment or a form sent, an answer written anew), on
// the field a picker set, and back on the button that opened a page once the page is left. Each
// action is done as a person with the keyboard alone does it, and where the keyboard is is what a
// screen reader hears on the accessibility bus (the class runs on a private display, where the
// window reaches the bus).
class FocusJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        ATSPI_LISTEN(reader);
    }

    // The keyboard starts in the e-mail field; the code signs in by itself; the place asked for
    // once is typed and saved with Enter; the chat then takes the keyboard in its composer.
    void signingInEndsInTheComposer()
    {
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Email address"));
        type(server.demoIdentifier);
        J_KEY(Qt::Key_Return);
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("6-digit code"));
        type(server.demoCode);
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Type your city or town"));
        type(QStringLiteral("Pune"));
        J_KEY(Qt::Key_Return);
        J_WAIT_GONE("Save city");
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Message"));
    }

    // The frame's "new chat" keys start a chat that is written in the composer, wherever the
    // keyboard was.
    void aNewChatByItsKeysIsWrittenInTheComposer()
    {
        J_DO(client.send(QStringLiteral("Plan my week")));
        J_DO(client.waitForAnswer());
        J_DO(tabTo(QStringLiteral("Good response")));
        J_KEY(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        J_WAIT(client.state().messages.empty(), QStringLiteral("Ctrl+Shift+O started no new chat"));
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Message"));
    }

    // "Bad response" opens its comment field with the keyboard in it; the comment sent with
    // Enter rates the answer, and the person goes on in the composer.
    void aCommentSentLeavesTheKeyboardInTheComposer()
    {
        J_DO(client.send(QStringLiteral("Plan my week")));
        J_DO(client.waitForAnswer());
        J_DO(tabTo(QStringLiteral("Bad response")));
        J_KEY(Qt::Key_Space);
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("What went wrong?"));
        type(QStringLiteral("too long"));
        J_KEY(Qt::Key_Return);
        J_WAIT_GONE("What went wrong?");
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Message"));
    }

    // "Regenerate" writes the answer anew under the button: the keyboard goes to the composer,
    // not to whatever control follows the button.
    void regeneratingLeavesTheKeyboardInTheComposer()
    {
        const std::optional<QString> before = client.state().messages.back()->runId;
        J_DO(tabTo(QStringLiteral("Regenerate")));
        J_KEY(Qt::Key_Space);
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Message"));
        J_WAIT(client.state().messages.back()->runId != before && !client.state().streaming(),
               QStringLiteral("the answer was not written anew"));
        J_DO(client.waitForAnswer());
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Message"));
    }

    // A date picked with the keys stays on its field, which reads the date as its value; a
    // choice made with the keys keeps the drop-down's name; the form sent leaves the keyboard in
    // the composer, not on another card. Nothing but keys: every field is reached with Tab (the
    // conversation scrolls to it) and every button pressed with a key.
    void aFormIsFilledAndSentWithTheKeyboard()
    {
        J_DO(askForTheForm());
        J_DO(tabTo(QStringLiteral("Start on")));
        J_KEY(Qt::Key_Space);
        J_WAIT(client.openDialog(), QStringLiteral("Space on \"Start on\" opened no picker"));
        J_KEY(Qt::Key_Right);
        J_KEY(Qt::Key_Return);
        J_WAIT(!client.openDialog(), QStringLiteral("Enter left the picker open"));
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Start on"));
        QCOMPARE(QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Value),
                 QStringLiteral("2026-04-02"));

        J_DO(tabTo(QStringLiteral("Main goal")));
        J_KEY(Qt::Key_Down);
        // The drop-down keeps its name with a choice made; the choice is its value.
        J_WAIT(focusedName() == QLatin1String("Main goal") &&
                   QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Value) ==
                       QLatin1String("Build an emergency fund"),
               QStringLiteral("after Down \"Main goal\" reads as \"%1\", value \"%2\"")
                   .arg(focusedName(), QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Value)));
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Main goal"));
        QCOMPARE(reader.waitForObject(reader.focused().path).name, QStringLiteral("Main goal"));
        J_DO(tabTo(QStringLiteral("Monthly take-home pay")));
        type(QStringLiteral("90000"));
        J_DO(tabTo(QStringLiteral("Save preferences"), false));
        QVERIFY2(whyNotReachable(focused()).isEmpty(), qPrintable(whyNotReachable(focused())));
        J_KEY(Qt::Key_Return);
        J_WAIT_SHOWN("Answered");
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Message"));
    }

    // A page pushed over the chat is left with its back button or with Escape, and the keyboard
    // goes back to the button that opened it.
    void aPageLeftGivesTheKeyboardBackToItsButton_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Back") << false;
        QTest::newRow("Escape") << true;
    }
    void aPageLeftGivesTheKeyboardBackToItsButton()
    {
        QFETCH(bool, escape);
        J_DO(tabTo(QStringLiteral("Ideas")));
        J_KEY(Qt::Key_Space);
        J_WAIT_SHOWN("Look again");
        if (escape) {
            J_KEY(Qt::Key_Escape);
        } else {
            J_DO(tabTo(QStringLiteral("Back")));
            J_KEY(Qt::Key_Space);
        }
        J_WAIT_GONE("Look again");
        ATSPI_HEARS_FOCUS(reader, QStringLiteral("Ideas"));
    }

private:
    // A reply that asks with a form of its own (answers are kept per form for the session, so it
    // is not one another journey sends).
    void askForTheForm()
    {
        server.nextEvents(boost::json::parse(R"([
            {"event": "token", "data": {"content": "A few questions first."}},
            {"event": "card", "data": {"kind": "form", "id": "focus-journey-form", "payload": {
                "title": "Budget preferences", "submit_label": "Save preferences", "fields": [
                    {"name": "income", "label": "Monthly take-home pay", "type": "number", "required": true},
                    {"name": "goal", "label": "Main goal", "type": "select", "required": true, "options": [
                        {"label": "Build an emergency fund", "value": "emergency"},
                        {"label": "Save for a car", "value": "car"}]},
                    {"name": "start", "label": "Start on", "type": "date", "default": "2026-04-01"}]}}}
        ])").as_array());
        J_DO(client.send(QStringLiteral("set up my budget")));
        J_WAIT(client.state().messages.back()->cards.size() == 1 && !client.state().streaming(),
               QStringLiteral("the form never came"));
        J_DO(client.waitForAnswer());
    }

    DevServer server;
    Client client;
    AtSpiListener reader;
};

LUMAQ_DESKTOP_TEST(FocusJourneys)

#include "tst_focus_journeys.moc"
