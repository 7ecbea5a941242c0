/*
 * Builds the account menu and the help menu that opens from it. Entries carry a string value as
 * their action data, and that string alone decides what a choice does. Both menus take the same
 * path: newMenu() makes the menu, addEntry() fills it, actAfterClose() connects the handler and
 * place() shows it without blocking. The handler runs from the event loop after the choice, with
 * the context widget as parent for what opens next. The AppState is held by bare pointer, so it
 * must outlive the menu and a queued choice.
 */
#include "settings/account_menu.h"

#include "api/async.h"
#include "screens/frame/navigation.h"
#include "settings/help_pages.h"
#include "settings/keyboard_section.h"
#include "settings/profile_dialog.h"
#include "state/app_state.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/common/icons.h"
#include "widgets/common/text_helpers.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/theme/menu_look.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

namespace {

// Both menus: labels in 15, each entry's icon at its own size (20; the header's picture 36), rows
// of 44 (the header 60) and dividers of 16.
QMenu* newMenu(QWidget* context)
{
    auto* menu = new QMenu(context);
    // The menu deletes itself once closed, so a caller that keeps the returned pointer must expect
    // it to go stale.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QFont f = menu->font();
    f.setPixelSize(15);
    menu->setFont(f);
    MenuLook::setRoomy(menu);
    return menu;
}

QAction* addEntry(QMenu* menu, Icon icon, const QString& label, const QString& value)
{
    // QMenu takes a single & in a label for a shortcut mark, so labels pass through
    // literalAmpersands() first.
    QAction* action = menu->addAction(Icons::icon(icon, tokens().text, 20), literalAmpersands(label));
    action->setData(value);
    return action;
}

// The header's picture: the avatar as the menu shows it, drawn once (the menu does not rebuild).
// Only the round picture is drawn: grabbing the widget would paint the window's background into
// the corners, a square on the lit row.
QIcon avatarIcon(const std::optional<QString>& avatar, const QString& initial)
{
    UserAvatar view(18);
    view.set(avatar, initial);
    view.resize(view.sizeHint());
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is sized in device pixels and then told its ratio, so painting stays in logical
    // units: a 36 by 36 view at ratio 2 gives 72 by 72 pixels and a sharp picture.
    QPixmap picture(view.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels; what the avatar does not paint has to be cleared first.
    picture.fill(Qt::transparent);
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(picture);
}

// The margins are distances from the window's edges: the menu's left side sits at left(), its
// lower side bottom() above the window's lower edge. The right margin is not read.
void place(QMenu* menu, QWidget* window, const QMargins& fromEdges)
{
    // The menu has not been shown yet, so its size hint stands in for its height.
    const int height = menu->sizeHint().height();
    // In a window 800 high with a bottom margin of 60, a menu 300 high starts at 440. In one 300
    // high the sum is -60, so the top margin, or 0 if that is negative, takes over.
    const QPoint at(std::max(0, fromEdges.left()),
                    std::max(std::max(0, fromEdges.top()), window->height() - fromEdges.bottom() - height));
    menu->popup(window->mapToGlobal(at));
}

// Runs `act` with the chosen entry's value once the menu has closed, while `context` exists.
template <typename Act>
void actAfterClose(QMenu* menu, QWidget* context, Act act)
{
    QPointer<QWidget> alive(context);
    QObject::connect(menu, &QMenu::triggered, menu, [alive, act](QAction* action) {
        // Copied now, because the action belongs to the menu and may be gone when the queued call
        // runs.
        const QString value = action->data().toString();
        // An action without data does nothing.
        if (value.isEmpty())
            return;
        // Queued on qApp and not on the menu, whose deletion on close would drop the pending call.
        QMetaObject::invokeMethod(
            qApp,
            [alive, act, value] {
                // The context may have been destroyed between the choice and this call; the choice
                // is then dropped.
                if (alive)
                    act(alive.data(), value);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

namespace AccountMenu {
QMargins helpMenuEdges(const QMargins& fromEdges)
{
    // Moves both sides 300 to the right and keeps the width between them: left 12 and right 700
    // become 312 and 400. The account menu is 280 to 320 wide, so the help menu starts near its
    // right side.
    return QMargins(fromEdges.left() + 300, fromEdges.top(), fromEdges.right() - 300, fromEdges.bottom());
}
}  // namespace AccountMenu

QMenu* showAccountMenu(QWidget* context, AppState& state, const QMargins& fromEdges)
{
    // The margins count from the top-level window, not from the context widget, which may be any
    // widget inside it.
    QWidget* window = context->window();
    QMenu* menu = newMenu(context);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAccessibleName(QStringLiteral("Account menu"));
    menu->setMinimumWidth(280);
    menu->setMaximumWidth(320);

    const QString name = PanelLogic::shownName(state.me, state.email, state.userId);
    // Stays empty when there is no profile, or when its avatar is missing or not a string; the
    // picture then has just the initial to go by.
    std::optional<QString> avatar;
    if (state.me)
        if (const auto it = state.me->find("avatar"); it != state.me->end() && it->value().is_string())
            avatar = QString::fromUtf8(it->value().get_string().data(), int(it->value().get_string().size()));
    QAction* header = menu->addAction(avatarIcon(avatar, PanelLogic::initialOf(name)), literalAmpersands(name));
    // The same value as the Profile entry below, so both open the profile editor.
    header->setData(QStringLiteral("profile"));
    header->setObjectName(QStringLiteral("accountHeader"));
    QFont bold = menu->font();
    bold.setPixelSize(15);
    bold.setWeight(QFont::DemiBold);
    header->setFont(bold);
    MenuLook::setLeadsOn(header);
    menu->addSeparator();
    addEntry(menu, Icon::Tune, QStringLiteral("Personalization"), QStringLiteral("personalization"));
    addEntry(menu, Icon::Person, QStringLiteral("Profile"), QStringLiteral("profile"));
    addEntry(menu, Icon::Gear, QStringLiteral("Settings"), QStringLiteral("settings"));
    menu->addSeparator();
    MenuLook::setLeadsOn(addEntry(menu, Icon::Help, QStringLiteral("Help"), QStringLiteral("help")));
    addEntry(menu, Icon::Logout, QStringLiteral("Log out"), QStringLiteral("logout"));

    AppState* st = &state;
    // The margins are captured by value, since this runs after showAccountMenu() has returned.
    // Each value set above needs its branch here: an unknown one is silently ignored.
    actAfterClose(menu, context, [st, fromEdges](QWidget* from, const QString& value) {
        if (value == u"profile")
            detach(showEditProfile(from, *st), "editing the profile");
        else if (value == u"personalization")
            detach(showSettings(from, *st, QStringLiteral("personalization")), "opening the settings");
        else if (value == u"settings")
            detach(showSettings(from, *st), "opening the settings");
        else if (value == u"help")
            showHelpMenu(from, *st, AccountMenu::helpMenuEdges(fromEdges));
        else if (value == u"logout")
            detach(st->logout(true), "signing out");
    });
    place(menu, window, fromEdges);
    return menu;
}

QMenu* showHelpMenu(QWidget* context, AppState& state, const QMargins& fromEdges)
{
    QWidget* window = context->window();
    QMenu* menu = newMenu(context);
    menu->setObjectName(QStringLiteral("helpMenu"));
    menu->setAccessibleName(QStringLiteral("Help menu"));
    menu->setMinimumWidth(260);
    addEntry(menu, Icon::Help, QStringLiteral("Help center"), QStringLiteral("help-center"));
    addEntry(menu, Icon::EditNote, QStringLiteral("Release notes"), QStringLiteral("release-notes"));
    addEntry(menu, Icon::Download, QStringLiteral("Download apps"), QStringLiteral("download"));
    addEntry(menu, Icon::Keyboard, QStringLiteral("Keyboard shortcuts"), QStringLiteral("shortcuts"));
    menu->addSeparator();
    addEntry(menu, Icon::Doc, QStringLiteral("Terms of Service"), QStringLiteral("terms"));
    addEntry(menu, Icon::Info, QStringLiteral("Privacy Policy"), QStringLiteral("privacy"));
    addEntry(menu, Icon::BugReport, QStringLiteral("Report a bug"), QStringLiteral("bug"));

    AppState* st = &state;
    actAfterClose(menu, context, [st](QWidget* from, const QString& value) {
        // Other values go to openHelpPage() unchanged, so renaming an entry's value changes the
        // page asked for, and an entry with an action of its own needs a branch before the last.
        if (value == u"shortcuts")
            detach(showShortcutsDialog(from, *st), "showing the shortcuts");
        else if (value == u"bug")
            detach(showReportBug(from, *st), "reporting a bug");
        else
            openHelpPage(from, *st, value);  // a help page the back end serves under this slug
    });
    place(menu, window, fromEdges);
    return menu;
}
