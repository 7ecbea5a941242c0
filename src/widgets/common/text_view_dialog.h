#pragma once
// The in-window dialog that shows a text to read and copy: a title, the text (selectable, in a
// box of a given width that scrolls past a height) and "Close". Outside text stays plain text.
//
// Usage:
//   const Alive alive(this);
//   co_await textViewDialog(this, {.title = name + " · " + entry, .text = script, .width = 640});
//   if (!alive) co_return;

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

struct TextViewOptions {
    QString title;
    QString text;
    int width = 520;
    int maxTextHeight = 420;
    bool monospace = true;
};

// Ends when the dialog has closed ("Close", Escape, a click outside, the window gone); at once
// without a window.
QCoro::Task<> textViewDialog(QWidget* anchor, TextViewOptions options);
