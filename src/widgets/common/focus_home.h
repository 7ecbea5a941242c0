#pragma once
// Where the keyboard goes when what had it goes away and nothing more particular claims it: the
// place the person acts next on the page shown — the composer in the chat. A page names it once;
// the modal layer (when the control that opened a dialog is gone), the page stack (when the
// control that opened a page is gone) and the actions that end in the chat (a comment sent, a
// form submitted, a new chat) give the keyboard back to it. Otherwise the focus would fall to the
// page's root, which a screen reader announces as nothing and where keys do nothing.
//
// Usage:
//   FocusHome::set(shell, composer->editor());   // the frame's home: the composer
//   FocusHome::restore(this);                    // after an action that ends in the chat
//   FocusHome::carryOver(oldBody, newBody);      // a body rebuilt with the keyboard in it
//   FocusHome::Opener opener(QApplication::focusWidget());   // as a dialog or page opens
//   if (QWidget* back = opener.find(underneath)) back->setFocus();  // as it closes

#include <QPointer>
#include <QString>

class QWidget;

namespace FocusHome {

// `target` is where the keyboard goes on `page` (the stack's home page or a pushed page).
void set(QWidget* page, QWidget* target);
// The home of the page shown in the window that holds `anywhere`, while it can take the keyboard
// (shown and enabled); null otherwise.
QWidget* of(QWidget* anywhere);
// The home of `page`, while it can take the keyboard once the page shows (the page stack gives it
// the keyboard before it shows the page again); null otherwise.
QWidget* onPage(QWidget* page);
// Gives it the keyboard unless a modal layer (a dialog, the drawer) covers the page, which keeps
// the keyboard itself. False when nothing took it.
bool restore(QWidget* anywhere);
// A view built anew in place of `before` (a section that loaded again): when the keyboard is in
// `before`, it goes to the control of `after` that reads the same (its name and role), before
// `before` goes. Else the keyboard would fall to whatever follows in the window as `before` goes.
// False when the keyboard was not in `before` or `after` has no such control.
bool carryOver(QWidget* before, QWidget* after);

// The control that had the keyboard when something opened over it, found again when that closes:
// the control itself while it lives, else the one control that replaced it meanwhile and reads
// the same (its role and name), as a view built anew does (a card restyled for a new theme).
class Opener {
public:
    Opener() = default;
    explicit Opener(QWidget* control);
    // The control while it is shown and enabled (as far as `within`, which holds it, shows), else
    // its replacement under `within`; null when neither is there, or when several controls there
    // read the same.
    QWidget* find(QWidget* within) const;

private:
    QPointer<QWidget> m_control;
    int m_role = 0;  // a QAccessible::Role
    QString m_name;
};

}  // namespace FocusHome
