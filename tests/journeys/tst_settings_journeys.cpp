#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include "services/fakes.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/typed_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

using namespace Journey;

// The settings as a person uses them: opened from the frame's top bar, a section found by the
// search, sections switched by their rows, a switch saved and a refused save seen, a dialog
// opened and cancelled, the window closed; every step through real input on the real window.
class SettingsJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init() { J_DO(client.closeEverything()); }

    void switchesSectionsAndSavesASwitch()
    {
        J_CLICK("Settings");
        J_WAIT_SHOWN("Search settings");
        J_WAIT_SHOWN("Enable Dictation");
        J_CLICK("Notifications");
        J_WAIT_SHOWN("Chat on WhatsApp");
        J_WAIT_GONE("Enable Dictation");
        // The proactive level: picked, saved, and back to the one the other journeys expect.
        J_CLICK("Proactive messages");
        J_MENU("Eager");
        J_WAIT(client.state().prefValue(Prefs::proactivity) == QStringLiteral("eager"),
               QStringLiteral("the proactive level was not saved"));
        J_CLICK("Proactive messages");
        J_MENU("Normal");
        J_WAIT(client.state().prefValue(Prefs::proactivity) == QStringLiteral("normal"),
               QStringLiteral("the proactive level did not go back"));
        J_CLICK("General");
        J_WAIT_SHOWN("Enable Dictation");

        // Saved: the switch turns off once the server took it.
        J_CLICK("Enable Dictation");
        J_WAIT(!client.state().dictationEnabled(), QStringLiteral("the dictation switch did not save"));
        J_WAIT(!qobject_cast<QAbstractButton*>(find(QStringLiteral("Enable Dictation")))->isChecked(),
               QStringLiteral("the switch does not show the saved value"));

        // Refused: the switch stays off and the reason is told.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                        QStringLiteral(R"({"detail":"settings are read-only today"})"));
        J_CLICK("Enable Dictation");
        J_WAIT(client.message().contains(QStringLiteral("settings are read-only today")),
               QStringLiteral("the refusal was not told; the message is \"%1\"").arg(client.message()));
        QVERIFY(!client.state().dictationEnabled());
        QVERIFY(!qobject_cast<QAbstractButton*>(find(QStringLiteral("Enable Dictation")))->isChecked());

        // Put back for the other journeys.
        J_CLICK("Enable Dictation");
        J_WAIT(client.state().dictationEnabled(), QStringLiteral("the dictation switch did not save again"));
        J_CLICK("Close");
        J_WAIT(!client.openDialog(), QStringLiteral("the settings did not close"));
    }

    void findsASectionAndCancelsADialog()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_TYPE("Search settings", "memory");
        J_WAIT_GONE("Parental controls");
        J_CLICK("Personalization");
        J_WAIT_SHOWN("Manage");
        // "Manage" lies below the fold: the wheel brings it up, as a person scrolls to it.
        QScrollArea* area = nullptr;
        for (QWidget* w = find(QStringLiteral("Manage")); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
        QVERIFY2(area, "the section does not scroll");
        for (int i = 0; i < 40 && !whyNotReachable(find(QStringLiteral("Manage"))).isEmpty(); ++i)
            wheel(area->viewport(), -3);
        J_CLICK("Manage");
        J_WAIT_SHOWN("Add a fact");
        J_CLICK("Cancel");
        J_WAIT_GONE("Add a fact");
        // The settings are still open under it. A search is no typed work: Escape closes them.
        J_WAIT_SHOWN("Search settings");
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

    // Custom instructions and a nickname typed and not saved: Escape keeps them and says how to
    // leave; "Close" and another section keep them too, saying they are not saved, and the
    // section shows them again when it is opened again, its "Save" still to press.
    void typedPersonalizationOutlivesClosingTheSettings()
    {
        const QString instructions = QStringLiteral("Custom instructions");
        const QString nickname = QStringLiteral("What should Orivel AI call you?");
        const auto openPersonalization = [&] {
            J_KEY(Qt::Key_Comma, Qt::ControlModifier);
            J_WAIT_SHOWN("Search settings");
            J_CLICK("Personalization");
            J_DO(PageRoute::step(QStringLiteral("reach:") + instructions));
        };
        const auto typedTextShows = [&] {
            auto* custom = qobject_cast<QPlainTextEdit*>(find(instructions));
            auto* nick = qobject_cast<QLineEdit*>(find(nickname));
            QVERIFY(custom && nick);
            QCOMPARE(custom->toPlainText(), QStringLiteral("Short answers."));
            QCOMPARE(nick->text(), QStringLiteral("Sam"));
        };
        J_DO(openPersonalization());
        J_CLICK(instructions);
        type(QStringLiteral("Short answers."));
        J_CLICK(nickname);
        type(QStringLiteral("Sam"));
        J_KEY(Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY2(client.openDialog(), "Escape threw the typing away with the settings");
        J_WAIT(client.message() == TypedText::keptNotice(),
               QStringLiteral("Escape kept the text without a word (the message is \"%1\")").arg(client.message()));

        J_CLICK("Close");
        J_WAIT(!client.openDialog(), QStringLiteral("Close did not close the settings"));
        J_WAIT(client.message() == QStringLiteral("Your typed text in Personalization is kept but not saved."),
               QStringLiteral("closing said \"%1\"").arg(client.message()));
        J_DO(openPersonalization());
        J_DO(typedTextShows());
        J_CLICK("General");
        J_WAIT_GONE("Custom instructions");
        J_CLICK("Personalization");
        J_DO(PageRoute::step(QStringLiteral("reach:") + instructions));
        J_DO(typedTextShows());
        QVERIFY(qobject_cast<QAbstractButton*>(find(QStringLiteral("Save")))->isEnabled());

        // Taken back with Ctrl+Z, nothing is kept: the stored texts show next time.
        J_CLICK(nickname);
        J_KEY(Qt::Key_Z, Qt::ControlModifier);
        J_CLICK(instructions);
        J_KEY(Qt::Key_Z, Qt::ControlModifier);
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings once nothing was typed"));
        J_DO(openPersonalization());
        QCOMPARE(qobject_cast<QLineEdit*>(find(nickname))->text(), QString());
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

    void keepsAKeyAfterARefusalAndCancelsTheSecurityDialogs()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_TYPE("Search settings", "byok");
        J_WAIT_GONE("Security and login");
        J_CLICK("Account");
        J_WAIT_SHOWN("Add OpenAI key");

        // Refused: the dialog stays with the key typed and says why; then saved.
        J_CLICK("Add OpenAI key");
        J_WAIT_SHOWN("API key");
        J_TYPE("API key", "sk-journey-1234567");
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/me/keys"), 422,
                        QStringLiteral(R"({"detail":"the provider rejected this key"})"));
        J_CLICK("Save");
        J_WAIT(client.openDialog() && client.openDialog()->findChild<FormDialog*>() &&
                   client.openDialog()->findChild<FormDialog*>()->error() ==
                       QStringLiteral("the provider rejected this key"),
               QStringLiteral("the refusal is not shown in the dialog"));
        QCOMPARE(qobject_cast<QLineEdit*>(find(QStringLiteral("API key")))->text(),
                 QStringLiteral("sk-journey-1234567"));
        J_CLICK("Save");
        J_WAIT_GONE("API key");
        J_WAIT_SHOWN("Remove OpenAI key");
        J_CLICK("Remove OpenAI key");
        J_WAIT_SHOWN("Add OpenAI key");

        // The e-mail dialog cancelled changes nothing.
        J_CLICK("Change email");
        J_WAIT_SHOWN("New email");
        J_TYPE("New email", "someone@else.dev");
        J_CLICK("Cancel");
        J_WAIT_GONE("New email");

        // Security: the password dialog and the sessions dialog opened and closed.
        J_CLICK("Search settings");
        J_KEY(Qt::Key_A, Qt::ControlModifier);
        J_KEY(Qt::Key_Backspace);
        J_CLICK("Security and login");
        J_WAIT_SHOWN("Authenticator app");
        J_CLICK("Change password");
        J_WAIT_SHOWN("Current password");
        J_TYPE("Current password", "not sent");
        J_CLICK("Cancel");
        J_WAIT_GONE("Current password");
        J_CLICK("Show active sessions");
        J_WAIT_SHOWN("Log out all");
        J_CLICK("Done");
        J_WAIT_GONE("Log out all");
        QVERIFY(client.state().api().accessToken.has_value());
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

    void recordsAShortcutAndTurnsOneOff()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_CLICK("Keyboard");
        J_WAIT_SHOWN("Restore defaults");

        // A combination another action holds is saved like any other.
        J_CLICK("Change the shortcut for New chat");
        J_WAIT_SHOWN("New key combination");
        J_KEY(Qt::Key_Escape);  // recorded like any other key, the dialog stays
        J_KEY(Qt::Key_K, Qt::ControlModifier);
        J_CLICK("Save");
        J_WAIT_GONE("New key combination");
        J_WAIT(buttonText(QStringLiteral("Change the shortcut for New chat")) == QStringLiteral("Ctrl+K") &&
                   buttonText(QStringLiteral("Change the shortcut for Search chats")) == QStringLiteral("Ctrl+K"),
               QStringLiteral("the shared keys are not shown"));

        // Another one is saved and shown at once.
        J_CLICK("Change the shortcut for New chat");
        J_WAIT_SHOWN("New key combination");
        J_KEY(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        J_CLICK("Save");
        J_WAIT_GONE("New key combination");
        J_WAIT(buttonText(QStringLiteral("Change the shortcut for New chat")) == QStringLiteral("Ctrl+Alt+J"),
               QStringLiteral("the new keys are not shown"));

        // A refused save leaves the switch on and says why.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                        QStringLiteral(R"({"detail":"shortcuts are locked"})"));
        J_CLICK("Use the shortcut for Search chats");
        J_WAIT(client.message().contains(QStringLiteral("shortcuts are locked")),
               QStringLiteral("the refusal was not told; the message is \"%1\"").arg(client.message()));
        J_WAIT(buttonChecked(QStringLiteral("Use the shortcut for Search chats")),
               QStringLiteral("the refused switch does not stay on"));

        // Back to the catalogue's keys for the other journeys.
        J_CLICK("Restore defaults");
        J_WAIT(buttonText(QStringLiteral("Change the shortcut for New chat")) == QStringLiteral("Ctrl+Shift+O"),
               QStringLiteral("the defaults did not come back"));
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

    void theAccountMenuLeadsToTheShortcutsAndTheSettings()
    {
        // The help menu through the keyboard, as a person moves in a menu.
        J_CLICK("Account");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Help")), QStringLiteral("the account menu did not open"));
        J_MENU("Help");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Keyboard shortcuts")),
               QStringLiteral("the help menu did not open"));
        J_MENU("Keyboard shortcuts");
        J_WAIT_SHOWN("Restore defaults");
        QVERIFY(find(QStringLiteral("Change the shortcut for Search chats")));
        J_CLICK("Close");
        J_WAIT_GONE("Restore defaults");

        J_CLICK("Account");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Personalization")),
               QStringLiteral("the account menu did not open"));
        J_MENU("Personalization");
        J_WAIT_SHOWN("Manage");
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));

        // The header opens the profile.
        J_CLICK("Account");
        J_WAIT(openMenu() && !openMenu()->actions().isEmpty(), QStringLiteral("the account menu did not open"));
        J_MENU(openMenu()->actions().front()->text());
        J_WAIT(client.openDialog(), QStringLiteral("the header opened no profile"));
        // The keyboard starts in the name: typed at once, spaces and all, it lands there and
        // opens no file chooser.
        J_WAIT_SHOWN("Display name");
        {
            const int picks = client.files()->openAsked;
            auto* name = qobject_cast<QLineEdit*>(find(QStringLiteral("Display name")));
            QVERIFY(name);
            J_WAIT(focused() == name, QStringLiteral("the profile opened with the keyboard on %1").arg(describe(focused())));
            key(Qt::Key_A, Qt::ControlModifier);
            type(QStringLiteral("Ada L"));
            J_WAIT(name->text() == u"Ada L", QStringLiteral("the typed name reads \"%1\"").arg(name->text()));
            QCOMPARE(client.files()->openAsked, picks);
        }
        J_CLICK("Cancel");
        J_WAIT(!client.openDialog(), QStringLiteral("the profile did not close"));

        // A help page shows its title once, in its bar; the bug report opens and is cancelled.
        J_CLICK("Account");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Help")), QStringLiteral("the account menu did not open"));
        J_MENU("Help");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Release notes")), QStringLiteral("the help menu did not open"));
        J_MENU("Release notes");
        J_WAIT_SHOWN("Help page");
        J_CLICK("Back");
        J_WAIT_GONE("Help page");
        J_CLICK("Account");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Help")), QStringLiteral("the account menu did not open"));
        J_MENU("Help");
        J_WAIT(openMenu() && menuEntry(QStringLiteral("Report a bug")), QStringLiteral("the help menu did not open"));
        J_MENU("Report a bug");
        J_WAIT(client.openDialog(), QStringLiteral("the bug report did not open"));
        J_CLICK("Cancel");
        J_WAIT(!client.openDialog(), QStringLiteral("the bug report did not close"));

        // Dismissed, it does nothing.
        J_CLICK("Account");
        J_WAIT(openMenu(), QStringLiteral("the account menu did not open"));
        J_KEY(Qt::Key_Escape);
        J_WAIT(!openMenu(), QStringLiteral("Escape did not close the menu"));
        QVERIFY(!client.openDialog());
    }

private:
    // A button's state, read only while it is there: the section redraws its rows after a save.
    static bool buttonChecked(const QString& name)
    {
        auto* button = qobject_cast<QAbstractButton*>(find(name));
        return button && button->isChecked();
    }
    static QString buttonText(const QString& name)
    {
        auto* button = qobject_cast<QAbstractButton*>(find(name));
        return button ? button->text() : QString();
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(SettingsJourneys)
#include "tst_settings_journeys.moc"
