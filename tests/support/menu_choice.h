#pragma once
// Picks an entry of a button's drop-down menu (a menu chip, a settings choice button) as a person
// does: the button is pressed, the entry shown as `label` is triggered. False when the button,
// its menu or the entry is missing; the menu is closed either way.

#include <QAction>
#include <QMenu>
#include <QString>

template <typename MenuButton>
bool chooseFromMenu(MenuButton* button, const QString& label)
{
    if (!button)
        return false;
    button->click();
    QMenu* menu = button->openMenu();
    if (!menu)
        return false;
    for (QAction* action : menu->actions())
        // "&&" in an entry's text shows one "&".
        if (action->text() == label ||
            QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == label) {
            action->trigger();
            menu->close();
            return true;
        }
    menu->close();
    return false;
}
