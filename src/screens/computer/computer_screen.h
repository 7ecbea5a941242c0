#pragma once
// The agent's workspace computer: a page with three tabs, each built afresh (and loaded again)
// every time it is shown, so nothing a tab held outlives a switch but text typed and not yet saved
// or run (an edited file, a command), whose tab shows again as it was left: the terminal (bounded
// commands run on the back end, with the receipts of every run), the workspace files and the
// saved tools. The client runs nothing itself and writes no path of the workspace to the disk.

#include "widgets/common/page_scaffold.h"

class AppState;

class ComputerScreen : public PageScaffold {
    Q_OBJECT
public:
    enum TabIndex { Terminal = 0, Files = 1, Tools = 2 };
    ComputerScreen(AppState& state, int initialTab, QWidget* parent = nullptr);
};
