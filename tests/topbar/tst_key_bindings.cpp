/*
 * Checks that key presses in the frame turn into the right actions, and that settings changes
 * reach the bindings. Apart from the table test, which calls enabledBindings directly, the tests
 * sign a state in over the shared development server and build FrameKeyBindings on the frame of a
 * FrameWindow. A press then shows up in one of three places: a FrameHooks callback, the state's
 * composerCommand signal, or the state itself. Saved settings travel the other way, from savePrefs
 * through the state to the bindings. The server starts once and is reset before each test.
 */
#include "test_registry.h"
#include "topbar_test_support.h"

#include "widgets/common/in_window_dialog.h"
#include "widgets/keys/frame_key_bindings.h"

#include <QLabel>
#include <QSignalSpy>

namespace {
// Makes only the value of one shortcut. The action's name is not in it: it is the key under which
// the caller puts the entry.
boost::json::object entry(bool enabled, const char* keys)
{
    return boost::json::object{{"enabled", enabled}, {"keys", keys}};
}
// Wraps the entries in the settings path keyboard.shortcuts. The patch names only the actions it
// changes; the others keep their chords, which customAndSharedChordsReachTheComposer relies on for
// "dictation".
boost::json::object shortcutsPatch(boost::json::object entries)
{
    return boost::json::object{{"keyboard", boost::json::object{{"shortcuts", std::move(entries)}}}};
}
}  // namespace

