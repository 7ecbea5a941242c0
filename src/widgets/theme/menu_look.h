#pragma once
// Two looks of a popup menu that the application style draws, asked for per menu and per entry.
//
// Usage:
//   MenuLook::setRoomy(menu);               // icons at their own size, 44-high rows for 20 icons
//   MenuLook::setLeadsOn(helpAction);       // a chevron at the end: it opens more once chosen

#include <QAction>
#include <QMenu>

namespace MenuLook {

inline constexpr const char* kRoomyProperty = "lumaqRoomyMenu";
inline constexpr const char* kLeadsOnProperty = "lumaqLeadsOn";

// Each icon is drawn at its own size (up to 36) with 12 before the label, each row 12 above and
// below the taller of its icon and label (a 20 icon gives 44, a 36 picture 60), dividers 16 high.
inline void setRoomy(QMenu* menu)
{
    menu->setProperty(kRoomyProperty, true);
}

// A chevron of 18 in the subtle text colour at the end of an entry that leads on to another menu
// or place once the menu has closed (a plain entry, not a submenu).
inline void setLeadsOn(QAction* action)
{
    action->setProperty(kLeadsOnProperty, true);
}

}  // namespace MenuLook
