/*
 * Holds the constant light and dark colour sets and the accent table, and derives from them the
 * sets that are drawn with. An accent name and brightness resolve to a colour through
 * accentColor(), and withAccent() puts that colour into a copy of a base set and blends its soft
 * tint over the surface. lerp() mixes two finished sets role by role. The functions change no
 * shared state: each returns a new value or a reference to a constant set.
 */
#include "widgets/theme/lumaq_tokens.h"

#include <algorithm>
#include <array>

namespace {
constexpr QRgb kHighContrastBorderLight = 0xFFB4B4BB;
constexpr QRgb kHighContrastBorderDark = 0xFF6B6B75;
constexpr qreal kSoftAccentOpacityLight = 0.10;
constexpr qreal kSoftAccentOpacityDark = 0.22;

struct Accent {
    const char* name;
    QRgb light;
    QRgb dark;
};
// The first entry is the fallback of accentColor(), and accentNames() returns the names in this
// order, so "default" has to stay in front.
constexpr std::array<Accent, 7> kAccents{{
    {"default", 0xFF6D28D9, 0xFFA78BFA},
    {"blue", 0xFF2563EB, 0xFF60A5FA},
    {"green", 0xFF059669, 0xFF34D399},
    {"orange", 0xFFEA580C, 0xFFFB923C},
    {"pink", 0xFFDB2777, 0xFFF472B6},
    {"red", 0xFFDC2626, 0xFFF87171},
    {"teal", 0xFF0D9488, 0xFF2DD4BF},
}};

// Channels are rounded, alpha included: from 255 to 28 at t = 0.5 gives 141.5, so 142.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto ch = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}
}  // namespace

const LumaqTokens& LumaqTokens::light()
{
    // The values are positional and follow the field order of LumaqTokens; as every field is a
    // QColor, two swapped entries would still compile.
    static const LumaqTokens set{
        QColor(0xFFFFFFFF), QColor(0xFFF4F4F5), QColor(0xFFE4E4E7), QColor(0xFF18181B),
        QColor(0xFF52525B), QColor(0xFF71717A), QColor(0xFF6D28D9), QColor(0xFFF9F9FA),
        QColor(0xFFF1F0FB), QColor(0xFF059669), QColor(0xFFD97706), QColor(0xFFDC2626),
    };
    return set;
}

const LumaqTokens& LumaqTokens::dark()
{
    static const LumaqTokens set{
        QColor(0xFF1C1C1F), QColor(0xFF27272A), QColor(0xFF3F3F46), QColor(0xFFECECEF),
        QColor(0xFFB4B4BB), QColor(0xFF8A8A93), QColor(0xFFA78BFA), QColor(0xFF171719),
        QColor(0xFF2A2740), QColor(0xFF34D399), QColor(0xFFFBBF24), QColor(0xFFF87171),
    };
    return set;
}

LumaqTokens LumaqTokens::withAccent(const QColor& accentColour, Brightness brightness, bool highContrast) const
{
    const bool dark = brightness == Brightness::Dark;
    LumaqTokens t = *this;
    if (highContrast) {
        t.border = QColor::fromRgba(dark ? kHighContrastBorderDark : kHighContrastBorderLight);
        t.text = dark ? QColor(Qt::white) : QColor(Qt::black);
        // Reads the members of this set, not of t, so muted text takes the base text colour rather
        // than the pure black or white just assigned.
        t.mutedText = text;
        t.subtleText = mutedText;
    }
    t.accent = accentColour;
    QColor tint = accentColour;
    // An alpha of 56 in dark and 26 in light, which blendOver() then flattens into an opaque
    // colour.
    tint.setAlpha(qRound(255 * (dark ? kSoftAccentOpacityDark : kSoftAccentOpacityLight)));
    t.softAccent = blendOver(tint, surface);
    return t;
}

LumaqTokens LumaqTokens::lerp(const LumaqTokens& a, const LumaqTokens& b, qreal t)
{
    // Outside 0..1 the nearer end is returned unchanged, which also keeps mix() from leaving the
    // channel range.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    return LumaqTokens{
        mix(a.surface, b.surface, t),       mix(a.secondSurface, b.secondSurface, t),
        mix(a.border, b.border, t),         mix(a.text, b.text, t),
        mix(a.mutedText, b.mutedText, t),   mix(a.subtleText, b.subtleText, t),
        mix(a.accent, b.accent, t),         mix(a.sidePanel, b.sidePanel, t),
        mix(a.softAccent, b.softAccent, t), mix(a.success, b.success, t),
        mix(a.warning, b.warning, t),       mix(a.danger, b.danger, t),
    };
}

QStringList accentNames()
{
    QStringList names;
    for (const auto& a : kAccents)
        names << QLatin1String(a.name);
    return names;
}

QColor accentColor(QStringView name, Brightness brightness)
{
    const Accent* found = &kAccents.front();
    for (const auto& a : kAccents) {
        // The match is case-sensitive.
        if (name == QLatin1String(a.name)) {
            found = &a;
            break;
        }
    }
    return QColor::fromRgba(brightness == Brightness::Dark ? found->dark : found->light);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor blendOver(const QColor& top, const QColor& bottom)
{
    // Integer channels, truncated, so that a tint gives the same colour on every platform.
    const int a = top.alpha();
    const int inv = 255 - a;
    // For example, red 167 at alpha 56 over 28 is (9352 + 5572) / 255, truncated to 58. The alpha
    // of the bottom colour is ignored.
    const auto ch = [a, inv](int t, int b) { return (a * t + inv * b) / 255; };
    return QColor(ch(top.red(), bottom.red()), ch(top.green(), bottom.green()), ch(top.blue(), bottom.blue()));
}
