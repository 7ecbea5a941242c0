/*
 * Drives the account page of the settings window with simulated clicks and typing, and checks both
 * what the page shows and what the test back end received or stored. One fixture is shared by the
 * whole class: it is started once and made fresh before each test, after which a test opens the
 * section and works through its rows and dialogs. Some tests first change the record straight on
 * the server, so they must reload the app's copy before opening the page. Results of requests
 * arrive through the event loop, which is why they are awaited with the QTRY macros instead of
 * being compared at once.
 */
#include "account_fixture.h"
#include "plain_text_guard.h"
#include "test_registry.h"

#include "settings/account_section.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/settings_rows.h"

#include <QLabel>
#include <QLineEdit>

// The account section over the real back end: the record's facts and their fallbacks, the model
// keys (a masked field, a blank key sent nowhere, a refused key kept in its dialog, an unknown
// provider), the two-step e-mail change, and deleting the account (refused: still signed in;
// done: signed out and back at the sign-in screen).
class AccountSectionTest : public QObject {
    Q_OBJECT

    AccountSection* open() { return f.openSection<AccountSection>(QStringLiteral("account")); }
    // Finds the clickable value of a row by its control name, such as "Edit name". The shown text
    // is then read from the same widget that takes the click.
    static ValueLink* link(QWidget* section, const char* name)
    {
        return SettingsFixture::control<ValueLink>(section, QString::fromUtf8(name));
    }
    static QPushButton* button(QWidget* within, const QString& name)
    {
        return SettingsFixture::control<QPushButton>(within, name);
    }
    // Collects the titles of the visible rows that end in " key added", in the order findChildren
    // returns them. An empty list therefore means that no stored key is shown. Rows that are
    // hidden are skipped, so one left in the widget tree does not count.
    QStringList keyRows(QWidget* section)
    {
        QStringList titles;
        for (auto* row : section->findChildren<SettingsRow*>())
            if (row->isVisibleTo(section) && row->title().endsWith(QStringLiteral(" key added")))
                titles << row->title();
        return titles;
    }

private slots:
    // A failed check here stops the whole class, as no test can run without the back end.
    void initTestCase() { QVERIFY(f.start()); }
    // Runs before each test function and, with data rows, before each row, so no case sees the
    // record left by the one before.
    void init() { QVERIFY(f.fresh()); }

