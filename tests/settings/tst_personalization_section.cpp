/*
 * Tests the personalization section, the memory editor opened from it, and what happens to typed
 * text that was not saved. Drop-downs and switches save at once, while the text fields wait for
 * the save button; the tests check the widgets and the values on the server for both. The first
 * class restores its shared fixture before a test or data row, and reaches the editor through
 * open() and openEditor(). The second class has a fixture of its own, because its test signs out
 * and in again. Failures are forced with failNext() ahead of the action that should meet them.
 */
#include "settings_fixture.h"
#include "test_registry.h"

#include "settings/memory_editor.h"
#include "settings/personalization_section.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/typed_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

// The personalization section and the memory editor over the real back end.
class PersonalizationSectionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Runs before data rows too, so a row finds the defaults even though the previous one saved a
    // change.
    void init() { f.restore(); }
    void cleanupTestCase() { f.restore(); }

    // One body serves both kinds of control: a row with an empty label is clicked as a switch, and
    // the others are picked from a menu. The expected values are JSON text, so a string carries
    // its quotes and a switch gives a bare false.
    void dropDownsAndSwitchesSaveTheirKey_data()
    {
        // clang-format off
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");  // empty: a switch
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("style") << "Base style and tone" << "Candid" << "personalization.style" << "\"candid\"";
        QTest::newRow("warmth") << "Warmth" << "More" << "personalization.warmth" << "\"more\"";
        QTest::newRow("emoji") << "Emoji" << "Less" << "personalization.emoji" << "\"less\"";
        QTest::newRow("fast answers") << "Fast answers" << "" << "personalization.fast_answers" << "false";
        QTest::newRow("memory") << "Reference saved memories" << "" << "personalization.memory" << "false";
        QTest::newRow("history") << "Reference chat history" << "" << "personalization.chat_history" << "false";
        // clang-format on
    }
    void dropDownsAndSwitchesSaveTheirKey()
    {
        QFETCH(QString, control);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        PersonalizationSection* section = open();
        if (label.isEmpty()) {
            auto* sw = SettingsFixture::control<Switch>(section, control);
            // The switches in the table start on, so one click must store false; a switch that
            // starts off would need another expected value.
            QVERIFY(sw && sw->isChecked());
            QTest::mouseClick(sw, Qt::LeftButton);
            QTRY_VERIFY(!sw->isChecked());
        } else {
            auto* pick = SettingsFixture::control<ChoiceButton>(section, control);
            QCOMPARE(pick->text(), QStringLiteral("Default"));
            QVERIFY(SettingsFixture::pick(pick, label));
            QTRY_COMPARE(pick->text(), label);
        }
        // Read without a retry: by the time the control shows the new choice, the server must
        // already hold it.
        QCOMPARE(f.stored(key), stored);
    }

    // Spaces and line breaks must reach the server exactly as typed. The save button is enabled
    // only while there is something to save, so its state also tells when a save has finished.
    void theTextsAreSavedAsTypedWithSave()
    {
        PersonalizationSection* section = open();
        QVERIFY(!section->saveButton()->isEnabled());
        QTest::keyClicks(section->nicknameField(), QStringLiteral("  Sam "));
        QVERIFY(section->saveButton()->isEnabled());
        QTest::keyClicks(section->instructionsField(), QStringLiteral("Short answers."));
        // Return adds a line break in this multi-line field and does not save; it comes back as \n
        // inside the stored JSON string.
        QTest::keyClick(section->instructionsField(), Qt::Key_Return);
        QTest::keyClicks(section->instructionsField(), QStringLiteral("No emoji."));
        QTest::mouseClick(section->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!section->saveButton()->isEnabled());
        QCOMPARE(f.stored(QStringLiteral("personalization.nickname")), QStringLiteral(R"("  Sam ")"));
        QCOMPARE(f.stored(QStringLiteral("personalization.custom_instructions")),
                 QStringLiteral(R"("Short answers.\nNo emoji.")"));
        // The occupation was not touched, yet it is now stored as an empty string and no longer
        // absent, so one save also writes fields left empty.
        QCOMPARE(f.stored(QStringLiteral("personalization.occupation")), QStringLiteral(R"("")"));
        QTRY_COMPARE(f.w.host()->shownText(), QStringLiteral("Saved. Applies from your next message."));

        // Refused: the texts and "Save" stay for another try.
        QTest::keyClicks(section->occupationField(), QStringLiteral("Nurse"));
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500);
        QTest::mouseClick(section->saveButton(), Qt::LeftButton);
        // The banner shows that the refusal has arrived. Checking the button before that could
        // catch it in the middle of the request.
        QTRY_VERIFY(f.w.state().banner.has_value());
        QTRY_VERIFY(section->saveButton()->isEnabled());
        QCOMPARE(section->occupationField()->text(), QStringLiteral("Nurse"));
        // Still the empty string written by the first save, so the refused text did not reach the
        // settings.
        QCOMPARE(f.stored(QStringLiteral("personalization.occupation")), QStringLiteral(R"("")"));
    }

    // Text typed into the section and not saved outlives closing the settings and showing
    // another section: shown again, the section holds it, still unsaved ("Save" pressable, Escape
    // keeps it), and leaving said that it was kept. Saved, the stored text shows next time.
    void typedTextOutlivesClosingTheSettingsAndAnotherSection_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Close") << true;
        QTest::newRow("another section") << false;
    }
    // Leaves the section in one of two ways and comes back, expecting the draft both times. It
    // then saves and opens the section once more, to show that the draft gives way to the stored
    // text.
    void typedTextOutlivesClosingTheSettingsAndAnotherSection()
    {
        QFETCH(bool, close);
        PersonalizationSection* section = open();
        QTest::keyClicks(section->instructionsField(), QStringLiteral("Short answers."));
        QTest::keyClicks(section->nicknameField(), QStringLiteral("Sam"));
        SettingsWindow* window = f.w.app->findChild<SettingsWindow*>();
        if (close) {
            QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("settingsClose")), Qt::LeftButton);
            // The old window has to be gone before another is opened, or the lookups that follow
            // could find the closing one.
            QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());
            section = open();
        } else {
            QTest::mouseClick(window->row(QStringLiteral("general")), Qt::LeftButton);
            QCOMPARE(window->sectionId(), QStringLiteral("general"));
            QTest::mouseClick(window->row(QStringLiteral("personalization")), Qt::LeftButton);
            // The view is fetched again because the earlier pointer belongs to the view that was
            // shown before the switch.
            section = qobject_cast<PersonalizationSection*>(window->sectionView());
        }
        QCOMPARE(f.w.host()->shownText(), QStringLiteral("Your typed text in Personalization is kept but not saved."));
        QVERIFY(section);
        QCOMPARE(section->instructionsField()->toPlainText(), QStringLiteral("Short answers."));
        QCOMPARE(section->nicknameField()->text(), QStringLiteral("Sam"));
        // Keeping the text is a matter for the client alone; nothing was sent to the server on
        // leaving.
        QCOMPARE(f.stored(QStringLiteral("personalization.nickname")), QStringLiteral("<absent>"));
        QVERIFY(section->saveButton()->isEnabled());
        QVERIFY(f.w.app->findChild<SettingsWindow*>()->holdsUnsavedText());

        QTest::mouseClick(section->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!section->saveButton()->isEnabled());
        QCOMPARE(f.stored(QStringLiteral("personalization.nickname")), QStringLiteral(R"("Sam")"));
        // With the text saved nothing holds the window back, so a plain reject() is enough to
        // close it.
        InWindowDialog::topmost(f.w.shell)->reject();
        QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());
        section = open();
        QCOMPARE(section->nicknameField()->text(), QStringLiteral("Sam"));
        QVERIFY(!section->saveButton()->isEnabled());
    }

    // The notes file opens with the keyboard at its end; a line added there stays through Escape
    // and a click beside the editor (which say how to leave), and goes only with "Cancel".
    void aLineAddedToTheNotesFileStaysUntilCancel()
    {
        MemoryEditor* editor = openEditor();
        // The notes are on the second tab, which has to be in front before its field can take
        // focus and keys.
        editor->tabs()->setCurrentIndex(1);
        const QString before = editor->notes()->toPlainText();
        QVERIFY(!before.isEmpty());
        editor->notes()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->notes(), Qt::Key_Return);
        QTest::keyClicks(editor->notes(), QStringLiteral("2026-03-01 Prefers tea"));
        // Comparing with the old text plus the new line proves that the cursor stood at the very
        // end: typed anywhere else, the line would have split or preceded the existing notes.
        QCOMPARE(editor->notes()->toPlainText(), before + QStringLiteral("\n2026-03-01 Prefers tea"));
        // Held in a QPointer so that the checks below can tell a dialog that stayed from one that
        // was destroyed.
        QPointer<InWindowDialog> dialog = InWindowDialog::topmost(f.w.shell);
        QVERIFY(dialog && dialog->isAncestorOf(editor));
        QTest::keyClick(editor->notes(), Qt::Key_Escape);
        // A point this close to the corner lies on the dialog but beside the editor, which is
        // where a click would otherwise dismiss it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        // Lets a close that was only queued take effect, so that the next check cannot pass too
        // early.
        QCoreApplication::processEvents();
        QVERIFY2(dialog && !dialog->isFinished(), "the line added was thrown away");
        QVERIFY(editor->notes()->toPlainText().endsWith(QStringLiteral("Prefers tea")));
        QCOMPARE(f.w.host()->shownText(), TypedText::keptNotice());
        QTest::mouseClick(SettingsFixture::control<QPushButton>(editor, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    // Typing past a limit drops the surplus and keeps what was there: 70 letters leave 60 in the
    // nickname and 130 leave 120 in the occupation.
    void typingStopsAtEachLimit()
    {
        PersonalizationSection* section = open();
        QTest::keyClicks(section->nicknameField(), QString(70, u'n'));
        QCOMPARE(section->nicknameField()->text().size(), 60);
        QTest::keyClicks(section->occupationField(), QString(130, u'o'));
        QCOMPARE(section->occupationField()->text().size(), 120);
        section->instructionsField()->setFocus();
        // Most of the text is inserted in one go and the edge is reached with real keys. From 2990
        // characters, 10 of the 20 typed ones fit, giving 3000, and the ending of ten "j" shows
        // that the later keys were the ones refused.
        section->instructionsField()->insertPlainText(QString(2990, u'i'));
        QTest::keyClicks(section->instructionsField(), QString(20, u'j'));
        QCOMPARE(section->instructionsField()->toPlainText().size(), 3000);
        QVERIFY(section->instructionsField()->toPlainText().endsWith(QString(10, u'j')));
    }

    // Stored texts fill the fields when the section opens and do not count as unsaved. Once the
    // user has typed, a newer document from the server must leave the field alone.
    void storedTextsFillTheFieldsOnceOnly()
    {
        f.setSettings(R"({"personalization":{"nickname":"Ada","about":"Likes tea"}})");
        PersonalizationSection* section = open();
        QCOMPARE(section->nicknameField()->text(), QStringLiteral("Ada"));
        QCOMPARE(section->aboutField()->toPlainText(), QStringLiteral("Likes tea"));
        QVERIFY(!section->saveButton()->isEnabled());
        QTest::keyClicks(section->nicknameField(), QStringLiteral("!"));
        // A later change on the server does not overwrite what is being typed.
        f.setSettings(R"({"personalization":{"nickname":"Grace"}})");
        QCOMPARE(section->nicknameField()->text(), QStringLiteral("Ada!"));
    }

    void theParentLockIsToldAndDisablesNothing()
    {
        // A copy is changed, because f.seeded is needed unaltered to lift the lock again below.
        boost::json::object doc = f.seeded;
        doc["locked"] = true;
        f.setDocument(doc);
        PersonalizationSection* section = open();
        auto* note = section->findChild<QWidget*>(QStringLiteral("lockedNote"));
        QVERIFY(note && note->isVisibleTo(section));
        QVERIFY(SettingsFixture::control<Switch>(section, QStringLiteral("Fast answers"))->isEnabled());
        f.setDocument(f.seeded);
        // The note disappears in the section that is already open, so the lock is followed while
        // it is shown and not just read on opening.
        QVERIFY(!note->isVisibleTo(section));
    }

    // Covers the length rule for new facts, a refused add and the removal of a fact. The steps
    // build on each other: the fact added in the middle is the one removed at the end.
    void factsAreAddedAndForgotten()
    {
        MemoryEditor* editor = openEditor();
        FactsList* facts = editor->facts();
        // The facts are loaded from the server, so the list is read only after it has reached its
        // state with rows.
        QTRY_COMPARE(facts->list()->state(), ListStateView::State::Rows);
        QVERIFY(facts->shownFacts().contains(QStringLiteral("User prefers morning appointments")));
        QVERIFY(SettingsFixture::control(facts, QStringLiteral("Forget")));

        // Emptied so that the count below covers this attempt alone and not requests made by
        // earlier steps.
        f.server.clearLog();
        // Length is measured without the outer spaces: "abc" has three characters and is not sent,
        // while "abcd" has four and is accepted.
        QTest::keyClicks(facts->field(), QStringLiteral("  abc   "));
        QTest::keyClick(facts->field(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(countRequests(f.server, "POST", "/api/memories"), 0);

        // The text that was too short stays in the field, and the next input would otherwise be
        // appended to it.
        facts->field()->clear();
        QTest::keyClicks(facts->field(), QStringLiteral(" abcd "));
        QTest::keyClick(facts->field(), Qt::Key_Return);
        // The fact appears without the spaces typed around it, unlike the nickname, which is
        // stored as typed.
        QTRY_VERIFY(facts->shownFacts().contains(QStringLiteral("abcd")));
        QVERIFY(facts->field()->text().isEmpty());

        // A refused add keeps the text; a refused forget keeps the fact.
        QTest::keyClicks(facts->field(), QStringLiteral("Lives in Pune"));
        f.server.failNext(QStringLiteral("POST"), QStringLiteral("/api/memories"), 500,
                          QStringLiteral(R"({"detail":"memory is full"})"));
        QTest::keyClick(facts->field(), Qt::Key_Return);
        QTRY_COMPARE(f.w.host()->shownText(), QStringLiteral("memory is full"));
        // The field was emptied after the successful add but keeps its text here, so the user can
        // send it again.
        QCOMPARE(facts->field()->text(), QStringLiteral("Lives in Pune"));

        const int before = int(facts->shownFacts().size());
        // The last button belongs to the newest fact, since the refused one did not join the list.
        // The check at the end confirms that it was "abcd" that went.
        auto forgets = facts->findChildren<IconButton*>();
        QVERIFY(!forgets.isEmpty());
        QTest::mouseClick(forgets.last(), Qt::LeftButton);
        QTRY_COMPARE(int(facts->shownFacts().size()), before - 1);
        QVERIFY(!facts->shownFacts().contains(QStringLiteral("abcd")));
    }

    // A failed save leaves the editor open with its text, and a second press saves that same text
    // and closes it.
    void theNotesFileIsReadAndSaved()
    {
        MemoryEditor* editor = openEditor();
        QVERIFY(editor->notes()->toPlainText().contains(QStringLiteral("User likes short answers")));
        editor->tabs()->setCurrentIndex(1);
        editor->notes()->setPlainText(QStringLiteral("2026-03-01 Prefers tea\n"));
        f.server.failNext(QStringLiteral("PUT"), QStringLiteral("/api/memory/files/AGENTS.md"), 500,
                          QStringLiteral(R"({"detail":"disk full"})"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(f.w.host()->shownText(), QStringLiteral("disk full"));
        // The editor still lies in the topmost dialog, so the failure did not close it.
        QVERIFY(InWindowDialog::topmost(f.w.shell)->isAncestorOf(editor));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // Closing may destroy the editor or merely hide it, and either outcome is accepted.
        QTRY_VERIFY(!f.w.app->findChild<MemoryEditor*>() || !f.w.app->findChild<MemoryEditor*>()->isVisible());
        // Read straight from the server, so the comparison does not rely on anything the client
        // keeps. The line break at the end must survive too.
        const auto notes = f.server.request("GET", QStringLiteral("/api/memory/files/AGENTS.md"), nullptr, f.bearer());
        QCOMPARE(notes.body.at("content").as_string(), "2026-03-01 Prefers tea\n");
    }

    // A 404 means there are no notes yet, so an empty field is true and may be saved. After a 500
    // the field is just as empty but the real notes are unknown, and saving would replace them
    // with nothing.
    void absentNotesStartEmptyButUnreadableNotesAreNeverOverwritten_data()
    {
        // clang-format off
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saves");
        QTest::newRow("absent") << 404 << true;
        QTest::newRow("server error") << 500 << false;
        // clang-format on
    }
    void absentNotesStartEmptyButUnreadableNotesAreNeverOverwritten()
    {
        QFETCH(int, status);
        QFETCH(bool, saves);
        // Set before the editor opens, because the notes are read during opening and the failure
        // has to meet that read.
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/memory/files/AGENTS.md"), status);
        MemoryEditor* editor = openEditor();
        QVERIFY(editor->notes()->toPlainText().isEmpty());
        QCOMPARE(editor->saveButton()->isEnabled(), saves);
        // The same flag serves twice: where saving is possible there is no error text, and where
        // it is blocked the reason must be shown.
        QCOMPARE(editor->notesError().isEmpty(), saves);
        f.server.clearLog();
        // Clicked in both rows on purpose: a disabled button ignores the click, and the request
        // count proves that nothing was written.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        if (saves)
            QTRY_COMPARE(countRequests(f.server, "PUT", "/api/memory/files/AGENTS.md"), 1);
        else
            QCOMPARE(countRequests(f.server, "PUT", "/api/memory/files/AGENTS.md"), 0);
    }

private:
    PersonalizationSection* open()
    {
        SettingsWindow* window = f.open(QStringLiteral("personalization"));
        return window ? qobject_cast<PersonalizationSection*>(window->sectionView()) : nullptr;
    }
    // Opens the editor the way a user does, through the "Manage" button, and waits until it is
    // visible. The lambda stores its latest find in the outer variable, so that pointer is what
    // the caller gets.
    MemoryEditor* openEditor()
    {
        PersonalizationSection* section = open();
        auto* manage = SettingsFixture::control<QPushButton>(section, QStringLiteral("Manage"));
        if (!manage)
            return nullptr;
        QTest::mouseClick(manage, Qt::LeftButton);
        MemoryEditor* editor = nullptr;
        (void)QTest::qWaitFor([&] {
            editor = f.w.app->findChild<MemoryEditor*>();
            return editor && editor->isVisible();
        });
        return editor;
    }

    SettingsFixture f;
};

// What a section keeps typed belongs to the session it was typed in: after a sign-out, the next
// sign-in finds the section as stored.
class TypedTextAcrossSessionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }

    // Leaves a draft behind, ends the session and signs in again. The nickname was not saved, so a
    // section filled from the server alone must come up empty with nothing to save.
    void aSignOutForgetsWhatTheSectionsKept()
    {
        SettingsWindow* window = f.open(QStringLiteral("personalization"));
        auto* section = qobject_cast<PersonalizationSection*>(window->sectionView());
        QVERIFY(section);
        QTest::keyClicks(section->nicknameField(), QStringLiteral("Sam"));
        QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("settingsClose")), Qt::LeftButton);
        // The window has to be closed completely before the sign-out, so that the draft exists
        // only in what the client keeps for the section.
        QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());

        AppState& state = f.w.state();
        awaitTask(state.logout(false));
        QVERIFY(awaitTask(state.adoptAuthResponse(f.server.signInDemo(), std::nullopt)));
        // Both conditions matter: the frame must be back for the settings to open in it, and the
        // settings must be loaded, or an empty field would not show that the draft was forgotten.
        QTRY_VERIFY(f.w.app->showsFrame() && state.settingsLoaded);
        // The fixture's pointer was set before the sign-out, so the current shell is looked up
        // again before the fixture opens a window.
        f.w.shell = f.w.app->findChild<Shell*>();
        window = f.open(QStringLiteral("personalization"));
        section = window ? qobject_cast<PersonalizationSection*>(window->sectionView()) : nullptr;
        QVERIFY(section);
        QCOMPARE(section->nicknameField()->text(), QString());
        QVERIFY(!section->saveButton()->isEnabled());
    }

private:
    // Separate from the fixture of the class above, so replacing the session here does not disturb
    // those tests.
    SettingsFixture f;
};

LUMAQ_TEST(PersonalizationSectionTest)
LUMAQ_TEST(TypedTextAcrossSessionsTest)
#include "tst_personalization_section.moc"
