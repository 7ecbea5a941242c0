#pragma once
// Tab and Backtab inside one part of the window: overlays (dialogs, the drawer, the update
// gate) keep the focus among their own widgets.

class QWidget;

// Moves the focus from `current` to the next (or previous) focusable widget inside `scope`,
// wrapping around; the focus never leaves the scope. Returns true (the key is used) always.
bool moveFocusWithin(QWidget* scope, QWidget* current, bool next);
