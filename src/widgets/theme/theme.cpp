/*
 * Builds a Theme from a brightness, an accent name and a contrast flag, and moves the running
 * application from one theme to the next. select() stores the target in m_theme at once, while
 * m_shown holds the tokens to draw with; the animation blends m_from into the target, and show()
 * hands each step to the application palette and then emits changed(). The free tokens() reads
 * m_shown through the first manager made, so painting code follows the blend without holding a
 * manager. The application's palette is touched only once apply() has recorded the application;
 * until then show() just stores the tokens and emits.
 */
#include "widgets/theme/theme.h"

#include "widgets/theme/lumaq_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QToolTip>
#include <QVariantAnimation>

namespace {
// Not owned: a manager's constructor sets it when it is null, and only that same manager's
// destructor clears it.
ThemeManager* g_instance = nullptr;

const QStringList& uiFontFamilies()
{
    static const QStringList families{"Inter",          "SF Pro Text", "Segoe UI",  "Roboto",
                                      "Helvetica Neue", "Arial",       "sans-serif"};
    return families;
}

// Text drawn on an accent fill: the accents are deep in light themes and pale in dark ones.
QColor onAccent(Brightness b)
{
    return b == Brightness::Dark ? LumaqTokens::dark().surface : QColor(Qt::white);
}
}  // namespace

QPalette Theme::paletteFor(const LumaqTokens& t, Brightness b)
{
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    all(QPalette::Window, t.surface);
    all(QPalette::WindowText, t.text);
    all(QPalette::Base, t.surface);
    all(QPalette::AlternateBase, t.secondSurface);
    all(QPalette::Text, t.text);
    all(QPalette::PlaceholderText, t.subtleText);
    all(QPalette::Button, t.secondSurface);
    all(QPalette::ButtonText, t.text);
    all(QPalette::BrightText, t.surface);
    all(QPalette::ToolTipBase, t.secondSurface);
    all(QPalette::ToolTipText, t.text);
    all(QPalette::Highlight, t.accent);
    all(QPalette::HighlightedText, onAccent(b));
    all(QPalette::Link, t.accent);
    all(QPalette::LinkVisited, t.accent);
    // The bevel roles, used by the style for frames and separators.
    all(QPalette::Light, t.surface);
    all(QPalette::Midlight, t.secondSurface);
    all(QPalette::Mid, t.border);
    all(QPalette::Dark, t.border);
    all(QPalette::Shadow, t.border);

    // These come after the calls above because QPalette::All also writes the Disabled group and
    // would overwrite them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.subtleText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, t.border);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, t.subtleText);
    return p;
}

SwitchColors Theme::switchColorsFor(const LumaqTokens& t)
{
    // Positional, in on/off pairs: thumb, track, outline. When on, the outline has the track's
    // accent, so no separate edge shows.
    return {QColor(Qt::white), t.subtleText, t.accent, t.secondSurface, t.accent, t.border};
}

QFont Theme::monospaceFont() const
{
    QFont f(monospaceFamily);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    // pixelSize() is -1 for a font sized in points, and setPixelSize() needs a positive value.
    f.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() : ThemeMetrics::bodyTextPixelSize);
    return f;
}

QString monospaceFamily(const QStringList& installed)
{
    static const QStringList preferred{"Menlo",          "SF Mono",         "DejaVu Sans Mono",
                                       "Noto Sans Mono", "Liberation Mono", "Ubuntu Mono",
                                       "Cascadia Mono",  "Consolas",        "Courier New"};
    // The order of this list decides, not that of the installed fonts: with "Consolas" and "DejaVu
    // Sans Mono" installed, the latter is returned.
    for (const auto& family : preferred) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString monospaceFamily()
{
    static const QString family = monospaceFamily(QFontDatabase::families());
    return family;
}

Theme buildTheme(Brightness brightness, const QString& accentName, bool highContrast)
{
    Theme theme;
    theme.brightness = brightness;
    theme.accentName = accentName;
    theme.highContrast = highContrast;
    // The palette below is derived from these tokens, so the accent must already be mixed in.
    theme.tokens =
        LumaqTokens::base(brightness).withAccent(accentColor(accentName, brightness), brightness, highContrast);
    theme.palette = Theme::paletteFor(theme.tokens, brightness);
    theme.font.setFamilies(uiFontFamilies());
    theme.font.setStyleHint(QFont::SansSerif);
    theme.font.setPixelSize(ThemeMetrics::bodyTextPixelSize);
    theme.monospaceFamily = monospaceFamily();
    return theme;
}

ThemeManager::ThemeManager(QObject* parent)
    : QObject(parent), m_theme(buildTheme(Brightness::Light, QStringLiteral("default"), false)),
      m_shown(m_theme.tokens), m_animation(new QVariantAnimation(this))
{
    if (!g_instance)
        g_instance = this;
    // The animated value is the blend position. The handler reads m_from and m_theme when it runs,
    // so one animation serves each change.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { show(LumaqTokens::lerp(m_from, m_theme.tokens, v.toReal())); });
    // The last frame may fall short of t = 1; land exactly on the target.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { show(m_theme.tokens); });
}

ThemeManager::~ThemeManager()
{
    if (g_instance == this)
        g_instance = nullptr;
}

ThemeManager* ThemeManager::instance()
{
    return g_instance;
}

void ThemeManager::select(Brightness brightness, const QString& accentName, bool highContrast)
{
    Theme next = buildTheme(brightness, accentName, highContrast);
    // Compared with the target, not with m_shown: asking again for the theme being faded to leaves
    // the fade running.
    if (next.tokens == m_theme.tokens) {
        m_theme = std::move(next);  // keeps the name asked for, even when it fell back
        return;
    }
    m_animation->stop();
    // Starting from the colours on screen, not from the old target, keeps a change made in
    // mid-fade from jumping.
    m_from = m_shown;
    m_theme = std::move(next);
    if (m_transitionMs <= 0) {
        show(m_theme.tokens);
        return;
    }
    m_animation->setDuration(m_transitionMs);
    m_animation->start();
}

void ThemeManager::apply(QApplication& app)
{
    m_app = &app;
    // Installing a style re-polishes every widget: only the first manager does it.
    if (!qobject_cast<LumaqStyle*>(app.style()))
        app.setStyle(new LumaqStyle);
    // Given only here: buildTheme() makes the same font for every choice, so later changes need
    // just the palette.
    app.setFont(m_theme.font);
    givePalette();
}

void ThemeManager::givePalette()
{
    if (!m_app)
        return;
    // The tokens are blended but the brightness is the target's, so highlighted text switches at
    // the first step while its fill still fades.
    const QPalette palette = Theme::paletteFor(m_shown, m_theme.brightness);
    m_app->setPalette(palette);
    // Tooltips keep a palette of their own.
    QToolTip::setPalette(palette);
}

void ThemeManager::show(const LumaqTokens& t)
{
    if (t == m_shown)
        return;
    m_shown = t;
    // Tokens and palette are in place before changed() goes out, so slots reading either get the
    // new colours.
    givePalette();
    emit changed();
}

const LumaqTokens& tokens()
{
    // Static, so the returned reference outlives the call. With a manager the reference is to
    // m_shown, whose colours change under its holder at each step.
    static const LumaqTokens fallback =
        LumaqTokens::light().withAccent(accentColor(u"default", Brightness::Light), Brightness::Light, false);
    return g_instance ? g_instance->tokens() : fallback;
}
