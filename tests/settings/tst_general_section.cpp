/*
 * Drives the controls of the general settings section and compares three things: what the control
 * shows, what the server has stored, and what a refusal leaves behind. A test puts the stored
 * settings in place, opens the window and finds a control by its name. Delayed replies open a gap
 * in which the old value must still show, and failed ones check that it stays. The seeded settings
 * are the common starting point, so they are put back before each test and not only at the end.
 * The accent colour is checked through the theme, without opening the window.
 */
#include "settings_fixture.h"
#include "test_registry.h"

#include "settings/general_section.h"
#include "widgets/theme/theme.h"

// The general section over the real back end: each control saves its key and shows the new value
// only once the server took it; a refused save keeps the old value; the language rule and the
// fallbacks of a catalogue without languages.
class GeneralSectionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Restoring before the test, not after it, also covers a test that stopped half-way through
    // its changes.
    void init() { f.restore(); }
    void cleanupTestCase() { f.restore(); }

    void eachDropDownSavesItsKey_data()
    {
        // clang-format off
        QTest::addColumn<QString>("control");
        // "label" is the menu entry to pick and "key" the dotted path of the setting. "stored" is
        // the value as JSON text, which is why strings carry their own quotes.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("appearance") << "Appearance" << "Dark" << "general.appearance" << "\"dark\"";
        QTest::newRow("contrast") << "Contrast" << "High" << "general.contrast" << "\"high\"";
        QTest::newRow("accent") << "Accent color" << "Teal" << "general.accent" << "\"teal\"";
        // The stored value need not look like the label: German is kept as the code "de".
        QTest::newRow("language") << "Language" << "German" << "general.language" << "\"de\"";
        // clang-format on
    }
    void eachDropDownSavesItsKey()
    {
        QFETCH(QString, control);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        SettingsWindow* window = f.open();
        auto* pick = SettingsFixture::control<ChoiceButton>(window->sectionView(), control);
        QVERIFY(pick);
        // Held back by the server: nothing changes on screen until the reply.
        f.server.delayNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 300);
        const QString before = pick->text();
        QVERIFY(SettingsFixture::pick(pick, label));
        // Checked at once, with no waiting, while the server still holds the reply: a control that
        // changed on the click alone would fail here.
        QCOMPARE(pick->text(), before);
        // Waiting is done on the stored value; once that is there, the label has to be the new one
        // without a further wait.
        QTRY_COMPARE(f.stored(key), stored);
        QCOMPARE(pick->text(), label);
    }

    void eachSwitchSavesItsKey_data()
    {
        // clang-format off
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        // The test clicks once and expects "false", so a setting listed here must be seeded as on.
        QTest::newRow("avatars") << "Specialist avatars" << "general.avatars";
        QTest::newRow("3D") << "3D specialist" << "general.avatars_3d";
        QTest::newRow("dictation") << "Enable Dictation" << "general.dictation";
        // clang-format on
    }
    void eachSwitchSavesItsKey()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        SettingsWindow* window = f.open();
        auto* sw = SettingsFixture::control<Switch>(window->sectionView(), control);
        // The null check comes first, so a control that was not found fails the test instead of
        // crashing it.
        QVERIFY(sw && sw->isChecked());
        f.server.delayNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 300);
        QTest::mouseClick(sw, Qt::LeftButton);
        // The click by itself must not flip the switch; it turns off when the save has gone
        // through.
        QVERIFY(sw->isChecked());
        QTRY_COMPARE(f.stored(key), QStringLiteral("false"));
        QVERIFY(!sw->isChecked());
    }

    void aRefusedSaveKeepsTheOldValueAndTellsWhy_data()
    {
        // clang-format off
        QTest::addColumn<QString>("control");
        QTest::newRow("drop-down") << "Appearance";
        QTest::newRow("switch") << "Enable Dictation";
        // clang-format on
    }
    void aRefusedSaveKeepsTheOldValueAndTellsWhy()
    {
        QFETCH(QString, control);
        SettingsWindow* window = f.open();
        // The table gives a name without a kind, so the drop-down is tried first and the switch
        // second. The casts further down then tell which one was found.
        QWidget* widget = SettingsFixture::control<ChoiceButton>(window->sectionView(), control);
        if (!widget)
            widget = SettingsFixture::control<Switch>(window->sectionView(), control);
        QVERIFY(widget);
        // Set after the window is open, right before the click, so the failure meets the save
        // under test.
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                          QStringLiteral(R"({"detail":"settings store is down"})"));
        if (auto* pick = qobject_cast<ChoiceButton*>(widget)) {
            QVERIFY(SettingsFixture::pick(pick, QStringLiteral("Dark")));
        } else {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
        // The refusal arrives later through the shared state's banner. "contains" leaves room for
        // words around the server's reason.
        QTRY_VERIFY(f.w.state().banner.has_value());
        QVERIFY(f.w.state().banner->contains(QStringLiteral("settings store is down")));
        // Both settings are checked in both rows: the one that was refused and the one that was
        // never touched must hold their seeded values.
        QCOMPARE(f.stored(QStringLiteral("general.appearance")), QStringLiteral("\"system\""));
        QCOMPARE(f.stored(QStringLiteral("general.dictation")), QStringLiteral("true"));
        if (auto* pick = qobject_cast<ChoiceButton*>(widget))
            QCOMPARE(pick->text(), QStringLiteral("System"));
        else
            QVERIFY(qobject_cast<Switch*>(widget)->isChecked());
    }

    void absentKeysAndAMissingLanguageListShowTheDefaults()
    {
        // Works on a copy, so the fixture's seeded document keeps its settings and languages.
        boost::json::object doc = f.seeded;
        doc["settings"] = boost::json::object{};
        doc["catalogue"].as_object().erase("languages");
        // The document has to be in place before the window opens, since the controls are read
        // right after opening, without waiting.
        f.setDocument(doc);
        SettingsWindow* window = f.open();
        QWidget* view = window->sectionView();
        QCOMPARE(SettingsFixture::control<ChoiceButton>(view, QStringLiteral("Appearance"))->text(),
                 QStringLiteral("System"));
        QCOMPARE(SettingsFixture::control<ChoiceButton>(view, QStringLiteral("Contrast"))->text(),
                 QStringLiteral("System"));
        QCOMPARE(SettingsFixture::control<ChoiceButton>(view, QStringLiteral("Accent color"))->text(),
                 QStringLiteral("Default"));
        auto* language = SettingsFixture::control<ChoiceButton>(view, QStringLiteral("Language"));
        QCOMPARE(language->text(), QStringLiteral("Auto-detect"));
        // Without a language list the menu still offers two entries, so the control stays usable.
        QCOMPARE(SettingsFixture::menuLabels(language), QStringList({"Auto-detect", "English"}));
        // An absent switch setting counts as on. The name is passed as the message, so a failure
        // tells which of the three it was.
        for (const char* name : {"Specialist avatars", "3D specialist", "Enable Dictation"})
            QVERIFY2(SettingsFixture::control<Switch>(view, QString::fromUtf8(name))->isChecked(), name);
    }

    void wrongShapesAndUnknownValuesFallBack_data()
    {
        // clang-format off
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        // A code the catalogue does not list shows "auto" (not in the catalogue: its bare id).
        QTest::newRow("unlisted language") << R"({"general":{"language":"xx"}})" << "Language" << "auto";
        // An appearance outside the options shows itself.
        QTest::newRow("unknown appearance") << R"({"general":{"appearance":"sepia"}})" << "Appearance" << "sepia";
        // A string that is unknown is shown as it is, but a value that is no string at all falls
        // back to the default.
        QTest::newRow("appearance of another type") << R"({"general":{"appearance":7}})" << "Appearance" << "System";
        // Here "general" itself is a string, so no key can be read from it and the control shows
        // its default.
        QTest::newRow("section of another type") << R"({"general":"dark"})" << "Contrast" << "System";
        // clang-format on
    }
    void wrongShapesAndUnknownValuesFallBack()
    {
        QFETCH(QString, settings);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // for the call but must not be kept in a variable.
        f.setSettings(settings.toUtf8().constData());
        SettingsWindow* window = f.open();
        QCOMPARE(SettingsFixture::control<ChoiceButton>(window->sectionView(), control)->text(), shown);
    }

    void theAccentDotFollowsTheThemeBrightness()
    {
        // The default accent has no colour of its own; its dot takes the subtle text colour of the
        // current theme.
        QCOMPARE(GeneralSection::accentDot(QStringLiteral("default")), tokens().subtleText);
        f.setSettings(R"({"general":{"appearance":"light","accent":"pink"}})");
        // The theme follows the stored settings with a delay, so the dot is asked for after the
        // brightness has changed. The appearance is named outright, since "system" would leave the
        // brightness to the machine.
        QTRY_COMPARE(ThemeManager::instance()->current().brightness, Brightness::Light);
        QCOMPARE(GeneralSection::accentDot(QStringLiteral("pink")), accentColor(u"pink", Brightness::Light));
        f.setSettings(R"({"general":{"appearance":"dark","accent":"pink"}})");
        QTRY_COMPARE(ThemeManager::instance()->current().brightness, Brightness::Dark);
        QCOMPARE(GeneralSection::accentDot(QStringLiteral("pink")), accentColor(u"pink", Brightness::Dark));
        // If both shades were equal, the two comparisons above would pass even for a dot that
        // ignores the theme.
        QVERIFY(accentColor(u"pink", Brightness::Light) != accentColor(u"pink", Brightness::Dark));
    }

private:
    SettingsFixture f;
};

LUMAQ_TEST(GeneralSectionTest)
#include "tst_general_section.moc"
