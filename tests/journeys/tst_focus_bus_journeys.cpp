#include "journey_client.h"
#include "atspi_listener.h"
#include "test_registry.h"

#include "screens/work/work_screen.h"
#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>

using namespace Journey;

// Named, not anonymous: the journeys compile in batches, beside other files' helpers.
namespace FocusBus {

// The focus events heard (the keyboard arriving somewhere), each as its object read then, or by
// its path when it was gone before it could be read.
QStringList focusesHeard(const AtSpiListener& reader)
{
    QStringList heard;
    for (const AtSpiEvent& e : reader.events(QStringLiteral("object:state-changed:focused")))
        if (e.detail1 == 1)
            heard << (e.source.read ? e.source.toString() : e.path + QStringLiteral(" (gone)"));
    return heard;
}

// Waits until every event raised so far has been heard: the program's own name change, raised
// now, comes after them.
bool allHeard(AtSpiListener& reader)
{
    const size_t before = reader.events().size();
    QAccessibleEvent fence(qApp, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&fence);
    return QTest::qWaitFor(
        [&] {
            const auto& events = reader.events();
            for (size_t i = before; i < events.size(); ++i)
                if (events[i].kind == u"object:property-change:accessible-name" && events[i].path.endsWith(u"/root"))
                    return true;
            return false;
        },
        kWaitMs);
}

// Presses Tab (or Shift+Tab) until the control named `name` has the keyboard.
void walkTo(const QString& name, bool backwards = false, int most = 80)
{
    QStringList passed;
    for (int i = 0; i < most && focusedName() != name; ++i) {
        J_KEY(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        passed << focusedName();
    }
    QVERIFY2(focusedName() == name, qPrintable(QStringLiteral("Tab never reached \"%1\"; it went over %2")
                                                   .arg(name, passed.join(QStringLiteral(", ")))));
}

}  // namespace FocusBus

using namespace FocusBus;

// Where a screen reader hears the keyboard go, on the accessibility bus, as a person moves with
// the keys alone: one focus event each time, on the control the keyboard is on, never on one
// that has gone (a button pressed as its page changes, a date field built anew, a row folded).
class FocusBusJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
    }
    void cleanup() { client.closeEverything(); }

    // Continue at sign-in shows "Checking…" where the keyboard is, then the keyboard is on the
    // code's boxes: the terms' text under the button, gone with the step, is never heard.
    void continueAtSignInGoesStraightToTheCode()
    {
        J_WAIT_SHOWN("Email address");
        J_TYPE("Email address", server.demoIdentifier);
        J_KEY(Qt::Key_Tab);
        J_WAIT(focusedName() == u"Continue", QStringLiteral("Tab went to %1").arg(describe(focused())));
        {
            // Listening only as long as needed: the listener reads the bus in this process, and the
            // whole window being built after the code is a lot to read on a slow machine.
            AtSpiListener reader;
            ATSPI_LISTEN(reader);
            QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
            reader.clear();
            J_KEY(Qt::Key_Return);
            QVERIFY2(reader.waitForFocus(QStringLiteral("6-digit code"), kWaitMs), qPrintable(reader.heard()));
            QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
            QCOMPARE(focusesHeard(reader), QStringList{reader.focused().toString()});
        }

        J_FIND(codeField, "6-digit code");
        const QPointer<QWidget> typedInto = codeField;
        J_TYPE("6-digit code", server.demoCode);
        // A code that does not sign in says where the keys went: a field built anew after they
        // were sent lets the accessibility bridge drop them (it hands a key only to the control it
        // was sent to).
        J_WAIT(find(QStringLiteral("Type your city or town")),
               QStringLiteral("the code did not sign in: the code field %1, the keyboard on %2")
                   .arg(typedInto ? QStringLiteral("stayed") : QStringLiteral("was built anew"), describe(focused())));
        J_TYPE("Type your city or town", QStringLiteral("Pune"));
        J_WAIT(client.state().hasLocationService.has_value(), QStringLiteral("the location service was never asked"));
        J_CLICK("Save city");
        J_WAIT_GONE("Save city");
        J_WAIT_SHOWN("Message");
    }

    // A suggestion of the panel is sent as if typed, and the keyboard goes on in the composer, as
    // after every send made elsewhere: not to the next group of the panel as the suggestion's
    // group folds away under it.
    void aSuggestionLeavesTheKeyboardInTheComposer()
    {
        const QString suggestion = QStringLiteral("What needs my reply today?");
        if (!find(suggestion))
            J_CLICK("Inbox");
        J_WAIT_SHOWN(suggestion);
        J_DO(walkTo(suggestion));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        reader.clear();
        J_KEY(Qt::Key_Return);
        J_DO(client.waitForAnswer());
        QVERIFY2(reader.waitForFocus(QStringLiteral("Message"), kWaitMs), qPrintable(reader.heard()));
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        QCOMPARE(focusesHeard(reader), QStringList{reader.focused().toString()});
        QCOMPARE(focusedName(), QStringLiteral("Message"));
    }

    // The date picker opens on the field's day; a day picked with Enter closes it and the keyboard
    // is back on the field, which shows the new date, heard once.
    void theDatePickerIsHeardOnItsDays()
    {
        J_DO(client.send(QStringLiteral("show me card kinds")));
        J_DO(client.waitForAnswer());
        J_DO(walkTo(QStringLiteral("Start on"), true));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));

        reader.clear();
        J_KEY(Qt::Key_Return);
        const QString day = QStringLiteral("Wednesday 1 April 2026");
        QVERIFY2(reader.waitForFocus(day, kWaitMs), qPrintable(reader.heard(QStringLiteral("object:state-changed:focused"))));
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        QCOMPARE(focusesHeard(reader), QStringList{reader.focused().toString()});

        J_KEY(Qt::Key_Right);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Thursday 2 April 2026"), kWaitMs), qPrintable(reader.heard()));
        reader.clear();
        J_KEY(Qt::Key_Return);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Start on"), kWaitMs), qPrintable(reader.heard()));
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        QCOMPARE(focusesHeard(reader), QStringList{reader.focused().toString()});
        J_FIND(field, "Start on");
        QCOMPARE(reader.focused().path, AtSpiListener::pathOf(field));
        QVERIFY2(reader.waitForObject(reader.focused().path).description.contains(QLatin1String("2026-04-02")),
                 qPrintable(reader.waitForObject(reader.focused().path).toString()));
    }

    // The settings opened with their key from a control of the conversation give the keyboard back
    // to that control when they close, also when a new appearance restyled the conversation
    // (built its cards anew) meanwhile.
    void theSettingsGiveTheKeyboardBack()
    {
        const QString picker = QStringLiteral("Allow Send an email from your Gmail account");
        J_DO(client.newChat());
        J_DO(client.send(QStringLiteral("send an email to Anna")));
        J_WAIT_SHOWN(picker);
        J_DO(client.waitForAnswer());
        J_DO(walkTo(picker, true));
        const QPointer<QWidget> opener = focused();
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_DO(walkTo(QStringLiteral("Appearance")));
        const QString was = client.state().appearance();
        for (int i = 0; i < 3 && client.state().appearance() != u"dark"; ++i) {
            J_KEY(Qt::Key_Down);
            J_WAIT(client.state().appearance() != was, QStringLiteral("Down did not change the appearance"));
        }
        const ThemeManager* theme = ThemeManager::instance();
        J_WAIT(theme->current().brightness == Brightness::Dark && theme->tokens() == theme->current().tokens,
               QStringLiteral("the dark theme did not come"));
        J_WAIT(!opener || !opener->isVisible(), QStringLiteral("the conversation was not built anew for the theme"));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        reader.clear();
        J_KEY(Qt::Key_Escape);
        J_WAIT_GONE("Search settings");
        QVERIFY2(reader.waitForFocus(picker, kWaitMs), qPrintable(reader.heard()));
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        QCOMPARE(focusesHeard(reader), QStringList{reader.focused().toString()});
        QCOMPARE(focusedName(), picker);
    }

    // A reminder's chase level chosen from its chip's menu: the list loads anew, and the keyboard
    // stays on the chip, now showing the new level, heard on nothing else on the way (the page's
    // Back, the empty panes of a list loading, a chip already gone).
    void aChangeMadeInAListKeepsTheKeyboardThere()
    {
        J_CLICK("Tasks & goals");
        J_WAIT(client.window()->findChild<WorkScreen*>() && client.window()->findChild<WorkScreen*>()->isVisible(),
               QStringLiteral("the work page did not open"));
        J_DO(openPageTab(WorkScreen::Reminders));
        const QString chip = QStringLiteral("Chase Stretch your legs");
        J_WAIT_SHOWN(chip);
        J_DO(walkTo(chip));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        reader.clear();
        J_KEY(Qt::Key_Space);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Normal"), kWaitMs), qPrintable(reader.heard()));
        J_KEY(Qt::Key_Down);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Hard"), kWaitMs), qPrintable(reader.heard()));
        reader.clear();
        J_KEY(Qt::Key_Return);
        J_WAIT(focusedName() == chip && qobject_cast<QAbstractButton*>(focused()) &&
                   static_cast<QAbstractButton*>(focused())->text() == u"Hard",
               QStringLiteral("the keyboard is on %1").arg(describe(focused())));
        QVERIFY2(allHeard(reader), qPrintable(reader.heard()));
        // The chip is heard as the menu closes and again as its row is made anew; one may be gone
        // (its row made anew once more) before it is read: every focus read is the chip.
        const QStringList heard = focusesHeard(reader);
        QVERIFY2(!heard.isEmpty(), qPrintable(reader.heard()));
        for (const QString& focus : heard)
            QVERIFY2(focus.contains(u'"' + chip + u'"') || focus.endsWith(QLatin1String(" (gone)")),
                     qPrintable(heard.join(u'\n')));
    }

private:
    DevServer server;
    Client client;
};

LUMAQ_DESKTOP_TEST(FocusBusJourneys)

#include "tst_focus_bus_journeys.moc"
