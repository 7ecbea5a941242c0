#pragma once
// The size of a widget that is placed by hand (a message over the window, a dialog's content):
// its own width within a limit, then the height its content needs at that width. adjustSize()
// takes the height for the width the widget would like, so wrapped text is cut wherever the
// widget is held narrower than that.

#include <QSize>

class QWidget;

QSize fittedSize(const QWidget* widget, int maxWidth);
// The widget at `width` (no narrower than its layout needs, no wider than its maximum), with the
// height its content needs there.
QSize sizeAtWidth(const QWidget* widget, int width);