// The frame's key bindings against the development back end's catalogue of shortcuts.
class KeyBindingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test calls this before each test function and each data row, so settings saved by one
    // test do not reach the next.
    void init() { server.reset(); }

    // Each row is the JSON of one catalogue entry. The rows after the first two each spoil one
    // part of a good entry, so a failure points at a single rule.
    void entriesThatGetNoBinding_data()
    {
        // clang-format off
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("bound");
        QTest::newRow("enabled") << R"({"enabled":true,"keys":"Meta+J"})" << true;
        // Same chord and flag as the row above. Only the action's name differs, and that alone
        // keeps it out, since "send" belongs to the composer.
        QTest::newRow("send") << R"({"enabled":true,"keys":"Meta+J","id":"send"})" << false;
        QTest::newRow("disabled") << R"({"enabled":false,"keys":"Meta+J"})" << false;
        // A missing flag counts as off, not as on.
        QTest::newRow("enabled absent") << R"({"keys":"Meta+J"})" << false;
        // The text "true" is not a boolean and must not be taken for one.
        QTest::newRow("enabled not a flag") << R"({"enabled":"true","keys":"Meta+J"})" << false;
        QTest::newRow("empty keys") << R"({"enabled":true,"keys":""})" << false;
        QTest::newRow("modifiers only") << R"({"enabled":true,"keys":"Meta+Shift"})" << false;
        // F5 is not a key that parseShortcut accepts, so the entry is dropped as a whole and not
        // bound to Ctrl alone.
        QTest::newRow("unreadable keys") << R"({"enabled":true,"keys":"Meta+F5"})" << false;
        QTest::newRow("keys absent") << R"({"enabled":true})" << false;
        QTest::newRow("keys not a text") << R"({"enabled":true,"keys":7})" << false;
        QTest::newRow("entry not a map") << R"([1,2])" << false;
        // clang-format on
    }
    void entriesThatGetNoBinding()
    {
        QFETCH(QString, entry);
        QFETCH(bool, bound);
        auto value = boost::json::parse(entry.toStdString());
        // The "id" in a row is for the test only: it becomes the key in the table. Rows without
        // one, and the row that is not a map, go under "action".
        std::string id = "action";
        if (value.is_object() && value.as_object().contains("id"))
            id = value.as_object().at("id").as_string().c_str();
        const boost::json::object table{{id, value}};
        QCOMPARE(FrameKeyBindings::enabledBindings(table).size(), size_t(bound ? 1 : 0));
    }

    // Follows the built-in chords out through the hooks, the composer signal and the state, and
    // checks the presses that must stay with the field.
    void builtInBindingsAct()
    {
        StateFixture f(server);
        f.signIn(server);
        FrameWindow w;
        QStringList asked;
        FrameHooks hooks;
        // Writes the target and the id as one text, so a call without an id reads "settings/".
        hooks.goTo = [&](const QString& to, const std::optional<QString>& id) {
            asked << to + u'/' + id.value_or(QString());
        };
        hooks.showChatSearch = [&] { asked << QStringLiteral("search"); };
        hooks.showShortcuts = [&] { asked << QStringLiteral("shortcuts"); };
        FrameKeyBindings bindings(*f.state, w.frame, hooks);
        QSignalSpy composer(f.state.get(), &AppState::composerCommand);
        QVERIFY(w.showActive());

        // The composer's own "send" (Enter) is not taken by the frame: the field still gets it.
        QSignalSpy returned(w.field, &QLineEdit::returnPressed);
        QTest::keyClick(w.field, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);

        QTest::keyClick(w.field, Qt::Key_Comma, Qt::ControlModifier);
        QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);  // a text field must not swallow it
        QTest::keyClick(w.field, Qt::Key_Slash, Qt::ControlModifier);
        // The order matters too: Ctrl+comma, Ctrl+K and Ctrl+slash must each call their own hook
        // once.
        QCOMPARE(asked, QStringList({"settings/", "search", "shortcuts"}));

        QTest::keyClick(w.field, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(w.field, Qt::Key_U, Qt::ControlModifier);
        QTest::keyClick(w.field, Qt::Key_Return, Qt::ControlModifier);
        // Three presses, three signals: the earlier plain Enter and the chords that went to the
        // hooks must not have added any.
        QCOMPARE(composer.count(), 3);
        QCOMPARE(composer.at(0).at(0).toString(), QStringLiteral("dictation"));
        QCOMPARE(composer.at(1).at(0).toString(), QStringLiteral("attach"));
        QCOMPARE(composer.at(2).at(0).toString(), QStringLiteral("send_background"));
        // None of the chords may leave a character behind in the field that had the focus.
        QVERIFY(w.field->text().isEmpty());

        // new_chat leaves the open chat.
        f.state->currentThread = Thread{QStringLiteral("t1"), QStringLiteral("Old"), {}};
        QTest::keyClick(w.field, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        // Waited for, because the chat need not be closed yet when the key press returns.
        QTRY_VERIFY(!f.state->currentThread);

        // The Windows key held, or one modifier too many, fires nothing.
        QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
        QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // Still the three calls from before, so neither of the two presses reached the search
        // hook.
        QCOMPARE(asked.size(), 3);
    }

    // The chord is a switch between two values: "fast" goes to "deep", and "deep" goes to "auto",
    // not back to "fast".
    void thinkingSwitchesDeepAndAuto()
    {
        StateFixture f(server);
        f.signIn(server);
        f.state->setMind(QStringLiteral("fast"));
        // Two windows, each with its own bindings and message queue, so both messages can be read
        // without waiting for the first to go.
        FrameWindow first, second;
        // Both sets of bindings share one state. The press in the second window therefore starts
        // from the "deep" that the first one set.
        FrameKeyBindings firstBindings(*f.state, first.frame), secondBindings(*f.state, second.frame);
        QVERIFY(first.showActive());
        QTest::keyClick(first.field, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.state->mind, QStringLiteral("deep"));
        QCOMPARE(first.shownMessage(), QStringLiteral("Thinking on (Deep)"));
        QCOMPARE(FloatingMessageHost::of(&first.window)->shownWidth(), 260);
        QVERIFY(second.showActive());
        QTest::keyClick(second.field, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.state->mind, QStringLiteral("auto"));
        QCOMPARE(second.shownMessage(), QStringLiteral("Thinking off (Auto)"));
    }

    // The message is compared straight after the press while the stored flag is waited for, so the
    // text must come from the state asked for and not from the saved one.
    void voiceNamesTheStateThePressAsksFor()
    {
        StateFixture f(server);
        f.signIn(server);
        FrameWindow w;
        FrameKeyBindings bindings(*f.state, w.frame);
        QVERIFY(w.showActive());
        QVERIFY(!f.state->autoRead());
        // Empties the log so that the count below covers only what the press sends.
        server.clearLog();
        QTest::keyClick(w.field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.shownMessage(), QStringLiteral("Read-aloud on"));
        QCOMPARE(FloatingMessageHost::of(&w.window)->shownWidth(), 260);
        QTRY_VERIFY(f.state->autoRead());
        QCOMPARE(countRequests(server, "PATCH", "/api/settings"), 1);
        // Loads started by the sign-in may still be logged after it: take the PATCH itself.
        boost::json::value body;
        // Keeps the last PATCH found. The count above has shown that there is just one.
        for (const auto& e : server.requestLog())
            if (e.as_object().at("method").as_string() == "PATCH")
                body = e.as_object().at("body");
        // The log may hold the body as text; it is parsed then, so that both forms compare alike.
        if (body.is_string())
            body = boost::json::parse(body.as_string());
        // The patch carries the one changed flag and nothing else of the settings.
        QCOMPARE(boost::json::serialize(body), std::string(R"({"voice":{"auto_read":true}})"));
    }

    void customAndSharedChordsReachTheComposer()
    {
        StateFixture f(server);
        f.signIn(server);
        FrameWindow w;
        FrameKeyBindings bindings(*f.state, w.frame);
        QSignalSpy composer(f.state.get(), &AppState::composerCommand);
        QVERIFY(w.showActive());
        // A custom action and a built-in one moved onto the same chord as "dictation".
        savePrefs(*f.state,
                  shortcutsPatch({{"summarise", entry(true, "Alt+J")}, {"attach", entry(true, "Meta+Shift+D")}}));
        QTest::keyClick(w.field, Qt::Key_J, Qt::AltModifier);
        QCOMPARE(composer.count(), 1);
        // Taking the signal out empties the spy, so the next press is counted from zero and read
        // from index 0.
        QCOMPARE(composer.takeFirst().at(0).toString(), QStringLiteral("summarise"));
        const auto chord = parseShortcut(u"Meta+Shift+D");
        // "Meta" in a stored chord stands for the Ctrl key. Both actions stay on the shared chord,
        // and the press below must fire them in this same order.
        QCOMPARE(bindings.actionsFor(*chord), QStringList({"attach", "dictation"}));
        QTest::keyClick(w.field, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(composer.count(), 2);
        QCOMPARE(composer.at(0).at(0).toString(), QStringLiteral("attach"));
        QCOMPARE(composer.at(1).at(0).toString(), QStringLiteral("dictation"));
    }

    void rebuiltOnlyWhenTheShortcutsChange()
    {
        StateFixture f(server);
        f.signIn(server);
        FrameWindow w;
        FrameKeyBindings bindings(*f.state, w.frame);
        QVERIFY(w.showActive());
        // Building the bindings may already count as a rebuild, so the checks are relative to this
        // value.
        const int start = bindings.rebuildCount();
        // A change elsewhere in the settings and a plain reload both leave the shortcuts equal, so
        // neither may cause a rebuild.
        savePrefs(*f.state, {{"general", boost::json::object{{"language", "hi"}}}});
        awaitTask(f.state->loadPrefs());
        QCOMPARE(bindings.rebuildCount(), start);
        savePrefs(*f.state, shortcutsPatch({{"search", entry(false, "Meta+K")}}));
        QCOMPARE(bindings.rebuildCount(), start + 1);
        // Switching an action off frees its chord at once, without any key press in between.
        QVERIFY(bindings.actionsFor(*parseShortcut(u"Meta+K")).isEmpty());
        savePrefs(*f.state, shortcutsPatch({{"search", entry(true, "Alt+S")}}));
        QCOMPARE(bindings.rebuildCount(), start + 2);
        QCOMPARE(bindings.actionsFor(*parseShortcut(u"Alt+S")), QStringList({"search"}));
    }

    // The dialog opens in the frame's own window, so an active window is not enough for a chord to
    // fire: the focus must be in the frame.
    void inertOutsideTheFrame()
    {
        StateFixture f(server);
        f.signIn(server);
        FrameWindow w;
        int searches = 0;
        FrameHooks hooks;
        hooks.showChatSearch = [&] { ++searches; };
        FrameKeyBindings bindings(*f.state, w.frame, hooks);
        QVERIFY(w.showActive());
        auto* field = new QLineEdit;
        auto* dialog = InWindowDialog::open(w.frame, field, true);
        QVERIFY(dialog);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(searches, 0);
        // After the dialog has gone the same chord works again, which shows that the bindings were
        // only passed over and not removed.
        dialog->reject();
        w.field->setFocus();
        QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(searches, 1);
    }

private:
    DevServer server;
};

LUMAQ_TEST(KeyBindingsTest)
#include "tst_key_bindings.moc"
