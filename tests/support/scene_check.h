#pragma once
// Looks over a scene as a person would see it and names what they could not read: a word-wrapped
// label shorter than the lines its width needs, a widget given less height than its layout needs
// at its width (what it holds is cut or drawn over), a text field that hides lines without a
// scroll bar to reach them, and a button whose text is drawn in the colour it stands on. Every
// picture the screenshot tests take passes through it.

#include <QImage>
#include <QStringList>

class QWidget;

namespace SceneCheck {

// Delivers what waits for the next turn of the event loop (layouts placing their widgets, views
// placing themselves again), so that what is looked at is what the next frame shows.
void settleLayouts();

// The faults of what `root` shows now, one line each naming the widget; `picture` is `root` as
// grabbed (the buttons are read from it).
QStringList faults(QWidget& root, const QImage& picture);

}  // namespace SceneCheck
