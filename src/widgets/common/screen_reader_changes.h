#pragma once

class QObject;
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

}  // namespace ScreenReader
