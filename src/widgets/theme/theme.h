#pragma once
// The theme of the whole client: the token set for one brightness, accent and contrast, and
// what Qt Widgets needs from it (a palette, the UI font, the monospace family, the shapes
// that painted views use). ThemeManager holds the current one; views read tokens() and repaint
// on ThemeManager::changed().

#include "widgets/theme/lumaq_tokens.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QApplication;
class QVariantAnimation;

// Shapes and sizes shared by the painted views.
namespace ThemeMetrics {
inline constexpr int cardRadius = 14;    // 1-unit side in border, no elevation
inline constexpr int dialogRadius = 20;  // no side
inline constexpr int menuRadius = 14;    // side in border
inline constexpr int inputRadius = 12;
inline constexpr qreal inputBorderWidth = 1.0;
inline constexpr qreal inputFocusBorderWidth = 1.5;  // in accent
inline constexpr int chipTextPixelSize = 13;         // chips are stadium shaped
inline constexpr int bodyTextPixelSize = 14;
}  // namespace ThemeMetrics

// Colours of a toggle switch in its two states.
struct SwitchColors {
    QColor thumbOn, thumbOff;
    QColor trackOn, trackOff;
    QColor outlineOn, outlineOff;
};

struct Theme {
    Brightness brightness = Brightness::Light;
    QString accentName;
    bool highContrast = false;
    LumaqTokens tokens;
    QPalette palette;
    QFont font;               // the UI font with its fallback chain
    QString monospaceFamily;  // an installed fixed-pitch family

    QFont monospaceFont() const;
    SwitchColors switchColors() const { return switchColorsFor(tokens); }

    static QPalette paletteFor(const LumaqTokens& tokens, Brightness brightness);
    static SwitchColors switchColorsFor(const LumaqTokens& tokens);
};

Theme buildTheme(Brightness brightness, const QString& accentName, bool highContrast);

// "Menlo" when installed, else the first installed of a few common fixed-pitch families, else
// the platform's fixed font. The first form is resolved once against the font database.
QString monospaceFamily();
QString monospaceFamily(const QStringList& installedFamilies);

// One per application; the first one made becomes the instance that tokens() reads.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    explicit ThemeManager(QObject* parent = nullptr);
    ~ThemeManager() override;

    static ThemeManager* instance();

    // The theme chosen last (the target while a change is animating).
    const Theme& current() const { return m_theme; }
    // The tokens to draw with now; between two themes while a change animates.
    const LumaqTokens& tokens() const { return m_shown; }

    // Builds the theme for these choices and moves to it, cross-fading over the transition time.
    void select(Brightness brightness, const QString& accentName, bool highContrast);
    // 0 switches at once.
    void setTransitionMs(int ms) { m_transitionMs = ms; }

    // Installs the application style (LumaqStyle) and gives the application the palette and
    // font now and after every change: every stock widget follows the theme while running.
    void apply(QApplication& app);

signals:
    void changed();

private:
    void show(const LumaqTokens& tokens);
    void givePalette();

    Theme m_theme;
    LumaqTokens m_shown;
    LumaqTokens m_from;
    int m_transitionMs = 200;
    QVariantAnimation* m_animation = nullptr;
    QPointer<QApplication> m_app;
};

// The tokens to draw with: the manager's, or the light default set when there is none.
const LumaqTokens& tokens();
