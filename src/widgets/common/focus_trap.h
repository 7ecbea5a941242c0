#pragma once
// Tab and Backtab inside one part of the window: overlays (dialogs, the drawer, the update
// gate) keep the focus among their own widgets; a view that builds its controls as they come
// into view (the conversation) asks where Tab goes once it leaves them.

class QWidget;

// Moves the focus from `current` to the next (or previous) focusable widget inside `scope`,
// wrapping around; the focus never leaves the scope. Returns true (the key is used) always.
bool moveFocusWithin(QWidget* scope, QWidget* current, bool next);

// The widget Tab (or Shift+Tab) goes to from `from` along its window's Tab chain, as Qt picks it
// (shown, enabled, taking Tab), passing over `passingOver` and everything under it; null when
// there is none but `from`.
QWidget* tabStopBeside(QWidget* from, bool next, const QWidget* passingOver = nullptr);
