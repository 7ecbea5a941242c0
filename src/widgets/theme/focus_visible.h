#pragma once
// Whether the keyboard focus shows, one rule for every control of every window, as desktop
// toolkits have it: the focus shows while the keyboard is what moved it, and not after the mouse
// did. The focus itself moves either way (a click still gives a control the keyboard, and a
// screen reader hears every move); only what is painted follows this.
//
//  - A key press (a bare modifier aside) makes the keys the last input; Tab, Shift+Tab, the
//    arrows, Home, End and the Page keys show the focus at once, also where they move it inside
//    one control (a tab list's tabs, a chart's bars).
//  - A press of the mouse (or a touch, or a pen) makes the pointer the last input and hides the
//    focus at once, wherever it lands.
//  - Whenever the focus moves, it shows when the last input was a key: so a page or a dialog
//    opened by a key shows where it put the keyboard, the same opened by a click does not, and
//    whatever the program gives the keyboard later (a list built anew) follows the same input.
//    Before any input nothing shows.
//
// The style reads it through Qt's own flag for it (State_KeyboardFocusChange, from the window's
// Qt::WA_KeyboardFocusChange), which this keeps on every window; a control that paints its own
// keyboard mark asks shows().
//
// Usage:
//   if (FocusVisible::shows(this)) paintRing(p);

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace FocusVisible {

// Whether `widget` has the keyboard focus and the focus shows now (the rule above).
bool shows(const QWidget* widget);

// Follows the input application-wide (the style makes one, once).
class Tracker : public QObject {
    Q_OBJECT
public:
    explicit Tracker(QObject* parent = nullptr);
    ~Tracker() override;

signals:
    // The focus moved, or whether it shows changed: what marks it follows `focus` (may be null).
    void settled(QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Input { None, Pointer, Keys };
    void settle(bool on);

    Input m_last = Input::None;
    bool m_on = false;
    // The control last settled, so that a key or a press that changes nothing repaints nothing.
    QPointer<QWidget> m_settled;
};

}  // namespace FocusVisible
