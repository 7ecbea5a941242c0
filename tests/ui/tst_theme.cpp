/*
 * Checks how a brightness, an accent name and a contrast flag become a set of colour tokens, and
 * how those tokens reach the switch colours, the palette and the live manager. The token tests
 * call buildTheme and compare the result with literal colours or with a second build. The last two
 * tests create a ThemeManager, drive it with select and read the outcome back through the free
 * function tokens(), which follows the living manager.
 */
#include "test_registry.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

Q_DECLARE_METATYPE(Brightness)

namespace {
// Takes 0xAARRGGBB and keeps the alpha byte, which the plain QColor(QRgb) constructor would
// replace with opaque. QColor equality includes alpha, so the literals below spell out FF.
QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}
}  // namespace

// Qt Test runs a slot once for each row its _data twin adds, matched by name, so a pair has to be
// renamed together. The last three slots have no twin and run once.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void unknownAccentFallsBackToDefault_data();
    void unknownAccentFallsBackToDefault();
    void highContrastStrengthensOnlyBorderAndText_data();
    void highContrastStrengthensOnlyBorderAndText();
    void softAccentIsTintOverSurface_data();
    void softAccentIsTintOverSurface();
    void offSwitchColours_data();
    void offSwitchColours();
    void paletteRolesComeFromTokens_data();
    void paletteRolesComeFromTokens();
    void monospaceFallback_data();
    void monospaceFallback();
    void monospaceFamilyIsInstalledAndFixedPitch();
    void managerCrossFadesAndRetargetsWithoutJump();
    void managerSwitchesAtOnceWithoutTransition();
};

// Three names by two sides give six rows. "Blue" counts as unknown although "blue" is a real
// accent, which pins the lookup as case-sensitive.
void ThemeTest::unknownAccentFallsBackToDefault_data()
{
    // clang-format off
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QString>("name");
    for (auto b : {Brightness::Light, Brightness::Dark}) {
        const char* side = b == Brightness::Light ? "light" : "dark";
        QTest::addRow("%s unknown", side) << b << "purple";
        QTest::addRow("%s empty", side) << b << "";
        QTest::addRow("%s wrong case", side) << b << "Blue";
    }
    // clang-format on
}

void ThemeTest::unknownAccentFallsBackToDefault()
{
    QFETCH(Brightness, brightness);
    QFETCH(QString, name);
    QCOMPARE(accentColor(name, brightness), accentColor(u"default", brightness));
    // Comparing the whole token set shows that the fallback also reaches what is derived from the
    // accent, such as softAccent.
    QCOMPARE(buildTheme(brightness, name, false).tokens, buildTheme(brightness, "default", false).tokens);
    // The base sets carry the default accent, so a real accent must replace it.
    QVERIFY(buildTheme(brightness, "blue", false).tokens.accent != accentColor(u"default", brightness));
}

void ThemeTest::highContrastStrengthensOnlyBorderAndText_data()
{
    // clang-format off
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QString>("accentName");
    QTest::addColumn<QColor>("accent");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("mutedText");
    QTest::addColumn<QColor>("subtleText");
    QTest::addColumn<QColor>("border");
    QTest::newRow("dark teal") << Brightness::Dark << "teal" << argb(0xFF2DD4BF) << argb(0xFFFFFFFF)
                               << argb(0xFFECECEF) << argb(0xFFB4B4BB) << argb(0xFF6B6B75);
    QTest::newRow("light default") << Brightness::Light << "default" << argb(0xFF6D28D9) << argb(0xFF000000)
                                   << argb(0xFF18181B) << argb(0xFF52525B) << argb(0xFFB4B4BB);
    // clang-format on
}

void ThemeTest::highContrastStrengthensOnlyBorderAndText()
{
    QFETCH(Brightness, brightness);
    QFETCH(QString, accentName);
    const LumaqTokens hc = buildTheme(brightness, accentName, true).tokens;
    const LumaqTokens normal = buildTheme(brightness, accentName, false).tokens;
    QTEST(hc.accent, "accent");
    QTEST(hc.text, "text");
    QTEST(hc.mutedText, "mutedText");
    QTEST(hc.subtleText, "subtleText");
    QTEST(hc.border, "border");

    // Everything else is the normal-contrast value.
    LumaqTokens rest = hc;
    // With the four strengthened fields put back to their normal values, the sets are equal only
    // if no other token moved. A further token meant to change under high contrast has to be added
    // here, or the comparison fails.
    rest.text = normal.text;
    rest.mutedText = normal.mutedText;
    rest.subtleText = normal.subtleText;
    rest.border = normal.border;
    QCOMPARE(rest, normal);
}

