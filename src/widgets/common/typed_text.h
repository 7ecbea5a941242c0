#pragma once
// Text a person typed is theirs: the kit keeps the same rules for every field of every page and
// dialog, so a screen writes none of its own.
//  - An editor opened on text puts its caret at the end of it: fill an editor with fill(), or
//    move the caret of one filled otherwise with caretToEnd(); the modal layer does it for the
//    field a dialog opens on.
//  - Escape, a click beside a dialog or a sheet dragged away never throw typed text away: a
//    field holds typed text (holds()) while the person typed into it and its owner has not kept
//    it; the page stack and the modal layer then stay where they are and say how to leave
//    (sayKept()). Back, Cancel and Close still leave.
//  - A query is no work to keep: a field that filters as it is typed never holds typed text, and
//    one whose search runs on request (Enter, a button) holds it only until the search runs.
//
// Usage:
//   TypedText::fill(editor, draft);                       // caret at the end, nothing typed yet
//   field->setModified(false);                            // the owner kept (saved, sent) a line
//   editor->document()->setModified(false);               // … or a document
//   TypedText::filtersAsTyped(search);                    // a filter that follows each key
//   TypedText::queryRan(question);                        // in the search, as it reads the text

#include <QList>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace TypedText {

// Fills an editor with text the program gives it (a stored value, a draft, a message to edit):
// the caret at its end, nothing counted as typed, no step to undo.
void fill(QPlainTextEdit* editor, const QString& text);
void fill(QTextEdit* editor, const QString& text);
// Puts the caret of a text field (line or editor) at the end of its text, nothing selected.
void caretToEnd(QWidget* field);

// Whether leaving `field` now would throw away text the person typed into it: typing in a line
// field that can still be undone (and has left some text), an edited document; never in a
// read-only field or a query field that has run.
bool holds(const QWidget* field);
// Whether any field inside `root` (shown or not) does.
bool heldWithin(const QWidget* root);

// Marks `field` as a filter that runs at each key (or a moment after): its text is never typed
// work to keep.
void filtersAsTyped(QLineEdit* field);
// The search in `field` runs with its text, whatever asked for it (Enter, a button, a chip):
// called where the search reads the field, it makes the text no typed work until more is typed.
void queryRan(QLineEdit* field);

// What a person is told when Escape, or a click beside a dialog, kept what they typed.
QString keptNotice();
// Shows that notice in the window of `anchor` (once: not again while it shows or waits).
void sayKept(QWidget* anchor);

// The typed text of the fields inside `root`, to be put back into the same fields of a view built
// again (a settings section shown again). A field is known by its accessible name and, among
// fields of the same name, by its place.
struct Draft {
    QString field;
    QString text;
};
QList<Draft> draftsWithin(const QWidget* root);
// Puts `drafts` back into the fields of `root` that they came from, as typing would: the field
// holds typed text again, and undo takes it back to what the view was built with.
void putBack(QWidget* root, const QList<Draft>& drafts);

}  // namespace TypedText
