#pragma once
// A signed-in state over the development back end with a left panel in a shown window.

#include "state_fixture.h"

#include "settings/account_menu.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/connect/action_dialog.h"
#include "widgets/panel/category_tile.h"
#include "widgets/panel/left_panel.h"
#include "widgets/panel/recent_chats.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

struct PanelHarness {
    explicit PanelHarness(DevServer& server, std::function<void()> onCollapse = {}) : fixture(server)
    {
        fixture.signIn(server);
        window.resize(340, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new LeftPanel(
            *fixture.state, [this] { ++navigations; }, std::move(onCollapse));
        QObject::connect(panel, &LeftPanel::accountMenuRequested, panel,
                         [this](const QMargins& fromEdges) { showAccountMenu(panel, *fixture.state, fromEdges); });
        layout->addWidget(panel);
        window.show();
    }

    AppState& state() { return *fixture.state; }

    // The dialog shown over the window now, or null.
    ActionDialog* dialog()
    {
        InWindowDialog* d = InWindowDialog::topmost(panel);
        return d ? qobject_cast<ActionDialog*>(d->content()) : nullptr;
    }

    StateFixture fixture;
    QWidget window;
    LeftPanel* panel = nullptr;
    int navigations = 0;
};

// Triggers the menu entry whose text is `label`; false when there is none.
inline bool triggerMenu(QMenu* menu, const QString& label)
{
    if (!menu)
        return false;
    for (QAction* a : menu->actions())
        if (a->text() == label) {
            a->trigger();
            menu->close();
            return true;
        }
    return false;
}

inline QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    if (menu)
        for (QAction* a : menu->actions())
            out << a->text();
    return out;
}