void ThemeTest::softAccentIsTintOverSurface_data()
{
    // clang-format off
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QString>("accentName");
    QTest::addColumn<QColor>("softAccent");
    // 6D28D9 at 26/255 over white; A78BFA at 56/255 over 1C1C1F (channels truncated).
    QTest::newRow("light default") << Brightness::Light << "default" << argb(0xFFF0E9FB);
    // Red works out as (167 * 56 + 28 * 199) / 255 = 58.5, cut to 58, which is 3A; rounding would
    // give 3B. The expected values depend on truncation as well as on the alpha.
    QTest::newRow("dark default") << Brightness::Dark << "default" << argb(0xFF3A344F);
    // 2DD4BF at 56/255 over 1C1C1F.
    QTest::newRow("dark teal") << Brightness::Dark << "teal" << argb(0xFF1F4442);
    // clang-format on
}

void ThemeTest::softAccentIsTintOverSurface()
{
    QFETCH(Brightness, brightness);
    QFETCH(QString, accentName);
    QFETCH(QColor, softAccent);
    const LumaqTokens t = buildTheme(brightness, accentName, false).tokens;
    QCOMPARE(t.softAccent, softAccent);
    QVERIFY(t.softAccent != LumaqTokens::base(brightness).softAccent);
    // High contrast does not touch the surface, so the tint stays the same.
    QCOMPARE(buildTheme(brightness, accentName, true).tokens.softAccent, softAccent);
}

// Under high contrast the thumb goes from 71717A to 52525B and the outline from E4E4E7 to B4B4BB,
// the values subtleText and border take in the light high-contrast row above. The track stays
// F4F4F5.
void ThemeTest::offSwitchColours_data()
{
    // clang-format off
    QTest::addColumn<bool>("highContrast");
    QTest::addColumn<QColor>("thumb");
    QTest::addColumn<QColor>("track");
    QTest::addColumn<QColor>("outline");
    QTest::newRow("light") << false << argb(0xFF71717A) << argb(0xFFF4F4F5) << argb(0xFFE4E4E7);
    QTest::newRow("light high contrast") << true << argb(0xFF52525B) << argb(0xFFF4F4F5) << argb(0xFFB4B4BB);
    // clang-format on
}

void ThemeTest::offSwitchColours()
{
    QFETCH(bool, highContrast);
    const Theme theme = buildTheme(Brightness::Light, "green", highContrast);
    const SwitchColors s = theme.switchColors();
    QTEST(s.thumbOff, "thumb");
    QTEST(s.trackOff, "track");
    QTEST(s.outlineOff, "outline");
    QCOMPARE(s.trackOn, argb(0xFF059669));
    QCOMPARE(s.outlineOn, argb(0xFF059669));
}

void ThemeTest::paletteRolesComeFromTokens_data()
{
    // clang-format off
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<bool>("highContrast");
    QTest::newRow("light") << Brightness::Light << false;
    QTest::newRow("dark high contrast") << Brightness::Dark << true;
    // clang-format on
}

void ThemeTest::paletteRolesComeFromTokens()
{
    QFETCH(Brightness, brightness);
    QFETCH(bool, highContrast);
    const Theme theme = buildTheme(brightness, "orange", highContrast);
    const LumaqTokens& t = theme.tokens;
    const QPalette& p = theme.palette;
    const std::pair<QPalette::ColorRole, QColor LumaqTokens::*> roles[] = {
        {QPalette::Window, &LumaqTokens::surface},  {QPalette::WindowText, &LumaqTokens::text},
        {QPalette::Base, &LumaqTokens::surface},    {QPalette::AlternateBase, &LumaqTokens::secondSurface},
        {QPalette::Text, &LumaqTokens::text},       {QPalette::PlaceholderText, &LumaqTokens::subtleText},
        {QPalette::ButtonText, &LumaqTokens::text}, {QPalette::Highlight, &LumaqTokens::accent},
        {QPalette::Link, &LumaqTokens::accent},     {QPalette::Mid, &LumaqTokens::border},
    };
    for (const auto& [role, field] : roles) {
        // Disabled is left out because its Text role is expected to be subtleText, which is
        // checked after the loop.
        for (auto group : {QPalette::Active, QPalette::Inactive})
            QCOMPARE(p.color(group, role), t.*field);
    }
    QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), t.subtleText);
    // Selected text must stay readable on the accent.
    const QColor hl = p.color(QPalette::Highlight), on = p.color(QPalette::HighlightedText);
    // lightnessF runs from 0 to 1: white text (1.0) on an accent of 0.7 leaves a gap of 0.3 and
    // fails.
    QVERIFY2(qAbs(hl.lightnessF() - on.lightnessF()) > 0.4, qPrintable(on.name()));
}

