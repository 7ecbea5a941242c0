/*
 * A connectFlow that completes at once, showing and changing nothing.
 */
#include "widgets/connect/connect_flow.h"
QCoro::Task<> connectFlow(QWidget*, AppState&, ConnectorInfo) { co_return; }
