/*
 * Shortcut texts and key presses are both reduced to a KeyBinding here, so that the two can be
 * compared field by field. A text is cut at "+" and its pieces are resolved through one table of
 * names plus A–Z and 0–9. A press goes through pressedKey(), which takes the effect of Shift out
 * of the key code, and then through bindingOfPress(), which refuses presses that cannot be a
 * binding. Recording goes from a press back to a text with the same table and the same
 * pressedKey(). Nothing is remembered between calls.
 */
#include "widgets/common/shortcut.h"

#include <QHashFunctions>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <array>

namespace {

struct NamedKey {
    const char16_t* name;
    Qt::Key key;
};

// The 21 keys a shortcut text may name, matched exactly (case matters).
constexpr std::array<NamedKey, 21> namedKeys{{
    {u"Enter", Qt::Key_Return},
    {u"Escape", Qt::Key_Escape},
    {u"Space", Qt::Key_Space},
    {u"Tab", Qt::Key_Tab},
    {u"Backspace", Qt::Key_Backspace},
    {u"Delete", Qt::Key_Delete},
    {u"ArrowUp", Qt::Key_Up},
    {u"ArrowDown", Qt::Key_Down},
    {u"ArrowLeft", Qt::Key_Left},
    {u"ArrowRight", Qt::Key_Right},
    {u"/", Qt::Key_Slash},
    {u",", Qt::Key_Comma},
    {u".", Qt::Key_Period},
    {u";", Qt::Key_Semicolon},
    {u"'", Qt::Key_Apostrophe},
    {u"[", Qt::Key_BracketLeft},
    {u"]", Qt::Key_BracketRight},
    {u"\\", Qt::Key_Backslash},
    {u"-", Qt::Key_Minus},
    {u"=", Qt::Key_Equal},
    {u"`", Qt::Key_QuoteLeft},
}};

std::optional<Qt::Key> namedKey(QStringView name)
{
    for (const auto& k : namedKeys)
        if (name == QStringView(k.name))
            return k.key;
    return std::nullopt;
}

// Each key stands in the table once, so a name found here leads namedKey() back to the same key.
std::optional<QString> nameOfKey(Qt::Key key)
{
    for (const auto& k : namedKeys)
        if (k.key == key)
            return QString::fromUtf16(k.name);
    return std::nullopt;
}

// Shifted symbols of a US layout and the key that carries them.
Qt::Key unshifted(Qt::Key key)
{
    // A key outside this list comes back unchanged, letters included: Qt gives a letter the same
    // code with and without Shift.
    switch (key) {
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    case Qt::Key_Percent: return Qt::Key_5;
    case Qt::Key_AsciiCircum: return Qt::Key_6;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    case Qt::Key_ParenRight: return Qt::Key_0;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_Plus: return Qt::Key_Equal;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    case Qt::Key_Colon: return Qt::Key_Semicolon;
    case Qt::Key_QuoteDbl: return Qt::Key_Apostrophe;
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_AsciiTilde: return Qt::Key_QuoteLeft;
    default: return key;
    }
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

// Keys of the number pad that also exist as characters on the main keyboard.
bool isPadCharacter(Qt::Key key)
{
    // Arrow keys are not part of this test, so an arrow pressed on the pad still counts as
    // "ArrowUp" and so on.
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Enter || key == Qt::Key_Return ||
           key == Qt::Key_Slash || key == Qt::Key_Asterisk || key == Qt::Key_Minus || key == Qt::Key_Plus ||
           key == Qt::Key_Period || key == Qt::Key_Comma || key == Qt::Key_Equal;
}

// The pieces are views into the caller's text, which must outlive them. Empty pieces are dropped,
// so "+" itself can never be named as a key: "Shift++" leaves just "Shift".
QList<QStringView> pieces(QStringView text)
{
    QList<QStringView> out;
    for (QStringView piece : text.split(u'+')) {
        piece = piece.trimmed();
        if (!piece.isEmpty())
            out.push_back(piece);
    }
    return out;
}

}  // namespace

Qt::KeyboardModifiers KeyBinding::modifiers() const
{
    Qt::KeyboardModifiers m;
    if (ctrl)
        m |= Qt::ControlModifier;
    if (shift)
        m |= Qt::ShiftModifier;
    if (alt)
        m |= Qt::AltModifier;
    return m;
}

bool KeyBinding::matches(const QKeyEvent& event) const
{
    const auto pressed = bindingOfPress(event);
    // Equality covers the key and all three flags, so pressing Ctrl+Shift+K does not fire a
    // binding for Ctrl+K.
    return pressed && *pressed == *this;
}

// Takes in the same four fields that the defaulted operator== compares. Equal bindings must hash
// alike, or a lookup in a QHash would miss them.
size_t qHash(const KeyBinding& b, size_t seed)
{
    return qHashMulti(seed, int(b.key), b.ctrl, b.shift, b.alt);
}

PressedKey pressedKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    PressedKey p;
    p.key = Qt::Key(event.key());
    p.ctrl = m.testFlag(Qt::ControlModifier);
    p.shift = m.testFlag(Qt::ShiftModifier);
    p.alt = m.testFlag(Qt::AltModifier);
    p.meta = m.testFlag(Qt::MetaModifier);
    p.keypad = m.testFlag(Qt::KeypadModifier);
    if (p.key == Qt::Key_Backtab) {
        p.key = Qt::Key_Tab;
        // Backtab already implies Shift, so the flag is set whatever the event's modifiers say.
        p.shift = true;
    } else if (p.shift && !p.keypad) {
        // On a US layout Shift with 1 arrives as Key_Exclam and leaves as Key_1, with the shift
        // flag still set. Pad keys skip this step and keep their own code, so the pad's "*" does
        // not turn into 8.
        p.key = unshifted(p.key);
    }
    return p;
}

