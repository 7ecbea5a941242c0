#pragma once
// Looks over a scene as a person would see it and names what they could not read: a word-wrapped
// label or any other text whose height follows its width (the kit's ElidedLabel) shorter than
// the lines its width needs, a line-limited text that runs lines of its text together or drops
// the end without an ellipsis, a widget given less height than its layout needs at its width
// (what it holds is cut or drawn over), a text field that hides lines without a scroll bar to
// reach them, a button or menu entry whose text is drawn in the colour it stands on or runs past
// its edge, and a menu entry cut short. Shown menus and tooltips (windows of their own) are
// looked over with the scene. Every picture the screenshot tests take passes through it.

#include <QImage>
#include <QStringList>

class QWidget;

namespace SceneCheck {

// Delivers what waits for the next turn of the event loop (layouts placing their widgets, views
// placing themselves again), so that what is looked at is what the next frame shows.
void settleLayouts();

// Brings every animation running in `root` (and in the menus and tooltips shown with it) to a
// fixed point: one that ends is taken to its end, one that loops for ever to its start. A
// picture then shows what a person sees once the scene has come to rest, the same in every run.
void finishAnimations(QWidget& root);

// The texts `widget` itself draws (its children aside), each as it was drawn: an elided text with
// its ellipsis, a menu entry without its shortcut.
QStringList drawnTextsOf(QWidget* widget);

// The faults of what `root` shows now, one line each naming the widget; `picture` is `root` as
// grabbed (texts are read from it).
QStringList faults(QWidget& root, const QImage& picture);

}  // namespace SceneCheck
