#pragma once
// Performs the desktop actions a run asks for (open a page, change the appearance, copy, save,
// highlight, read aloud, scroll, show a toast) through the AppState operations. It keeps no
// state of its own.

#include "models/client_action.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;

class ClientActions {
public:
    explicit ClientActions(AppState& state) : m_state(state) {}

    // Performs one action. None: done, the reply keeps its note. A text: the line to show on the
    // reply instead. Never throws: a failure gives "Couldn't do <name>".
    QCoro::Task<std::optional<QString>> run(ClientAction action);

    // Refuses an action the client does not know: toasts "This app can't do <name> yet" and
    // gives "Couldn't do <name>" with blanks for underscores.
    QString unknown(const QString& name);

private:
    QCoro::Task<std::optional<QString>> perform(ClientAction action);

    AppState& m_state;
};
