#pragma once
// The account menu of the user's avatar (the left panel's account tile and the rail). Until the
// full menu arrives with the settings it holds the sign-out entry only.

#include <QMargins>

class AppState;
class QMenu;
class QWidget;

// Opens the menu over the window of `context`, placed by its distances from the window's edges:
// it stands on the bottom edge of that rectangle, at its left. Acts after it has closed.
QMenu* showAccountMenu(QWidget* context, AppState& state, const QMargins& fromEdges);
