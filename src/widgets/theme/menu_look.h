#pragma once
// Looks of a popup menu that the application style draws, asked for per menu and per entry.
//
// Usage:
//   MenuLook::setRoomy(menu);               // icons at their own size, 44-high rows for 20 icons
//   MenuLook::setEntryHeight(menu, 48);     // every entry 48 high
//   MenuLook::setLeadsOn(helpAction);       // a chevron at the end: it opens more once chosen
//   MenuLook::setDanger(deleteAction);      // the label in the danger colour (give the icon it too)

#include <QAction>
#include <QMenu>

namespace MenuLook {

inline constexpr const char* kRoomyProperty = "lumaqRoomyMenu";
inline constexpr const char* kLeadsOnProperty = "lumaqLeadsOn";
inline constexpr const char* kEntryHeightProperty = "lumaqMenuEntryHeight";
inline constexpr const char* kDangerProperty = "lumaqDanger";

// Each icon is drawn at its own size (up to 36) with 12 before the label, each row 12 above and
// below the taller of its icon and label (a 20 icon gives 44, a 36 picture 60), dividers 16 high.
inline void setRoomy(QMenu* menu)
{
    menu->setProperty(kRoomyProperty, true);
}

// Each entry stands `height` high in place of the style's 32: a menu whose entries are rows to
// pick from (the channels of a topic, the accounts of an app).
inline void setEntryHeight(QMenu* menu, int height)
{
    menu->setProperty(kEntryHeightProperty, height);
}

// A chevron of 18 in the subtle text colour at the end of an entry that leads on to another menu
// or place once the menu has closed (a plain entry, not a submenu).
inline void setLeadsOn(QAction* action)
{
    action->setProperty(kLeadsOnProperty, true);
}

// The label in the danger colour while the entry is enabled: an entry that destroys something.
// The caller gives its icon the danger colour as well.
inline void setDanger(QAction* action)
{
    action->setProperty(kDangerProperty, true);
}

}  // namespace MenuLook
