#include "journey_client.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "state/app_state.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

using namespace Journey;

// Editing a sent message and sending it again, with the editor left open while the person does
// other things: pages pushed over the chat and closed again, answers rated, typing elsewhere.
// "Save & send" once ended the process this way (the row rebuilt under the button that was
// being pressed); the rounds repeat it with the editor open across everything.
class EditJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        J_DO(client.send(QStringLiteral("Plan my week")));
        J_DO(client.waitForAnswer());
        J_WAIT_SHOWN("Good response");
    }

    // "Edit message" opens the editor with the keyboard after the message: typing at once adds to
    // its end. "Cancel" leaves the message as it was.
    void editMessageTypesAtTheEnd()
    {
        J_WAIT_SHOWN("Edit message");
        hover(find(QStringLiteral("Edit message")));
        J_CLICK("Edit message");
        J_WAIT(nameOf(focused()) == QStringLiteral("Edited message"),
               QStringLiteral("the editor did not take the keyboard (it is at %1)").arg(describe(focused())));
        Journey::type(QStringLiteral(" and next"));
        auto* editor = qobject_cast<QTextEdit*>(focused());
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Plan my week and next"));
        J_CLICK("Cancel");
        J_WAIT_GONE("Save & send");
        QCOMPARE(client.state().messages.front()->text, QStringLiteral("Plan my week"));
    }

    void editLeaveOpenNavigateRateAndResend_data()
    {
        QTest::addColumn<QString>("rating");  // pressed under the answer while the editor is open
        QTest::addColumn<bool>("comment");    // "Bad response" is followed by a comment
        QTest::newRow("good, then Activity and Tasks & goals") << QStringLiteral("Good response") << false;
        QTest::newRow("bad with a comment") << QStringLiteral("Bad response") << true;
        QTest::newRow("good again") << QStringLiteral("Good response") << false;
        QTest::newRow("bad again") << QStringLiteral("Bad response") << true;
        QTest::newRow("one more round") << QStringLiteral("Good response") << false;
    }

    void editLeaveOpenNavigateRateAndResend()
    {
        QFETCH(QString, rating);
        QFETCH(bool, comment);
        const int round = ++m_round;
        const int runsBefore = runCount();

        // The pencil shows while the pointer is over the message.
        J_WAIT_SHOWN("Edit message");
        hover(find(QStringLiteral("Edit message")));
        J_CLICK("Edit message");
        J_WAIT_SHOWN("Save & send");
        J_WAIT_SHOWN("Edited message");

        // The editor stays open while pages come and go over the chat.
        J_CLICK("Activity");
        J_WAIT_SHOWN("Back");
        J_DO(backToChat());
        J_CLICK("Tasks & goals");
        J_WAIT_SHOWN("Back");
        J_DO(backToChat());
        // Keys that go wherever the keyboard is after "Back".
        Journey::type(QStringLiteral("zz"));
        J_WAIT_SHOWN("Save & send");

        J_CLICK(rating);
        if (comment) {
            J_WAIT(find(QStringLiteral("What went wrong?")),
                   QStringLiteral("\"Bad response\" opened no comment field (the answer is rated \"%1\"; %2; %3)")
                       .arg(client.state().messages.back()->rating.value_or(QString()),
                            controls(QStringLiteral("Bad response")), controls(QStringLiteral("What went wrong?"))));
            Journey::type(QStringLiteral("half"));
            J_KEY(Qt::Key_Return);
            J_WAIT_GONE("What went wrong?");
        }

        const QString text = QStringLiteral("Plan my week, take %1").arg(round);
        J_WAIT(clickUntilFocused(QStringLiteral("Edited message")),
               QStringLiteral("clicks on the editor did not give it the keyboard (it is at %1; editors: %2)")
                   .arg(describe(focused()), editors()));
        J_KEY(Qt::Key_A, Qt::ControlModifier);
        Journey::type(text);
        QCOMPARE(nameOf(focused()), QStringLiteral("Edited message"));
        J_CLICK("Save & send");
        // A screen reader lists every shown control, also one clipped out of sight: whatever it
        // still offers of the closed editor is pressed as the reader presses it.
        pressThroughReader(QStringLiteral("Save & send"));
        pressThroughReader(QStringLiteral("Cancel"));

        J_WAIT_GONE("Save & send");
        J_WAIT_GONE("Cancel");
        J_WAIT(runCount() == runsBefore + 1,
               QStringLiteral("\"Save & send\" started %1 runs, not one (the message reads \"%2\", a reply %3)")
                   .arg(runCount() - runsBefore)
                   .arg(client.state().messages.front()->text,
                        client.state().streaming() ? QStringLiteral("is live") : QStringLiteral("is not live")));
        J_DO(client.waitForAnswer());
        const auto& messages = client.state().messages;
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages.front()->text, text);
        QVERIFY(messages.front()->edited);
        // The answer to the edited message comes under it, with its own controls.
        J_WAIT_SHOWN("Good response");
        QVERIFY(client.window()->isVisible());
    }

private:
    // A click on the field, and another when the list moved under the pointer meanwhile (the
    // answer grows when its comment field opens, and the list follows its end), as a person
    // clicks again; true once the field has the keyboard.
    static bool clickUntilFocused(const QString& name)
    {
        QWidget* field = find(name);
        if (!field || !whyNotReachable(field).isEmpty())
            return false;
        if (!field->hasFocus())
            click(field);
        return field->hasFocus();
    }

    // Every message editor of the window, shown or not, for failure messages.
    QString editors() const
    {
        QStringList out;
        for (auto* e : client.window()->findChildren<QPlainTextEdit*>())
            if (nameOf(e) == QStringLiteral("Edited message"))
                out << QStringLiteral("[%1 %2 %3 \"%4\" in %5]")
                           .arg(e->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                                e->hasFocus() ? QStringLiteral("focused") : QStringLiteral("-"),
                                QString::number(quintptr(e), 16), e->toPlainText(),
                                QString::number(
                                    quintptr(e->parentWidget() ? e->parentWidget()->parentWidget() : nullptr), 16));
        return out.join(QStringLiteral(", "));
    }

    // Every control of that name in the window, shown or not, for failure messages.
    QString controls(const QString& name) const
    {
        QStringList out;
        for (QWidget* control : client.window()->findChildren<QWidget*>()) {
            if (nameOf(control) != name)
                continue;
            const QString why = whyNotReachable(control);
            out << describe(control) + u' ' + (why.isEmpty() ? QStringLiteral("reachable") : why);
        }
        return QStringLiteral("\"%1\": [%2]").arg(name, out.join(QStringLiteral(", ")));
    }

    static void pressThroughReader(const QString& name)
    {
        QList<QPointer<QWidget>> offered;
        for (QWidget* control : allNamed(name))
            offered << control;
        for (const QPointer<QWidget>& control : offered) {
            if (!control || !control->isVisible())
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
            if (QAccessibleActionInterface* actions = face ? face->actionInterface() : nullptr)
                actions->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents();
        }
    }

    int runCount() { return countRequests(server, "POST", runsPath()); }
    const char* runsPath()
    {
        m_path = (QStringLiteral("/api/threads/") + client.state().currentThread->id + QStringLiteral("/runs/stream"))
                     .toUtf8();
        return m_path.constData();
    }

    DevServer server;
    Client client;
    QByteArray m_path;
    int m_round = 0;
};

LUMAQ_TEST(EditJourneys)
#include "tst_edit_journeys.moc"
