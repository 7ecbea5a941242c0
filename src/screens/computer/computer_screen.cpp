/*
 * Names the page and hands the scaffold a factory for each of its three tabs, with the application
 * state passed on to whichever tab is built.
 */
#include "screens/computer/computer_screen.h"

#include "screens/computer/files_tab.h"
#include "screens/computer/terminal_tab.h"
#include "screens/computer/tools_tab.h"

ComputerScreen::ComputerScreen(AppState& state, int initialTab, QWidget* parent)
    : PageScaffold(QStringLiteral("Computer"), parent)
{
    setObjectName(QStringLiteral("computerPage"));
    AppState* s = &state;
    // The order has to match TabIndex: Terminal 0, Files 1, Tools 2.
    setTabs({{QStringLiteral("Terminal"), [s] { return new TerminalTab(*s); }, PageScaffold::Rebuilt},
             {QStringLiteral("Files"), [s] { return new FilesTab(*s); }, PageScaffold::Rebuilt},
             {QStringLiteral("Tools"), [s] { return new ToolsTab(*s); }, PageScaffold::Rebuilt}},
            initialTab);
}
