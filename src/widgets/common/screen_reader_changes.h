#pragma once

class QObject;
class QWidget;
// Part of the kit's screen reader support (screen_reader.h): what reaches the accessibility bus.
// install() runs it; nothing else needs to.

namespace ScreenReader {

// From here on, a widget's name, description or state reaches the bus only when it changes, and
// its showing or hiding only where a screen reader acts on it (a notice, a dialog, a window, a
// menu, a tooltip). Any number of calls install it once.
void sendOnlyChanges();
// Told by the kit's interface factory, which Qt asks first whenever it makes an object's
// interface: `object` has none yet (see the filter's reasons).
void noteNewInterface(QObject* object);
// A tab list (setTabList) whose focus a screen reader hears on its current tab: the kit raises
// that focus itself, and the list's own is not sent as well.
bool focusGoesToCurrentTab(const QWidget* list);

}  // namespace ScreenReader
