#pragma once
// The one application style: every stock widget drawn from the current LumaqTokens, so that no
// stock look shows through in light, dark or high contrast. ThemeManager::apply() installs it;
// it reads tokens() at every paint, so a theme change needs no re-polish (the palette change
// that ThemeManager sends repaints every widget).
//
// What it dresses: line and text edits (outlined, radius 12, accent border while focused),
// combo and spin boxes, push buttons (pills, in the tones below), tool buttons, check boxes
// (a switch is the kit's Switch, controls.h), radio buttons, menus and combo pop-ups
// (surface, radius 14, border), tooltips, scroll bars (thin, no arrows), progress bars, tab bars
// (text tabs with an accent underline) and the calendar (no week numbers, themed header).
//
// And how the keyboard feels, in every window: one accent focus ring around the focused control
// while the keyboard moved the focus there (focus_mark.h, focus_visible.h), Enter and the Menu
// key as on a desktop and the focused control scrolled into view (keyboard_feel.h), Tab and
// Shift+Tab leaving every multi-line field, and scroll areas that take no Tab stop of their own
// (what they hold takes it, and their keys reach them from there).
//
// Usage:
//   auto* save = new QPushButton("Save");  setButtonTone(save, ButtonTone::Primary);

#include <QProxyStyle>

#include <QPointer>

class KeyboardFeel;
class QAbstractButton;
class QCalendarWidget;
class QLineEdit;
class QPlainTextEdit;

namespace FocusMark {
class Follower;
}
namespace FocusVisible {
class Tracker;
}

// How a push button is drawn. Outlined is the default of every QPushButton; a flat button
// (setFlat) shows only a hover tint.
enum class ButtonTone {
    Outlined,      // surface fill, border outline, text colour
    Primary,       // accent fill, label on the accent
    Inverse,       // text-colour fill, label in the surface colour
    Danger,        // outline and label in the danger colour
    DangerFilled,  // danger fill, white label
    Tonal,         // soft accent fill, accent label: a choice offered, not urged
    Text,          // no fill, accent label; hover tint
};
void setButtonTone(QAbstractButton* button, ButtonTone tone);
ButtonTone buttonTone(const QWidget* button);

// A field filled with the second surface and no outline at rest (the side panel's filter), its
// text 6 from the edges; focused it takes the accent outline of every field.
void setFilledField(QLineEdit* field);

// A text editor for scripts and tab-separated files: Tab types a tab character in it, and Ctrl+Tab
// and Ctrl+Shift+Tab leave it (every other multi-line field gives Tab to the focus chain). Its
// owner says so to the person in the editor's tooltip and accessible description.
void setTypesTab(QPlainTextEdit* editor);

class LumaqStyle : public QProxyStyle {
    Q_OBJECT
public:
    LumaqStyle();

    // A switch in `box` (the track; the thumb sits inside it), in the theme's switch colours.
    static void paintSwitch(QPainter& painter, const QRectF& box, bool on, bool enabled, bool hovered);
    static constexpr int switchWidth = 36;
    static constexpr int switchHeight = 20;
    // The entry of a menu or drop-down list under the keyboard or the pointer, in `entry`: the soft
    // accent inside an accent outline. A tint alone is too close to the menu's surface to be seen;
    // the outline stands out from it by at least 3:1 with every accent, light, dark or high
    // contrast. Entries a menu holds as widgets of their own draw themselves with it too.
    static void paintMenuHighlight(QPainter& painter, const QRectF& entry);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QPalette& palette) override;
    void polish(QApplication* app) override;
    void unpolish(QApplication* app) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dressCalendar(QCalendarWidget* calendar) const;

    QPointer<FocusVisible::Tracker> m_focusVisible;
    QPointer<FocusMark::Follower> m_focusMark;
    QPointer<KeyboardFeel> m_keyboard;
};
