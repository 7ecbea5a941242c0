/*
 * Opens a one-entry sign-out menu placed by distances from the window's edges, and posts the
 * choice to the event loop so signing out starts after the menu's handling.
 */
#include "widgets/panel/account_menu.h"

#include "api/async.h"
#include "state/app_state.h"

#include <QMenu>
#include <QPointer>

QMenu* showAccountMenu(QWidget* context, AppState& state, const QMargins& fromEdges)
{
    QWidget* window = context->window();
    auto* menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* logout = menu->addAction(QStringLiteral("Log out"));
    QPointer<AppState> alive(&state);
    QObject::connect(logout, &QAction::triggered, &state, [alive] {
        QMetaObject::invokeMethod(
            alive, [alive] { if (alive) detach(alive->logout(true), "signing out"); }, Qt::QueuedConnection);
    });
    const int height = menu->sizeHint().height();
    // In an 800 px window, a bottom distance of 60 and a 40 px menu give y 700; the top margin is
    // the least y.
    const QPoint at(std::max(0, fromEdges.left()),
                    std::max(std::max(0, fromEdges.top()), window->height() - fromEdges.bottom() - height));
    menu->popup(window->mapToGlobal(at));
    return menu;
}
