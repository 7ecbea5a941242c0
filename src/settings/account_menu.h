#pragma once
// The account menu of the user's avatar (the left panel's account tile and the rail) and its
// help submenu. The account menu leads to the profile, the personalization section, the whole
// settings window, the help menu and signing out; the help menu to the help pages the back end
// serves, the keyboard shortcuts and the bug report. Both are read once when they open and act
// only after they have closed, and only while the widget that opened them still exists; a menu
// dismissed without a choice does nothing.

#include <QMargins>

class AppState;
class QMenu;
class QWidget;

// Opens the menu over the window of `context`, placed by its distances from the window's edges:
// it stands on the bottom edge of that rectangle, at its left. Gives the open menu.
QMenu* showAccountMenu(QWidget* context, AppState& state, const QMargins& fromEdges);
// The help menu, placed the same way (the account menu opens it 300 further right).
QMenu* showHelpMenu(QWidget* context, AppState& state, const QMargins& fromEdges);

namespace AccountMenu {
// Where the help menu opens for an account menu placed at `fromEdges`: 300 further right.
QMargins helpMenuEdges(const QMargins& fromEdges);
}  // namespace AccountMenu