    void theRowsShowTheRecordAndTheirFallbacks_data()
    {
        // clang-format off
        QTest::addColumn<QString>("displayName");
        // The first two columns are what gets stored, the last two what the page must show for it.
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("nameShown");
        QTest::addColumn<QString>("usernameShown");
        // Empty names are stored as empty strings, and both links then offer "Add" instead of a
        // blank text that could hardly be clicked.
        QTest::newRow("none chosen") << "" << "" << "Add" << "Add";
        // The name has to appear letter for letter with its tags, and the username gains an "@" in
        // front: ana_b is shown as @ana_b.
        QTest::newRow("both chosen") << "Ana <b>B</b>" << "ana_b" << "Ana <b>B</b>" << "@ana_b";
        // A lone "&" and a double "&&" must both survive, although Qt buttons and labels can take
        // an ampersand for a shortcut mark.
        QTest::newRow("markup and ampersands") << "AT&T <img src=/dev/zero> &&" << "at_t" << "AT&T <img src=/dev/zero> &&" << "@at_t";
        // clang-format on
    }
    void theRowsShowTheRecordAndTheirFallbacks()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, username);
        QFETCH(QString, nameShown);
        QFETCH(QString, usernameShown);
        // The profile is changed behind the app's back, directly on the server, so the app still
        // holds the old record after this call.
        f.server.request(
            "PATCH", QStringLiteral("/api/me/profile"),
            boost::json::object{{"display_name", displayName.toStdString()}, {"username", username.toStdString()}},
            f.bearer());
        // Brings the changed record into the app's state before the section is built from it.
        awaitTask(f.w.state().loadMe());
        AccountSection* section = open();
        QVERIFY(section);
        QCOMPARE(link(section, "Edit name")->text(), nameShown);
        QCOMPARE(link(section, "Edit username")->text(), usernameShown);
        QCOMPARE(link(section, "Change email")->text(), f.server.demoIdentifier);
        auto* id = section->findChild<QLabel*>(QStringLiteral("accountId"));
        QCOMPARE(id->text(), QStringLiteral("u_demo"));
        // A QLabel left on automatic format would render text that looks like markup, so the
        // format itself is checked and not just the text.
        QCOMPARE(id->textFormat(), Qt::PlainText);
        QVERIFY(!section->findChild<QLabel*>(QStringLiteral("memberSince"))->text().isEmpty());
        // Comparing with an empty list, not just testing for emptiness, lets a failure report show
        // something of what was found.
        QCOMPARE(PlainTextGuard::faults(section), QStringList());
        // Name and username open the profile dialog.
        QTest::mouseClick(link(section, "Edit username"), Qt::LeftButton);
        // The null test comes first because there is no dialog until the click has been handled.
        QTRY_VERIFY(f.dialog() && f.dialog()->objectName() == QStringLiteral("profileDialog"));
    }

    // Follows one key through its whole life: typed into the dialog, listed as a row, kept out of
    // the log and the record, then removed so that its add button returns.
    void aKeyIsTypedMaskedStoredAndRemoved()
    {
        AccountSection* section = open();
        QCOMPARE(keyRows(section), QStringList());
        // The key buttons come with the account record, which may still be loading.
        QTRY_VERIFY(button(section, QStringLiteral("Add OpenAI key")));
        QTest::mouseClick(button(section, QStringLiteral("Add OpenAI key")), Qt::LeftButton);
        QLineEdit* key = f.field(QStringLiteral("API key"));
        QVERIFY(key);
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        // Masking hides the key on the screen; this hint also asks input methods not to keep what
        // is typed in their dictionaries.
        QVERIFY(key->inputMethodHints() & Qt::ImhSensitiveData);
        // The blanks around the key must not keep it from being accepted.
        QTest::keyClicks(key, QStringLiteral("  sk-test-1234567890  "));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Save")), Qt::LeftButton);
        QTRY_VERIFY(f.onlySettings());
        // The dialog may close before the rows have been rebuilt, so the row is awaited
        // separately.
        QTRY_COMPARE(keyRows(section), QStringList{QStringLiteral("OpenAI key added")});
        // A provider has either a row or an add button, not both.
        QVERIFY(!button(section, QStringLiteral("Add OpenAI key")));
        // The add buttons are made again with the rows; a layout shows a new child one turn later.
        QTRY_VERIFY(button(section, QStringLiteral("Add Anthropic key")));
        // The key never reaches the request log, and never comes back in the record.
        for (const auto& e : f.server.requestLog())
            QVERIFY(!QString::fromStdString(boost::json::serialize(e)).contains(QStringLiteral("sk-test")));
        // The search is for the typed prefix, so a record holding just the beginning of the key
        // would fail here too.
        QVERIFY(!QString::fromStdString(boost::json::serialize(*f.w.state().me)).contains(QStringLiteral("sk-test")));

        QTest::mouseClick(button(section, QStringLiteral("Remove OpenAI key")), Qt::LeftButton);
        QTRY_COMPARE(keyRows(section), QStringList());
        QTRY_VERIFY(button(section, QStringLiteral("Add OpenAI key")));
    }

    // Contrasts two inputs that store nothing: three blanks close the dialog quietly without a
    // request, while "short" leaves it open with an error and the typed text, ready to be
    // corrected.
    void aBlankKeySendsNothingAndARefusedKeyStaysInItsDialog()
    {
        AccountSection* section = open();
        QTRY_VERIFY(button(section, QStringLiteral("Add Google key")));
        QTest::mouseClick(button(section, QStringLiteral("Add Google key")), Qt::LeftButton);
        QTest::keyClicks(f.field(QStringLiteral("API key")), QStringLiteral("   "));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Save")), Qt::LeftButton);
        QTRY_VERIFY(f.onlySettings());
        // The count is meaningful only once the dialog has closed, which is how the page shows
        // that it has finished with Save.
        QCOMPARE(f.count("POST", "/api/me/keys"), 0);

        QTest::mouseClick(button(section, QStringLiteral("Add Google key")), Qt::LeftButton);
        QTest::keyClicks(f.field(QStringLiteral("API key")), QStringLiteral("short"));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Save")), Qt::LeftButton);
        // The cast gives null both when no dialog is open and when the open one is of another
        // type, so the next check covers both.
        auto* form = qobject_cast<FormDialog*>(f.dialog());
        QVERIFY(form);
        QTRY_COMPARE(form->error(), QStringLiteral("That key does not look right"));
        QCOMPARE(f.field(QStringLiteral("API key"))->text(), QStringLiteral("short"));
        QCOMPARE(keyRows(section), QStringList());
    }

    void everyStoredProviderHasARowAndOnlyKnownOnesHaveButtons()
    {
        // Sets the stored providers through the development route, which can name one the page has
        // no button for, here mistral.
        f.server.request("POST", QStringLiteral("/__dev/account-facts"),
                         boost::json::parse(R"({"model_keys":["google","mistral","openai","anthropic"]})"));
        awaitTask(f.w.state().loadMe());
        AccountSection* section = open();
        // Opening the window loads the account record again; the rows come with it.
        QTRY_COMPARE(keyRows(section),
                     (QStringList{"Google key added", "mistral key added", "OpenAI key added", "Anthropic key added"}));
        // None of the four may have an add button: three because their key is stored, mistral
        // because the page does not offer it at all. The label is passed on as the failure message
        // to tell which one was found.
        for (const char* label : {"Add OpenAI key", "Add Anthropic key", "Add Google key", "Add mistral key"})
            QVERIFY2(!button(section, QString::fromUtf8(label)), label);

        // A refused removal keeps the row and says why.
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/keys/mistral"), 503,
                          QStringLiteral(R"({"detail":"Keys are read-only right now"})"));
        // An unknown provider can still be removed, under its raw lower-case name.
        QTest::mouseClick(button(section, QStringLiteral("Remove mistral key")), Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Keys are read-only right now"));
        QCOMPARE(keyRows(section).size(), 4);
    }

    // Walks through one dialog in order: a malformed address, a good one, a wrong code, the right
    // code. After each failure the field concerned keeps its text, and the same dialog stays open
    // until the last step succeeds.
    void theEmailChangesInTwoStepsAndKeepsWhatWasTypedOnFailure()
    {
        AccountSection* section = open();
        QTest::mouseClick(link(section, "Change email"), Qt::LeftButton);
        QLineEdit* email = f.field(QStringLiteral("New email"));
        QVERIFY(email);
        QTest::keyClicks(email, QStringLiteral("not-an-address"));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Send code")), Qt::LeftButton);
        QTRY_COMPARE(f.dialog()->findChild<QLabel*>(QStringLiteral("emailError"))->text(),
                     QStringLiteral("Enter a valid email address"));
        // The address has to stay editable here, because no code has been sent yet.
        QVERIFY(email->isEnabled());

        // keyClicks types into the existing text, so the old address must be cleared first.
        email->clear();
        QTest::keyClicks(email, QStringLiteral(" new.me@orivel.dev "));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Send code")), Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Code we sent to the new address")));
        QCOMPARE(f.dialog()->findChild<QLabel*>(QStringLiteral("emailNotice"))->text(),
                 QStringLiteral("Check the new inbox for a 6-digit code."));
        QVERIFY(f.dialog()->findChild<QLabel*>(QStringLiteral("emailError"))->isHidden());
        // Once the code is sent the address is locked, so the code and the address sent with it
        // cannot drift apart.
        QVERIFY(!email->isEnabled());

        QLineEdit* code = f.field(QStringLiteral("Code we sent to the new address"));
        QTest::keyClicks(code, QStringLiteral("000000"));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Verify")), Qt::LeftButton);
        QTRY_COMPARE(f.dialog()->findChild<QLabel*>(QStringLiteral("emailError"))->text(),
                     QStringLiteral("Invalid code"));
        QCOMPARE(code->text(), QStringLiteral("000000"));
        // The error joins the notice instead of replacing it, so the user still sees where to look
        // for the code.
        QVERIFY(f.dialog()->findChild<QLabel*>(QStringLiteral("emailNotice"))->isVisible());

        code->clear();
        QTest::keyClicks(code, QStringLiteral("135790"));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Verify")), Qt::LeftButton);
        QTRY_VERIFY(f.onlySettings());
        QTRY_COMPARE(link(section, "Change email")->text(), QStringLiteral("new.me@orivel.dev"));
        // The verify request repeated the address the code was sent to, trimmed.
        const auto verified = f.bodies("POST", "/api/me/email/verify");
        // last() picks the accepted attempt, since the wrong code was tried before it.
        QCOMPARE(QString::fromUtf8(verified.last().at("email").as_string().c_str()),
                 QStringLiteral("new.me@orivel.dev"));
    }

    void aRefusedDeletionLeavesTheUserSignedIn()
    {
        AccountSection* section = open();
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me"), 409,
                          QStringLiteral(R"({"detail":"Cancel your subscription first"})"));
        QTest::mouseClick(button(section, QStringLiteral("Delete")), Qt::LeftButton);
        // The field has no name to search by; this relies on it being the first line edit in the
        // dialog. The check for a dialog avoids a crash if none opened.
        QLineEdit* word = f.dialog() ? f.dialog()->findChild<QLineEdit*>() : nullptr;
        QVERIFY(word);
        QPushButton* confirm = f.inDialog<QPushButton>(QStringLiteral("Delete"));
        QVERIFY(confirm && !confirm->isEnabled());
        // Blanks around the word are allowed, and the button must react while typing, without a
        // further event.
        QTest::keyClicks(word, QStringLiteral(" DELETE "));
        QVERIFY(confirm->isEnabled());
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Cancel your subscription first"));
        // The token and the settings window are checked after the toast, because by then the
        // refusal has been handled in full.
        QVERIFY(f.w.state().api().accessToken.has_value());
        QVERIFY(f.w.app->findChild<SettingsWindow*>());
        // Asks the server itself, so the sign-in is shown to work and not merely to be remembered
        // by the app.
        QCOMPARE(f.server.request("GET", QStringLiteral("/api/me"), nullptr, f.bearer()).status, 200);
    }

    void aDeletedAccountIsSignedOutEverywhere()
    {
        AccountSection* section = open();
        // The token is copied before the deletion because the app drops its own; the last check
        // needs the old one to show that the server now answers it with 401.
        const QByteArray token = f.bearer();
        QTest::mouseClick(button(section, QStringLiteral("Delete")), Qt::LeftButton);
        QTest::keyClicks(f.dialog()->findChild<QLineEdit*>(), QStringLiteral("DELETE"));
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Delete")), Qt::LeftButton);
        QTRY_VERIFY(!f.w.app->showsFrame());
        QVERIFY(!f.w.state().api().accessToken.has_value());
        // The window is awaited, as it may be destroyed a little later than the main view changes.
        QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());
        QCOMPARE(f.server.request("GET", QStringLiteral("/api/me"), nullptr, token).status, 401);
    }

private:
    // Shared by all test functions of the class; init() is what separates them.
    AccountFixture f;
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included below the class
// definition.
LUMAQ_TEST(AccountSectionTest)
#include "tst_account_section.moc"
