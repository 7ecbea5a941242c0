/*
 * Tests the text form of shortcuts through tables: parseShortcut turns a text into a KeyBinding,
 * shortcutLabel makes the text for people, shortcutFromEvent records a key press, and matches
 * decides whether a press fires a binding. In the stored text "Meta" and "Control" both mean the
 * Ctrl key, and a held Windows key keeps a binding from firing. Recording and matching are tied
 * together, since a recorded press is parsed again and must match the event it came from. No
 * window or server is needed.
 */
#include "test_registry.h"

#include "widgets/common/shortcut.h"

#include <QKeyEvent>
#include <QTest>

// Qt Test stores column values as metatypes, so the optional types must be declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<KeyBinding>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The flags stand in the order Ctrl, Shift, Alt, so bind(Qt::Key_Slash, false, false, true) is
// Alt+slash.
std::optional<KeyBinding> bind(Qt::Key key, bool ctrl = false, bool shift = false, bool alt = false)
{
    return KeyBinding{key, ctrl, shift, alt};
}
}  // namespace

// Shortcut texts: parsing, labels and recording from key presses.
class ShortcutTest : public QObject {
    Q_OBJECT
private slots:
    // An empty optional in the second column means that the text is no usable shortcut.
    void parse_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<KeyBinding>>("expected");
        // "Enter" is the main Return key. The keypad's Key_Enter is another key and is left out on
        // purpose in the tables below.
        QTest::newRow("Meta+Enter") << "Meta+Enter" << bind(Qt::Key_Return, true);
        QTest::newRow("Control+Enter") << "Control+Enter" << bind(Qt::Key_Return, true);
        QTest::newRow("blanks") << "  Meta + Shift + k  " << bind(Qt::Key_K, true, true);
        QTest::newRow("alt slash") << "Alt+/" << bind(Qt::Key_Slash, false, false, true);
        QTest::newRow("modifier only") << "Shift" << std::optional<KeyBinding>();
        QTest::newRow("empty") << "" << std::optional<KeyBinding>();
        QTest::newRow("lone plus") << "+" << std::optional<KeyBinding>();
        // Empty pieces between plus signs are skipped: only "Meta" and "K" are left of this text.
        QTest::newRow("empty pieces") << "++Meta++K+" << bind(Qt::Key_K, true);
        QTest::newRow("function key") << "Meta+F5" << std::optional<KeyBinding>();
        QTest::newRow("bare Enter") << "Enter" << bind(Qt::Key_Return);
        // A later key replaces an earlier one, so "A" is dropped without making the text invalid.
        QTest::newRow("last key wins") << "A+B" << bind(Qt::Key_B);
        QTest::newRow("accented") << "Meta+\u00e9" << std::optional<KeyBinding>();
        QTest::newRow("digit") << "Meta+7" << bind(Qt::Key_7, true);
        // Modifier names are matched by exact case. "ctrl" is read as an unknown key, which "K"
        // then replaces, leaving K without Ctrl.
        QTest::newRow("lower-case modifier is a key") << "ctrl+K" << bind(Qt::Key_K);
        // The same two pieces the other way round: the unknown piece comes last and wipes out the
        // "K", so no key is left.
        QTest::newRow("unknown piece last") << "K+ctrl" << std::optional<KeyBinding>();
        QTest::newRow("CTRL") << "CTRL+K" << bind(Qt::Key_K);
        QTest::newRow("named case matters") << "Meta+enter" << std::optional<KeyBinding>();
        QTest::newRow("arrow") << "Alt+ArrowUp" << bind(Qt::Key_Up, false, false, true);
        QTest::newRow("backquote") << "Meta+`" << bind(Qt::Key_QuoteLeft, true);
        QTest::newRow("backslash") << "Meta+\\" << bind(Qt::Key_Backslash, true);
        QTest::newRow("all modifiers") << "Meta+Alt+Shift+Space" << bind(Qt::Key_Space, true, true, true);
        QTest::newRow("section sign") << "Meta+\u00a7" << std::optional<KeyBinding>();
        // clang-format on
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<KeyBinding>, expected);
        const auto got = parseShortcut(text);
        // Presence is compared first. A mismatch ends the test here, so "expected" holds a value
        // whenever the fields below are read.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            QCOMPARE(got->key, expected->key);
            QCOMPARE(got->ctrl, expected->ctrl);
            QCOMPARE(got->shift, expected->shift);
            QCOMPARE(got->alt, expected->alt);
            // Although the text says "Meta", the Qt modifiers must not contain the Windows key.
            QVERIFY(!got->modifiers().testFlag(Qt::MetaModifier));
        }
    }

    // Both names of Ctrl become "Ctrl", repeats are shown once, and a single letter is put in
    // upper case.
    void label_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("lower letter") << "Meta+Shift+k" << "Ctrl+Shift+K";
        QTest::newRow("both ctrl names") << "Meta+Control+Enter" << "Ctrl+Enter";
        QTest::newRow("punctuation") << "Alt+/" << "Alt+/";
        QTest::newRow("repeat") << "Meta+Meta+K" << "Ctrl+K";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("named kept") << " Alt + ArrowUp " << "Alt+ArrowUp";
        // clang-format on
    }
    void label()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(shortcutLabel(text), label);
    }

    void record_data()
    {
        // clang-format off
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<std::optional<QString>>("expected");
        // The columns are plain ints, so the flags are turned into ints here and combined with
        // bitwise or.
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                  meta = Qt::MetaModifier, pad = Qt::KeypadModifier;
        QTest::newRow("ctrl shift K") << int(Qt::Key_K) << (ctrl | shift) << std::optional<QString>("Meta+Shift+K");
        // A bare letter would take over normal typing and is refused, while Escape and Enter are
        // accepted alone.
        QTest::newRow("K alone") << int(Qt::Key_K) << 0 << std::optional<QString>();
        QTest::newRow("Escape alone") << int(Qt::Key_Escape) << 0 << std::optional<QString>("Escape");
        QTest::newRow("Enter alone") << int(Qt::Key_Return) << 0 << std::optional<QString>("Enter");
        // Pressing Ctrl itself also arrives as a key press. It must not end the recording with a
        // chord that has no key.
        QTest::newRow("ctrl alone") << int(Qt::Key_Control) << ctrl << std::optional<QString>();
        QTest::newRow("ctrl F1") << int(Qt::Key_F1) << ctrl << std::optional<QString>();
        QTest::newRow("windows K") << int(Qt::Key_K) << meta << std::optional<QString>();
        // The Windows key is dropped from the text, not written as "Meta", which would be read as
        // Ctrl.
        QTest::newRow("windows ctrl K") << int(Qt::Key_K) << (meta | ctrl) << std::optional<QString>("Meta+K");
        QTest::newRow("ctrl slash") << int(Qt::Key_Slash) << ctrl << std::optional<QString>("Meta+/");
        QTest::newRow("alt up") << int(Qt::Key_Up) << alt << std::optional<QString>("Alt+ArrowUp");
        QTest::newRow("order") << int(Qt::Key_K) << (ctrl | alt | shift) << std::optional<QString>("Meta+Alt+Shift+K");
        // Recorded although parseShortcut refuses this text, which is why the test body checks a
        // match only when parsing succeeds.
        QTest::newRow("section sign") << int(Qt::Key_section) << ctrl << std::optional<QString>("Meta+\u00a7");
        // Qt reports Tab with Shift held as Key_Backtab, so it has to be turned back into "Tab".
        QTest::newRow("shift tab") << int(Qt::Key_Backtab) << shift << std::optional<QString>("Shift+Tab");
        // With Shift held the event carries the shifted character. It is traced back to the digit,
        // so Ctrl+Shift+"!" is stored as "Meta+Shift+1".
        QTest::newRow("shifted digit") << int(Qt::Key_Exclam) << (ctrl | shift) << std::optional<QString>("Meta+Shift+1");
        QTest::newRow("shifted slash") << int(Qt::Key_Question) << (ctrl | shift) << std::optional<QString>("Meta+Shift+/");
        QTest::newRow("keypad 7") << int(Qt::Key_7) << (ctrl | pad) << std::optional<QString>();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << pad << std::optional<QString>();
        QTest::newRow("home") << int(Qt::Key_Home) << ctrl << std::optional<QString>();
        // clang-format on
    }
    void record()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(std::optional<QString>, expected);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shortcutFromEvent(event), expected);
        // What is recorded fires on the same press (when it parses at all and the Windows key,
        // which is never part of a binding, is not held).
        if (expected && !(modifiers & Qt::MetaModifier)) {
            // For "Meta+Shift+1" this means that matches must also take Key_Exclam for the 1 key,
            // or a recorded shortcut would not fire.
            if (const auto b = parseShortcut(*expected))
                QVERIFY(b->matches(event));
        }
    }

    // A binding fires on exactly its own modifiers: one too many or one too few is no match.
    void matchIsExact_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("fires");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, meta = Qt::MetaModifier,
                  pad = Qt::KeypadModifier;
        QTest::newRow("same") << "Meta+K" << int(Qt::Key_K) << ctrl << true;
        QTest::newRow("extra shift") << "Meta+K" << int(Qt::Key_K) << (ctrl | shift) << false;
        QTest::newRow("missing ctrl") << "Meta+K" << int(Qt::Key_K) << 0 << false;
        QTest::newRow("windows key held") << "Meta+K" << int(Qt::Key_K) << (ctrl | meta) << false;
        QTest::newRow("keypad digit") << "Meta+7" << int(Qt::Key_7) << (ctrl | pad) << false;
        // The keypad flag rules out digits and Enter but not arrows, because Qt can set it for
        // ordinary arrow keys on some platforms.
        QTest::newRow("keypad arrow") << "Alt+ArrowUp" << int(Qt::Key_Up) << int(Qt::AltModifier | Qt::KeypadModifier) << true;
        QTest::newRow("keypad Enter") << "Meta+Enter" << int(Qt::Key_Enter) << (ctrl | pad) << false;
        // clang-format on
    }
    void matchIsExact()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, fires);
        const auto b = parseShortcut(text);
        QVERIFY(b);
        QCOMPARE(b->matches(QKeyEvent(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers))), fires);
        // The last argument marks the event as an auto-repeat. A held key gets the same answer as
        // a first press.
        QCOMPARE(b->matches(QKeyEvent(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true)),
                 fires);
    }
};

LUMAQ_TEST(ShortcutTest)
#include "tst_shortcut.moc"
