#pragma once
// Connects one app connector, by whatever way its kind signs in: the integration provider's
// hosted page (and a watch that notices the new account), a pasted token, or the back end's
// authorize page. A connector awaiting the provider's approval first asks whether to request
// access or try anyway. Dialogs open over `context`'s window; pages open in the system browser
// through AppState::openUrl; messages go out on AppState::notice.

#include "models/records.h"

#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

QCoro::Task<> connectFlow(QWidget* context, AppState& state, ConnectorInfo connector);
