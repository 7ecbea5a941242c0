#pragma once
// What the top bar, the rail and the frame's key bindings ask of the frame that holds them:
// navigation, the drawer, the chat search, pages pushed over the chat, the share dialog and the
// account menu. The frame fills these in and hands each view its own copy; an empty one does
// nothing (goTo falls back on the state's navigation stream, which the frame also follows).

#include "models/records.h"

#include <QMargins>
#include <QString>
#include <functional>
#include <optional>

struct FrameHooks {
    std::function<void(const QString& to, const std::optional<QString>& id)> goTo;
    std::function<void()> openDrawer;   // narrow windows: the drawer with the left panel
    std::function<void()> expandPanel;  // the rail's "Open sidebar"
    std::function<void()> showChatSearch;
    std::function<void()> showShortcuts;                         // the list of keyboard shortcuts
    std::function<void()> openIdeas;                             // pushes the ideas page
    std::function<void()> openComputer;                          // pushes the computer page on its first tab
    std::function<void(const QString& category)> openDashboard;  // pushes that dashboard
    std::function<void(const Thread& thread)> shareChat;
    // The account menu, placed by its distances from the window's edges.
    std::function<void(const QMargins& fromEdges)> showAccountMenu;
};