void ThemeTest::monospaceFallback_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("family");
    QTest::newRow("menlo wins") << QStringList{"DejaVu Sans Mono", "Menlo"} << "Menlo";
    // DejaVu Sans Mono beats Liberation Mono although listed after it. The match ignores case, and
    // the result carries the preferred spelling, not the installed one.
    QTest::newRow("preference order, not list order")
        << QStringList{"Liberation Mono", "Arial", "dejavu sans mono"} << "DejaVu Sans Mono";
    // With no preferred family present the system's fixed font is expected, asked for at run time
    // because it differs between machines.
    QTest::newRow("none installed") << QStringList{"Arial", "Inter"}
                                    << QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // clang-format on
}

void ThemeTest::monospaceFallback()
{
    QFETCH(QStringList, installed);
    QTEST(monospaceFamily(installed), "family");
}

void ThemeTest::monospaceFamilyIsInstalledAndFixedPitch()
{
    const QString family = buildTheme(Brightness::Light, "default", false).monospaceFamily;
    QVERIFY2(QFontDatabase::families().contains(family, Qt::CaseInsensitive), qPrintable(family));
    QVERIFY2(QFontDatabase::isFixedPitch(family), qPrintable(family));
}

// Moves the animation by hand with setCurrentTime, so the midpoint does not depend on the clock.
// Throughout, current() is the chosen look and tokens() is what is shown at that moment; the two
// differ while a fade runs.
void ThemeTest::managerCrossFadesAndRetargetsWithoutJump()
{
    const QPalette savedPalette = QApplication::palette();
    const QFont savedFont = QApplication::font();
    {
        // The manager lives in its own block so that its destructor has run by the time instance()
        // is expected to be null.
        ThemeManager manager;
        QCOMPARE(ThemeManager::instance(), &manager);
        manager.apply(*qApp);
        auto* animation = manager.findChild<QVariantAnimation*>();
        QVERIFY(animation);
        QSignalSpy changed(&manager, &ThemeManager::changed);
        const LumaqTokens light = manager.tokens();
        QCOMPARE(light, tokens());

        manager.select(Brightness::Dark, "blue", false);
        const LumaqTokens dark = buildTheme(Brightness::Dark, "blue", false).tokens;
        QCOMPARE(manager.current().tokens, dark);
        QCOMPARE(tokens(), light);  // nothing moves before the first frame

        animation->setCurrentTime(animation->duration() / 2);
        const LumaqTokens mid = tokens();
        QVERIFY(mid.surface.red() < light.surface.red() && mid.surface.red() > dark.surface.red());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(QApplication::palette().color(QPalette::Window), mid.surface);

        // A new choice mid-way starts from what is shown, not from either end.
        manager.select(Brightness::Light, "default", true);
        QCOMPARE(tokens(), mid);
        // The same animation object serves the second fade, so the pointer found earlier still
        // drives it. Reaching the full duration ends a forward animation, hence the Stopped state
        // below.
        animation->setCurrentTime(animation->duration());
        const LumaqTokens target = buildTheme(Brightness::Light, "default", true).tokens;
        QCOMPARE(tokens(), target);
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        QCOMPARE(QApplication::palette().color(QPalette::WindowText), target.text);
    }
    QCOMPARE(ThemeManager::instance(), nullptr);
    // Without a manager, tokens() answers with the light default look at normal contrast, not with
    // the last look shown, which was high contrast.
    QCOMPARE(tokens(), buildTheme(Brightness::Light, "default", false).tokens);
    QApplication::setPalette(savedPalette);
    QApplication::setFont(savedFont);
}

void ThemeTest::managerSwitchesAtOnceWithoutTransition()
{
    ThemeManager manager;
    // With a transition of zero the new tokens must be in place when select returns, since nothing
    // here spins the event loop or moves an animation.
    manager.setTransitionMs(0);
    QSignalSpy changed(&manager, &ThemeManager::changed);
    manager.select(Brightness::Dark, "pink", false);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(manager.tokens(), manager.current().tokens);
    QCOMPARE(manager.tokens().accent, argb(0xFFF472B6));
    // The same look again (an unknown name is the default accent) changes nothing.
    manager.select(Brightness::Light, "default", false);
    // The count goes 1, 2, 2: leaving dark pink for light default is a change, while "nope"
    // resolves to the look already selected and emits nothing.
    manager.select(Brightness::Light, "nope", false);
    QCOMPARE(changed.size(), 2);
}

LUMAQ_TEST(ThemeTest)
#include "tst_theme.moc"
