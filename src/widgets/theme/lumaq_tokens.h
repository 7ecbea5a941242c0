#pragma once
// The twelve colour roles every view draws with. The two base sets and the accent table are
// constants; a usable set is always a base set passed through withAccent().

#include <QColor>
#include <QStringList>
#include <QStringView>

enum class Brightness { Light, Dark };

struct LumaqTokens {
    QColor surface;        // pages, cards, dialogs, menus, input fields, chips
    QColor secondSurface;  // raised or grouped areas inside a surface
    QColor border;         // borders and dividers
    QColor text;           // body text and headings
    QColor mutedText;      // secondary text
    QColor subtleText;     // hints, captions, icons of low emphasis
    QColor accent;         // the active element, links, focus
    QColor sidePanel;      // background of the left panel
    QColor softAccent;     // tinted backgrounds of accented elements
    QColor success;        // done, succeeded
    QColor warning;        // attention, pending
    QColor danger;         // errors, destructive actions

    // The base sets; their accent and softAccent are those of the "default" accent.
    static const LumaqTokens& light();
    static const LumaqTokens& dark();
    static const LumaqTokens& base(Brightness b) { return b == Brightness::Dark ? dark() : light(); }

    // A set derived from this one: the given accent, its soft tint over the surface, and with
    // high contrast a stronger border and text (muted and subtle text each move one step up).
    LumaqTokens withAccent(const QColor& accent, Brightness brightness, bool highContrast) const;

    // Role by role interpolation from a (t = 0) to b (t = 1), for animated theme changes.
    static LumaqTokens lerp(const LumaqTokens& a, const LumaqTokens& b, qreal t);

    bool operator==(const LumaqTokens&) const = default;
};

// The accent names in the order the settings window offers them; "default" first.
QStringList accentNames();
// The accent's colour for a brightness; an unknown name gives the "default" accent.
QColor accentColor(QStringView name, Brightness brightness);
// `top` laid over an opaque `bottom` by source-over blending; the result is opaque.
QColor blendOver(const QColor& top, const QColor& bottom);
// `color` with its alpha replaced by `alpha`, held within 0..1.
QColor withAlpha(QColor color, qreal alpha);
