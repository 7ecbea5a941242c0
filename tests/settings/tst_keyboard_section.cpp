#include "settings_fixture.h"
#include "test_registry.h"

#include "settings/keyboard_section.h"
#include "settings/shortcut_capture.h"
#include "widgets/common/chip.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/keys/frame_key_bindings.h"

#include <QPushButton>

// The keyboard section and the shortcuts dialog over the real back end: what the rows show of
// the catalogue and the stored setting, the saves of a switch, a recorded combination and
// "Restore defaults" (each one partial write of explicit keys, shown only once the server took
// it, live at once in the frame's bindings), the capture dialog's keys, and a combination that
// another action holds, which is saved like any other.
class KeyboardSectionTest : public QObject {
    Q_OBJECT

    KeyboardSection* openSection()
    {
        SettingsWindow* window = f.open(QStringLiteral("keyboard"));
        if (!window)
            return nullptr;
        if (auto* section = qobject_cast<KeyboardSection*>(window->sectionView()))
            return section;
        return window->sectionView()->findChild<KeyboardSection*>();
    }
    static QStringList rowTitles(QWidget* section)
    {
        QStringList titles;
        for (auto* row : section->findChildren<SettingsRow*>(QStringLiteral("shortcutRow")))
            if (row->isVisibleTo(section))
                titles << row->title();
        return titles;
    }
    static Chip* chip(QWidget* within, const QString& title)
    {
        return SettingsFixture::control<Chip>(within, QStringLiteral("Change the shortcut for %1").arg(title));
    }
    static Switch* toggle(QWidget* within, const QString& title)
    {
        return SettingsFixture::control<Switch>(within, QStringLiteral("Use the shortcut for %1").arg(title));
    }
    // The capture dialog opened from a chip, with its area and buttons.
    struct Capture {
        InWindowDialog* dialog = nullptr;
        ShortcutCaptureArea* area = nullptr;
        QPushButton* save = nullptr;
        QPushButton* cancel = nullptr;
    };
    Capture openCapture(QWidget* section, const QString& title)
    {
        Capture c;
        Chip* k = chip(section, title);
        if (!k)
            return c;
        QTest::mouseClick(k, Qt::LeftButton);
        QCoreApplication::processEvents();
        c.dialog = InWindowDialog::topmost(f.w.shell);
        if (!c.dialog)
            return c;
        c.area = c.dialog->findChild<ShortcutCaptureArea*>();
        c.save = SettingsFixture::control<QPushButton>(c.dialog, QStringLiteral("Save"));
        c.cancel = SettingsFixture::control<QPushButton>(c.dialog, QStringLiteral("Cancel"));
        return c;
    }
    // The bodies of the settings writes since the log was cleared.
    QList<boost::json::object> settingsWrites()
    {
        QList<boost::json::object> out;
        for (const auto& e : f.server.requestLog()) {
            const auto& o = e.as_object();
            if (o.at("method").as_string() == "PATCH" && o.at("path").as_string() == "/api/settings")
                out << boost::json::parse(o.at("body").as_string()).as_object();
        }
        return out;
    }
    static QString json(const boost::json::value& v) { return QString::fromStdString(boost::json::serialize(v)); }
    FrameKeyBindings* bindings() { return f.w.shell->findChild<FrameKeyBindings*>(); }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init()
    {
        f.restore();
        f.server.clearLog();
    }
    void cleanupTestCase() { f.restore(); }

