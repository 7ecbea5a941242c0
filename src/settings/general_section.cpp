/*
 * Builds the settings rows for the look of the client, the reply language, the avatars and
 * dictation. The constructor does the work once, adding the rows in the order they appear;
 * SettingsRows ties each one to its Prefs entry, so no stored value is written directly here. The
 * accent row gets an extra step, a coloured dot per option, and those dots are drawn again when
 * the theme changes.
 */
#include "settings/general_section.h"

#include "state/app_state.h"
#include "widgets/common/settings_rows.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Draws at twice the logical size: 12 by 12 becomes 24 by 24 real pixels. With the ratio set on
// the pixmap, the painter still works in logical units, so a 12 by 12 ellipse fills it.
QIcon dotIcon(const QString& id)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(12, 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined pixels; without this the corners around the circle could
    // show noise.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(GeneralSection::accentDot(id));
    p.drawEllipse(QRectF(0, 0, 12, 12));
    return QIcon(pixmap);
}

}  // namespace

QColor GeneralSection::accentDot(const QString& id)
{
    // Must come before the accent lookup, as "default" takes its grey from the text tokens.
    if (id == u"default")
        return tokens().subtleText;
    const auto* theme = ThemeManager::instance();
    // Without a theme manager the light shade is used.
    return accentColor(id, theme ? theme->current().brightness : Brightness::Light);
}

GeneralSection::GeneralSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("General"), {}, parent)
{
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    add(SettingsRows::choice(state, Prefs::appearance, s("Appearance"),
                             {{s("system"), s("System")}, {s("light"), s("Light")}, {s("dark"), s("Dark")}}));
    add(SettingsRows::choice(state, Prefs::contrast, s("Contrast"),
                             {{s("system"), s("System")}, {s("standard"), s("Standard")}, {s("high"), s("High")}}));
    SettingsRow* accent = SettingsRows::choice(state, Prefs::accent, s("Accent color"),
                                               {{s("default"), s("Default")},
                                                {s("blue"), s("Blue")},
                                                {s("green"), s("Green")},
                                                {s("orange"), s("Orange")},
                                                {s("pink"), s("Pink")},
                                                {s("red"), s("Red")},
                                                {s("teal"), s("Teal")}});
    // If the trailing widget is not a ChoiceButton, the row is still added, just without dots.
    if (auto* pick = qobject_cast<ChoiceButton*>(accent->trailing())) {
        // Setting the same function again on a theme change renews the icons. The button is the
        // context object of that connection, so the connection ends with it.
        pick->setLeading(dotIcon);
        // The dots take the shade of the brightness shown.
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, pick, [pick] { pick->setLeading(dotIcon); });
    }
    add(accent);
    // The reply language: the catalogue's list, or two built-in entries until it has one; a code
    // the list does not hold shows as "auto" (nothing is written back until the user picks).
    add(SettingsRows::choice(
        state, Prefs::language, s("Language"),
        SettingsRows::ChoiceBinding{
            .options =
                [st = &state, s] {
                    // Holds a pointer to the state, which must outlive the row.
                    return SettingsValues::languages(*st, {{s("auto"), s("Auto-detect")}, {s("en"), s("English")}});
                },
            .shown = SettingsValues::shownLanguage}));
    add(SettingsRows::toggle(state, Prefs::avatars, s("Specialist avatars"),
                             s("A cartoon doctor, finance specialist or astrologer appears beside answers in that "
                               "area. Illustration only.")));
    add(SettingsRows::toggle(state, Prefs::avatars3d, s("3D specialist"),
                             s("The live answer and the empty chat show an animated 3D character (desktop web). Off "
                               "keeps the 2D cast everywhere.")));
    SettingsRow* dictation =
        SettingsRows::toggle(state, Prefs::dictation, s("Enable Dictation"), s("Use dictation in the chat composer."));
    dictation->setDivider(false);
    add(dictation);
}
