#pragma once
// Keyboard shortcuts as the settings store them: texts such as "Meta+Enter" or "Meta+Shift+K".
// "Meta" and "Control" both mean the Ctrl key; the Windows key is never part of a shortcut.
//
//  - parseShortcut turns a text into a KeyBinding (none when it names no valid key);
//  - shortcutLabel turns a text into what the user reads ("Ctrl+Shift+K");
//  - shortcutFromEvent records a text from a key press (none for modifiers alone, keys without
//    a one-character name, or a bare key other than Enter and Escape).
// A KeyBinding matches a key press when its key goes down (auto-repeat included) while exactly
// its modifiers are held. The frame's bindings and the composer's both match through pressedKey(),
// so a recorded text and a press always agree.

#include <QKeyCombination>
#include <QString>
#include <QStringView>
#include <optional>

class QKeyEvent;

struct KeyBinding {
    Qt::Key key = Qt::Key_unknown;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;

    Qt::KeyboardModifiers modifiers() const;
    QKeyCombination combination() const { return QKeyCombination(modifiers(), key); }
    // True when the press is this key with exactly these modifiers (Windows key not held).
    bool matches(const QKeyEvent& event) const;

    bool operator==(const KeyBinding&) const = default;
};

size_t qHash(const KeyBinding& binding, size_t seed = 0);

// A key press reduced to what shortcuts compare: Shift+Tab arrives as Backtab and Shift with a
// digit or punctuation arrives as the shifted symbol ("!" for 1 on a US layout); both are taken
// back to the key that was pressed. `keypad` marks keys of the number pad, which never stand for
// the main-row digits and punctuation.
struct PressedKey {
    Qt::Key key = Qt::Key_unknown;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;  // the Windows key
    bool keypad = false;
};
PressedKey pressedKey(const QKeyEvent& event);
// The binding a press would fire, or none (Windows key held, a number-pad character, a modifier).
std::optional<KeyBinding> bindingOfPress(const QKeyEvent& event);

std::optional<KeyBinding> parseShortcut(QStringView text);
// The key one part of a shortcut text names: a named key ("Enter", "ArrowUp", "/", …), a letter
// in either case or a digit; none otherwise.
std::optional<Qt::Key> keyForPart(QStringView part);
QString shortcutLabel(QStringView text);
std::optional<QString> shortcutFromEvent(const QKeyEvent& event);