std::optional<KeyBinding> bindingOfPress(const QKeyEvent& event)
{
    const PressedKey p = pressedKey(event);
    // The meta flag is the Windows key, not the "Meta" of the texts, which stands for ctrl.
    if (p.meta || isModifierKey(p.key) || (p.keypad && isPadCharacter(p.key)))
        return std::nullopt;
    return KeyBinding{p.key, p.ctrl, p.shift, p.alt};
}

std::optional<Qt::Key> keyForPart(QStringView part)
{
    // The table is asked first because names such as "/" are one character long and would
    // otherwise be refused at the end.
    if (auto named = namedKey(part))
        return named;
    if (part.size() != 1)
        return std::nullopt;
    const QChar c = part.front().toUpper();
    // Qt numbers the letter keys in order from Key_A, so "k" becomes "K", 10 places after "A", and
    // gives Key_K. The digits below work the same way.
    if (c >= u'A' && c <= u'Z')
        return Qt::Key(Qt::Key_A + (c.unicode() - u'A'));
    if (c >= u'0' && c <= u'9')
        return Qt::Key(Qt::Key_0 + (c.unicode() - u'0'));
    return std::nullopt;
}

std::optional<KeyBinding> parseShortcut(QStringView text)
{
    const auto parts = pieces(text);
    if (parts.isEmpty())
        return std::nullopt;
    KeyBinding b;
    std::optional<Qt::Key> key;
    // Modifiers may stand in any order and are matched with exact case. Each other piece
    // overwrites the key: "A+B" gives B, and a last piece that names no key resets it, so the
    // whole text gives none.
    for (QStringView piece : parts) {
        if (piece == u"Meta" || piece == u"Control")
            b.ctrl = true;
        else if (piece == u"Shift")
            b.shift = true;
        else if (piece == u"Alt")
            b.alt = true;
        else
            key = keyForPart(piece);  // the last non-modifier piece decides
    }
    // Reached without a key when the text holds modifiers alone, such as "Meta+Shift".
    if (!key)
        return std::nullopt;
    b.key = *key;
    return b;
}

QString shortcutLabel(QStringView text)
{
    QStringList shown;
    for (QStringView piece : pieces(text)) {
        QString label;
        if (piece == u"Meta" || piece == u"Control")
            label = QStringLiteral("Ctrl");
        else if (piece.size() == 1)
            label = piece.toString().toUpper();
        else
            label = piece.toString();
        // "Meta" and "Control" share one label, so "Meta+Control+K" reads "Ctrl+K" and not
        // "Ctrl+Ctrl+K".
        if (!shown.contains(label))
            shown << label;
    }
    return shown.join(u'+');
}

std::optional<QString> shortcutFromEvent(const QKeyEvent& event)
{
    const PressedKey p = pressedKey(event);
    if (isModifierKey(p.key))
        return std::nullopt;
    std::optional<QString> name;
    if (p.keypad && isPadCharacter(p.key))
        name = std::nullopt;  // "Numpad 7" and the like have no one-character name
    else if (auto named = nameOfKey(p.key))
        name = named;
    else if (p.key != Qt::Key_unknown && p.key < Qt::Key_Escape) {
        // Keys below Key_Escape are printable characters; the label comes from the key code, never
        // from the event's text (Ctrl with a letter gives a control character there).
        const QString label = QKeySequence(p.key).toString(QKeySequence::PortableText).toUpper();
        // The key is passed without modifiers, so the text is the bare character. Anything longer
        // than one UTF-16 unit is refused as a name.
        if (label.size() == 1)
            name = label;
    }
    if (!name)
        return std::nullopt;
    QStringList parts;
    // Ctrl is written as "Meta", which parseShortcut() reads back as ctrl. The fixed order Meta,
    // Alt, Shift gives the same press the same text each time.
    if (p.ctrl)
        parts << QStringLiteral("Meta");
    if (p.alt)
        parts << QStringLiteral("Alt");
    if (p.shift)
        parts << QStringLiteral("Shift");
    // Shift alone is enough to pass: "Shift+K" is recorded, a bare "K" is not.
    if (parts.isEmpty() && *name != u"Enter" && *name != u"Escape")
        return std::nullopt;
    parts << *name;
    return parts.join(u'+');
}
