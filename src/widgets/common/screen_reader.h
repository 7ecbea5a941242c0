#pragma once
// What a screen reader reads for the widgets the kit paints itself. Qt's stock widgets read well as
// they are; a painted control of ours (a clickable row, a segmented picker, a drop-down that shows
// its value, a tile that opens) would read as a nameless "filler" unless it says what it is. The
// kit's classes say it here once, so every screen built from them reads right:
//   - a clickable surface or row is a button, or a list item with a selected state once it has
//     been given a selection (setSelected); a settings row with an action is a button; each
//     offers the "press" action, which runs it as a click does;
//   - a strip of tabs (a page's tabs, a segmented control) is a tab list named by what it
//     switches (its own accessible name), each tab a page tab: the current one is selected, and
//     focused only while the list has the keyboard, which then stands on it;
//   - an icon button's tooltip is its label: its name says it, its description does not again;
//     no description that repeats the name is read, wherever it comes from (a tooltip, a field's
//     hint), on every button and field of the client;
//   - a drop-down (ChoiceButton) is a combo box whose value is the label it shows; a chip whose
//     label differs from its name (a key combination, a status menu) has the label as its value;
//     a stock drop-down (QComboBox) its owner named keeps that name once a choice is made;
//   - every modal layer (in-window dialog, drawer, update gate) is a dialog; the floating message
//     is a notification, spoken each time it shows a message;
//   - every popup menu is named by what opened it (the button, the row, a submenu's entry) unless
//     its owner named it; an entry may carry a description read after its name.
// A screen marks its own painted controls with the calls below.
//
// What reaches the bus for every widget of the client: a name, description, value or state only
// when it changes (Qt raises a change on every call that sets one, the same text or not), nothing
// of a widget no screen reader can have read yet (a row being built), and a part showing or
// hiding only where a screen reader acts on it (a notice, a dialog, a window, a menu, a tooltip):
// while an answer streams and rows are built, the bus stays quiet (screen_reader_changes.h).
//
// What a screen reader hears is what reaches the accessibility bus, and Qt 6.4's bridge to it
// drops part of Qt's events: alerts, a list's selection change, and every state change but
// checked, active, disabled and focused; a description change reaches it without the new text,
// which screen readers speak from the event. The calls below raise Qt's event (for bridges that
// forward it) and, where this bridge drops or mangles it, the bus event itself (Bus below).
//
// Usage:
//   ScreenReader::setValue(picker, QStringLiteral("English"));  // read after the control's name
//   ScreenReader::valueChanged(choiceButton);                   // the value it shows changed
//   ScreenReader::setExpanded(tileHeader, open);                // expandable: expanded or collapsed
//   ScreenReader::setSelected(monthTab, current);               // the chosen one of its list
//   ScreenReader::setPressed(thumb, rated);                     // a toggle: pressed or not
//   ScreenReader::setRole(dots, QAccessible::Notification);    // what a painted part is
//   ScreenReader::selectionChanged(row, open);                  // the chosen one of a list
//   ScreenReader::setTabList(tabBar);                           // a tab list named by what it switches
//   ScreenReader::currentTabChanged(segmented, before);         // a painted tab list switched
//   ScreenReader::alert(message);                               // shows a notice, spoken at once
//   ScreenReader::announce(view, QStringLiteral("Answer ready"));  // spoken, nothing shown

#include <QAccessible>
#include <QString>

class QAction;
class QWidget;

namespace ScreenReader {

// The value a control shows (a picker's choice, a field's date, a code typed so far). A screen
// reader reads it after the name; it is also the description where the control has none, and
// each change of it is a description change that carries the new value (what a screen reader
// speaks for the focused control), or a text change for a painted text entry.
void setValue(QWidget* control, const QString& value);
// Tells that the value a kit control reads from itself (a drop-down's choice, a stock drop-down's
// current text) changed, as setValue tells it; nothing when it reads the same as last told.
void valueChanged(QWidget* control);
// A control that opens and closes a part under it.
void setExpanded(QWidget* control, bool expanded);
// A tab or list item that is the chosen one of its list (the month shown, the day picked).
void setSelected(QWidget* control, bool selected);  // marks it and tells selectionChanged
// Tells that `item` (its child `child` when not -1, a part that has no widget of its own) became
// selected or stopped being so; the item's own interface says which it is now.
void selectionChanged(QObject* item, bool selected, int child = -1);
// A button that stays pressed while something holds (the rating given), drawn so by its owner
// rather than by being a checkable button: it reads as a toggle, pressed and checked while on.
// Its role is the one Qt gives a checkable button, a check box: the bridge to the accessibility
// bus has no toggle-button role and drops the checkable state, so only that role says, while it
// is off, that it can be chosen.
void setPressed(QWidget* control, bool pressed);
// The role of a widget the kit does not know: a painted text entry, a heading, a live status.
void setRole(QWidget* widget, QAccessible::Role role);
// Makes a strip of tabs read as a tab list (see above): a QTabBar, or the kit's segmented control
// (which marks itself). A QTabBar says itself when its current tab changes; a painted strip says
// it with selectionChanged.
void setTabList(QWidget* list);
// Tells that the current tab of a painted tab list (the segmented control) changed from `before`
// (-1: none was): the old tab is no longer selected, the list's selection and description (its
// current tab) changed, so that a screen reader that keeps what it read holds one tab selected.
// A QTabBar marked with setTabList is followed by itself.
void currentTabChanged(QWidget* list, int before);
// Has screen readers speak `notice` (named by what it says) at once: shows it when it is hidden,
// announces it anew when it shows already with a new text. It reads as a notification unless it
// was given a role of its own.
void alert(QWidget* notice);

// How an announcement is spoken: politely, once the keys have rested (a screen reader stops
// whatever it is saying to speak a notice, the echo of the keys typed too), or at once.
enum class Manner { Polite, AtOnce };
// Has screen readers speak `text` in `anchor`'s window without anything shown: a notice no one
// sees shows as a notification named by the text (alert), for a while. Either manner waits until
// the window stops changing (a screen reader drops a notice amid a flood of events), three
// seconds at most; texts that wait together are spoken as one. Nothing happens while no
// assistive technology listens.
void announce(QWidget* anchor, const QString& text, Manner manner = Manner::Polite);

// The accessibility bus's own events, for what Qt 6.4's bridge drops or sends without what a
// screen reader needs: raised on the bridge's own connection, for the bridge's own objects, so a
// screen reader takes them as the bridge's. Nothing is sent while no bridge is connected (no
// assistive technology, another platform). Each is a real change: a caller sends it only when
// what it tells changed.
namespace Bus {
// "object:state-changed:<state>" (expanded, selected, ...), `on` its new value.
void stateChanged(QAccessibleInterface* source, const QString& state, bool on);
// "object:property-change:accessible-description" carrying the description `source` reads now.
void descriptionChanged(QAccessibleInterface* source);
// "object:selection-changed": which of the list's children are selected changed.
void selectionChanged(QAccessibleInterface* list);
}  // namespace Bus

// A popup menu's entry with a description, read after its name (a dashboard's headline under its
// title).
void describeEntry(QAction* entry, const QString& description);
// Names each popup menu by what opened it as it opens (install() runs it).
void nameMenusByOpener();

// Makes the kit's widgets read as above. The kit's constructors and the calls above run it, so a
// screen never needs to; it may run any number of times.
void install();

}  // namespace ScreenReader
