/*
 * Connects the work page's tabs to the model's lists and to the application state's notifications.
 * Each tab's view is made by a builder handed to the scaffold, and the pointer to it is kept so
 * that later refreshes can find it. Data comes back by signal: reload() starts a load, and the
 * model's changed() redraws the built views and the labels from what the model then holds.
 */
#include "screens/work/work_screen.h"

#include "screens/work/notifications_tab.h"
#include "screens/work/work_model.h"
#include "screens/work/work_rows.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/common/list_state_view.h"

WorkScreen::WorkScreen(AppState& state, int initialTab, QWidget* parent)
    : PageScaffold(QStringLiteral("Tasks & goals"), parent), m_state(state), m_model(new WorkModel(state, this))
{
    setObjectName(QStringLiteral("workPage"));
    addAction(Icon::Refresh, QStringLiteral("Refresh"), [this] { reload(); });

    std::vector<Tab> tabs;
    // The loop relies on Tasks to Reminders being 0 to 3 in the order of WorkModel::kinds(). The
    // builder runs after the loop has moved on, so it captures the number by value.
    for (int tab = Tasks; tab <= Reminders; ++tab)
        tabs.push_back({QString(), [this, tab] { return buildItemTab(tab); }});
    tabs.push_back({QString(), [this] {
                        m_notifications = new NotificationsTab(m_state, *m_model, *this);
                        return static_cast<QWidget*>(m_notifications);
                    }});
    setTabs(std::move(tabs), initialTab);
    refreshLabels();

    connect(m_model, &WorkModel::changed, this, [this] {
        refreshItems();
        if (m_notifications)
            m_notifications->refresh();
        refreshLabels();
    });
    // The notification poll redraws the notifications and the labels only: a half-typed answer in
    // a task's card stays as it is.
    connect(&m_state, &AppState::notificationsChanged, this, [this] {
        if (m_notifications)
            m_notifications->refresh();
        refreshLabels();
    });
    // Comes after the connections, so no change that the load announces is missed.
    reload();
}

ListStateView* WorkScreen::itemList(int tab) const
{
    // Notifications is 4, one past the end of the four-element array, so the range check has to
    // come before the index.
    return tab >= Tasks && tab <= Reminders ? m_lists[size_t(tab)].data() : nullptr;
}

NotificationsTab* WorkScreen::notificationsTab() const
{
    return m_notifications;
}

void WorkScreen::reload()
{
    detach(m_model->load(), "work page load");
}

QWidget* WorkScreen::buildItemTab(int tab)
{
    auto* list = new ListStateView(QStringLiteral("Nothing here yet."));
    list->setObjectName(WorkModel::kinds()[size_t(tab)] + QStringLiteral("List"));
    // Stored before the refresh, which finds the view through m_lists.
    m_lists[size_t(tab)] = list;
    refreshItemTab(tab);
    return list;
}

void WorkScreen::refreshItems()
{
    for (int tab = Tasks; tab <= Reminders; ++tab)
        refreshItemTab(tab);
}

void WorkScreen::refreshItemTab(int tab)
{
    ListStateView* list = m_lists[size_t(tab)];
    // A tab that is not built yet is skipped; buildItemTab fills it from the model when its turn
    // comes.
    if (!list)
        return;
    if (m_model->loading()) {
        list->showLoading();
        return;
    }
    switch (tab) {
    case Tasks: list->setRows(WorkRows::tasks(*m_model, m_state)); break;
    case Goals: list->setRows(WorkRows::goals(*m_model)); break;
    case Watches: list->setRows(WorkRows::watches(*m_model)); break;
    default: list->setRows(WorkRows::reminders(*m_model)); break;
    }
}

void WorkScreen::refreshLabels()
{
    // Counts the model's records, not the rows: a reminder record that yields no row is still
    // counted.
    const auto counted = [this](const char* label, const char* kind) {
        return QString::fromUtf8(label) + QStringLiteral(" (") +
               QString::number(m_model->count(QString::fromUtf8(kind))) + QLatin1Char(')');
    };
    setTabLabel(Tasks, counted("Tasks", "tasks"));
    setTabLabel(Goals, counted("Goals", "goals"));
    setTabLabel(Watches, counted("Watches", "watches"));
    setTabLabel(Reminders, counted("Reminders", "reminders"));
    // The item tabs show a zero as "(0)", while this label drops the number when nothing is
    // unread.
    const int unread = m_state.unread();
    setTabLabel(Notifications, unread > 0
                                   ? QStringLiteral("Notifications (") + QString::number(unread) + QLatin1Char(')')
                                   : QStringLiteral("Notifications"));
}
