#pragma once
// The one confirmation dialog of the client, drawn inside the window: a title, a message,
// "Cancel" and an action button. With a word to type (such as "DELETE") the action stays
// disabled until the field holds exactly that word (blanks around it allowed).

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

struct ConfirmOptions {
    QString action = QStringLiteral("Delete");
    bool danger = true;
    std::optional<QString> typeToConfirm;
};

// True only when the action button closed the dialog; "Cancel", Escape, a click outside and a
// window without room for a dialog give false. The caller checks that it is still shown after
// awaiting.
QCoro::Task<bool> confirmDialog(QWidget* anchor, QString message, QString title, ConfirmOptions options = {});