    void rowsFollowTheCatalogueAndTheStoredSetting()
    {
        // "attach" stored with empty keys shows its default; "zoom" exists only in the setting and
        // joins "App" under its id; "hidden" belongs to neither group and is not listed.
        f.setSettings(R"({"keyboard":{"shortcuts":{"attach":{"enabled":false,"keys":""},
                                                    "zoom":{"enabled":true,"keys":"Alt+Z"}}}})",
                      R"({"shortcuts":[
                          {"id":"send","title":"Send message","group":"composer","default_keys":"Enter"},
                          {"id":"attach","title":"Attach a file","group":"composer","default_keys":"Meta+U"},
                          {"id":"search","title":"Search chats","group":"app","default_keys":"Meta+K"},
                          {"id":"hidden","title":"Hidden","group":"debug","default_keys":"Meta+J"}]})");
        KeyboardSection* section = openSection();
        QVERIFY(section);
        QCOMPARE(rowTitles(section), QStringList({"Send message", "Attach a file", "Search chats", "zoom"}));
        QCOMPARE(chip(section, QStringLiteral("Attach a file"))->text(), QStringLiteral("Ctrl+U"));
        QVERIFY(!toggle(section, QStringLiteral("Attach a file"))->isChecked());
        QCOMPARE(chip(section, QStringLiteral("zoom"))->text(), QStringLiteral("Alt+Z"));
        QVERIFY(toggle(section, QStringLiteral("Send message"))->isChecked());
        QVERIFY(SettingsFixture::control<QPushButton>(section, QStringLiteral("Restore defaults")));
        // Titled in the settings window, untitled as the dialog's body.
        QVERIFY(section->findChild<SettingsHeader*>());
        KeyboardSection embedded(f.w.state(), true);
        QVERIFY(!embedded.findChild<SettingsHeader*>());
        QCOMPARE(rowTitles(&embedded), rowTitles(section));

        // "Restore defaults" writes every action of the table, also "hidden" and "zoom" (whose
        // default is its stored keys), each switched on, in one request.
        f.server.clearLog();
        QTest::mouseClick(SettingsFixture::control<QPushButton>(section, QStringLiteral("Restore defaults")),
                          Qt::LeftButton);
        QTRY_COMPARE(settingsWrites().size(), 1);
        QCOMPARE(
            json(settingsWrites().front()),
            QStringLiteral(R"({"keyboard":{"shortcuts":{"send":{"enabled":true,"keys":"Enter"},)"
                           R"("attach":{"enabled":true,"keys":"Meta+U"},"search":{"enabled":true,"keys":"Meta+K"},)"
                           R"("hidden":{"enabled":true,"keys":"Meta+J"},"zoom":{"enabled":true,"keys":"Alt+Z"}}}})"));
        QTRY_VERIFY(toggle(section, QStringLiteral("Attach a file"))->isChecked());
    }

    void aSwitchSavesOneActionWithItsKeysAndShowsTheReply()
    {
        KeyboardSection* section = openSection();
        QVERIFY(section);
        Switch* sw = toggle(section, QStringLiteral("Search chats"));
        QVERIFY(sw && sw->isChecked());
        QVERIFY(!bindings()->actionsFor(*parseShortcut(u"Meta+K")).isEmpty());
        f.server.delayNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 300);
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(sw->isChecked());  // not before the server took it
        QTRY_COMPARE(f.stored(QStringLiteral("keyboard.shortcuts.search")),
                     QStringLiteral(R"({"enabled":false,"keys":"Meta+K"})"));
        QCOMPARE(settingsWrites().size(), 1);
        QCOMPARE(json(settingsWrites().front()),
                 QStringLiteral(R"({"keyboard":{"shortcuts":{"search":{"enabled":false,"keys":"Meta+K"}}}})"));
        QTRY_VERIFY(!toggle(section, QStringLiteral("Search chats"))->isChecked());
        // Off in the frame at once.
        QVERIFY(bindings()->actionsFor(*parseShortcut(u"Meta+K")).isEmpty());
    }

    void aRefusedSaveKeepsTheRowAndTellsWhy()
    {
        KeyboardSection* section = openSection();
        QVERIFY(section);
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                          QStringLiteral(R"({"detail":"settings store is down"})"));
        QTest::mouseClick(toggle(section, QStringLiteral("Search chats")), Qt::LeftButton);
        QTRY_VERIFY(f.w.state().banner.has_value());
        QVERIFY(f.w.state().banner->contains(QStringLiteral("settings store is down")));
        QVERIFY(toggle(section, QStringLiteral("Search chats"))->isChecked());
        QCOMPARE(f.stored(QStringLiteral("keyboard.shortcuts")), QStringLiteral("{}"));
    }

    void theCaptureAreaRecordsEveryCombinationAndKeepsItsKeys()
    {
        KeyboardSection* section = openSection();
        QVERIFY(section);
        Capture c = openCapture(section, QStringLiteral("Search chats"));
        QVERIFY(c.dialog && c.area && c.save && c.cancel);
        QVERIFY(c.area->hasFocus());
        QVERIFY(!c.save->isEnabled());
        // A bare letter records nothing.
        QTest::keyClick(c.area, Qt::Key_K);
        QVERIFY(!c.area->captured());
        QVERIFY(!c.save->isEnabled());
        QTest::keyClick(c.area, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(c.area->captured(), QStringLiteral("Meta+Shift+J"));
        QVERIFY(c.save->isEnabled());
        // Escape, Tab and Shift with a digit are recorded, never close the dialog or move the focus.
        QTest::keyClick(c.area, Qt::Key_Escape);
        QCOMPARE(c.area->captured(), QStringLiteral("Escape"));
        QTest::keyClick(c.area, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(c.area->captured(), QStringLiteral("Meta+Shift+Tab"));
        QTest::keyClick(c.area, Qt::Key_Tab);
        QTest::keyClick(c.area, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(c.area->captured(), QStringLiteral("Meta+Shift+1"));
        QVERIFY(c.area->hasFocus());
        QVERIFY(!c.dialog->isFinished());
        // Cancel sends nothing.
        QTest::mouseClick(c.cancel, Qt::LeftButton);
        QTRY_VERIFY(!InWindowDialog::topmost(f.w.shell) ||
                    InWindowDialog::topmost(f.w.shell)->findChild<ShortcutCaptureArea*>() == nullptr);
        QCoreApplication::processEvents();
        QVERIFY(settingsWrites().isEmpty());
    }

    void aRecordedCombinationIsSavedAndBindsInTheFrame_data()
    {
        // clang-format off
        QTest::addColumn<QString>("stored");    // the action's keys before
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("sent");      // empty: nothing is sent
        QTest::newRow("new keys") << "" << int(Qt::Key_J) << int(Qt::ControlModifier | Qt::AltModifier) << "Meta+Alt+J";
        QTest::newRow("the same text") << "Meta+Alt+J" << int(Qt::Key_J) << int(Qt::ControlModifier | Qt::AltModifier)
                                       << "";
        // Both mean Ctrl+J, yet the texts differ: it is written.
        QTest::newRow("another spelling") << "Control+J" << int(Qt::Key_J) << int(Qt::ControlModifier) << "Meta+J";
        // clang-format on
    }
    void aRecordedCombinationIsSavedAndBindsInTheFrame()
    {
        QFETCH(QString, stored);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, sent);
        if (!stored.isEmpty())
            f.setSettings(QStringLiteral(R"({"keyboard":{"shortcuts":{"thinking":{"enabled":true,"keys":"%1"}}}})")
                              .arg(stored)
                              .toUtf8()
                              .constData());
        f.server.clearLog();
        KeyboardSection* section = openSection();
        QVERIFY(section);
        Capture c = openCapture(section, QStringLiteral("Switch deep thinking"));
        QVERIFY(c.area);
        QTest::keyClick(c.area, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(c.save->isEnabled());
        QTest::mouseClick(c.save, Qt::LeftButton);
        if (sent.isEmpty()) {
            QTRY_VERIFY(!InWindowDialog::topmost(f.w.shell)->findChild<ShortcutCaptureArea*>());
            QCoreApplication::processEvents();
            QVERIFY(settingsWrites().isEmpty());
            return;
        }
        QTRY_COMPARE(settingsWrites().size(), 1);
        QCOMPARE(json(settingsWrites().front()),
                 QStringLiteral(R"({"keyboard":{"shortcuts":{"thinking":{"enabled":true,"keys":"%1"}}}})").arg(sent));
        QTRY_COMPARE(chip(section, QStringLiteral("Switch deep thinking"))->text(), shortcutLabel(sent));
        QCOMPARE(bindings()->actionsFor(*parseShortcut(sent)), QStringList{QStringLiteral("thinking")});
        QVERIFY(bindings()->actionsFor(*parseShortcut(u"Meta+Shift+T")).isEmpty());
    }

    void aCombinationAnotherActionHoldsIsSaved_data()
    {
        // clang-format off
        QTest::addColumn<QString>("settings");  // the stored "keyboard.shortcuts"
        QTest::addColumn<QString>("action");    // the row whose chip is pressed
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("sent");      // the entry written for that action
        QTest::addColumn<QString>("bound");     // the binding that then holds both
        QTest::addColumn<QStringList>("actions");
        // "Search chats" holds Ctrl+K (Meta+K): "New chat" takes it too, and both run on it.
        QTest::newRow("held by another action")
            << "{}" << "New chat" << int(Qt::Key_K) << int(Qt::ControlModifier)
            << R"({"new_chat":{"enabled":true,"keys":"Meta+K"}})" << "Meta+K" << QStringList{"new_chat", "search"};
        // A switched-off action holds no binding, and its keys block nobody.
        QTest::newRow("held by a switched-off action")
            << R"({"search":{"enabled":false,"keys":"Meta+K"}})" << "New chat" << int(Qt::Key_K)
            << int(Qt::ControlModifier) << R"({"new_chat":{"enabled":true,"keys":"Meta+K"}})" << "Meta+K"
            << QStringList{"new_chat"};
        // Bare Enter is "Send message"'s; recording it elsewhere needs no third key.
        QTest::newRow("bare Enter")
            << "{}" << "Search chats" << int(Qt::Key_Return) << 0
            << R"({"search":{"enabled":true,"keys":"Enter"}})" << "Enter" << QStringList{"search"};
        // clang-format on
    }
    void aCombinationAnotherActionHoldsIsSaved()
    {
        QFETCH(QString, settings);
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, sent);
        QFETCH(QString, bound);
        QFETCH(QStringList, actions);
        f.setSettings(QStringLiteral(R"({"keyboard":{"shortcuts":%1}})").arg(settings).toUtf8().constData());
        f.server.clearLog();
        KeyboardSection* section = openSection();
        QVERIFY(section);
        Capture c = openCapture(section, action);
        QVERIFY(c.area);
        QTest::keyClick(c.area, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(c.save->isEnabled());
        QTest::mouseClick(c.save, Qt::LeftButton);
        QTRY_COMPARE(settingsWrites().size(), 1);
        QCOMPARE(json(settingsWrites().front()), QStringLiteral(R"({"keyboard":{"shortcuts":%1}})").arg(sent));
        QTRY_COMPARE(chip(section, action)->text(), shortcutLabel(bound));
        // The frame runs the composer's bare Enter itself; the others are bound in the frame.
        if (bound != u"Enter")
            QCOMPARE(bindings()->actionsFor(*parseShortcut(bound)), actions);
    }

    void theShortcutsDialogOpensFromTheFrameAndSharesTheState()
    {
        // The frame's "shortcuts" key (Ctrl+/ in the catalogue) wherever the keyboard is in the frame.
        QWidget* focus = f.w.app->focusWidget();
        if (!focus || !f.w.shell->isAncestorOf(focus))
            focus = f.w.shell;
        QTest::keyClick(focus, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(InWindowDialog::topmost(f.w.shell));
        InWindowDialog* dialog = InWindowDialog::topmost(f.w.shell);
        auto* body = dialog->findChild<KeyboardSection*>();
        QVERIFY(body);
        QVERIFY(!body->findChild<SettingsHeader*>());
        QVERIFY(dialog->content()->width() <= 640 && dialog->content()->height() <= 720);
        QTest::mouseClick(toggle(body, QStringLiteral("Open settings")), Qt::LeftButton);
        // The rows follow the saved table, so the switch may be rebuilt on the way.
        QTRY_VERIFY(toggle(body, QStringLiteral("Open settings")) &&
                    !toggle(body, QStringLiteral("Open settings"))->isChecked());
        QTest::mouseClick(SettingsFixture::control<IconButton>(dialog, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!InWindowDialog::topmost(f.w.shell));
        // The settings window's section shows the change made in the dialog.
        KeyboardSection* section = openSection();
        QVERIFY(section);
        QVERIFY(!toggle(section, QStringLiteral("Open settings"))->isChecked());
    }

private:
    SettingsFixture f;
};

LUMAQ_TEST(KeyboardSectionTest)
#include "tst_keyboard_section.moc"
