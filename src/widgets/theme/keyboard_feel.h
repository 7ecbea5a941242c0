#pragma once
// The keys a desktop person expects, for every window of the application (the style installs it
// once; nothing else needs to):
//  - Enter (or Return) presses the focused button, as Space does: push and tool buttons, chips,
//    pickers and switches; check boxes and radio buttons keep Space alone, as on every desktop.
//  - The Menu key and Shift+F10 ask the focused control for its context menu (a keyboard
//    QContextMenuEvent, as a right click asks with the mouse). Where the window system already
//    turns the Menu key into one (X11), it is not asked twice. The key press itself still goes on
//    to the control, so a control that takes every key (the shortcut recorder) still gets it.
//  - Whatever takes the focus from the keyboard or the program is scrolled into view inside every
//    scroll area around it, innermost first, so the person sees what they type into or press.
//    A click needs none: what was clicked is on screen. A control that lies over a view rather
//    than in it (it stays put as the view scrolls: setLiesOverView) moves no view, and what is
//    scrolled into view is shown clear of it.
//  - Tab and Shift+Tab follow the layout: before each move the window's Tab stops are put in the
//    order they stand in their layouts (widgets placed by hand, such as a list's rows, top to
//    bottom, then left to right), whenever and wherever they were made. Qt would otherwise keep
//    the order in which they joined the window, which puts whatever loads later (a panel's tiles,
//    a page's rows) after everything else.
//  - A scroll area is a Tab stop of its own only while nothing it shows takes the keyboard and it
//    has something to scroll (text longer than its view, a table wider than its card): then the
//    arrow and Page keys scroll it, Page Up and Down sideways where it scrolls only sideways.
//    Otherwise Tab goes to the controls it holds, each scrolled into view as above. What it holds
//    changes as pages load: this is settled again before each Tab.
//  - Ctrl+Tab and Ctrl+Shift+Tab leave a field that types tabs (setTypesTab), as Tab and
//    Shift+Tab leave every other field.
//  - A menu opens with its current entry active (the checked one, else the first it offers), so
//    the keyboard and a screen reader start on an entry rather than on the menu as a whole; a
//    screen reader hears that entry once.
//  - A menu that closes without moving the keyboard (Escape, a click beside it, an entry whose
//    action leaves the keyboard where it was) tells a screen reader that the keyboard is back on
//    the control that opened it. Qt says so only when the menu had taken the keyboard itself; a
//    menu that never did leaves the reader on the closed menu's entry until the next key.

#include <QList>
#include <QObject>

class QAbstractScrollArea;
class QKeyEvent;
class QMenu;
class QWidget;

class KeyboardFeel : public QObject {
    Q_OBJECT
public:
    explicit KeyboardFeel(QObject* parent = nullptr);
    ~KeyboardFeel() override;

    // Up or Down, alone or with Alt: the keys that step a closed drop-down or open it.
    static bool isPickerArrow(const QKeyEvent* key);

    // Scrolls `widget` into view in `area`, which shows it (inside its viewport), keeping `margin`
    // around it where there is room. A widget taller or wider than the view shows its start.
    static void bringIntoView(QAbstractScrollArea* area, QWidget* widget, int margin);
    // Puts the Tab stops shown under `root` (a window, or any part of one) in layout order, one
    // after the other from where the first of them stands.
    static void orderTabsByLayout(QWidget* root);
    // The Tab stops shown under `root` (itself included), in that order; disabled ones too. The
    // scroll areas under `root` are settled first (see above).
    static QList<QWidget*> tabStopsInLayoutOrder(QWidget* root);
    // Gives each scroll area under `root` (itself included) a Tab stop, or takes it away, by what
    // it shows now (see above).
    static void settleScrollAreaStops(QWidget* root);
    // Marks `control` as one that lies over a view's content, out of the way of its scrolling.
    static void setLiesOverView(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressFocusedButton(QWidget* target, QEvent* event);
    static bool pageSideways(QWidget* target, const QKeyEvent* key);
    void askForContextMenu(QWidget* target);
    static void showFocused(QWidget* widget);
    static void activateCurrentEntry(QMenu* menu);
    void tellKeyboardBack(QWidget* opener);

    // The window system delivered a keyboard context-menu event on its own since the last key.
    bool m_systemMenuEvent = false;
    // Counts the keyboard's moves between controls; the count when the first of the popups shown
    // now opened.
    quint64 m_focusMoves = 0;
    quint64 m_focusMovesAtPopup = 0;
};
