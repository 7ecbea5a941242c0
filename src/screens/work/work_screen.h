#pragma once
// The work page: the user's tasks, goals, watches, reminders and notifications, one tab each.
// The four item lists are the page's own (WorkModel), loaded when the page opens and after each
// change made on it; the notifications are the application state's. While a load runs every
// tab shows the spinner.

#include "widgets/common/page_scaffold.h"

#include <QPointer>
#include <array>

class AppState;
class ListStateView;
class NotificationsTab;
class WorkModel;

class WorkScreen : public PageScaffold {
    Q_OBJECT
public:
    enum TabIndex { Tasks, Goals, Watches, Reminders, Notifications };

    // `initialTab`: 0 Tasks, 1 Goals, 2 Watches, 3 Reminders, 4 Notifications (clamped).
    WorkScreen(AppState& state, int initialTab, QWidget* parent = nullptr);

    WorkModel& model() { return *m_model; }
    // The views of the tabs built so far (null until a tab was first shown).
    ListStateView* itemList(int tab) const;
    NotificationsTab* notificationsTab() const;

    void reload();

private:
    QWidget* buildItemTab(int tab);
    void refreshItems();
    void refreshItemTab(int tab);
    void refreshLabels();

    AppState& m_state;
    WorkModel* m_model;
    std::array<QPointer<ListStateView>, 4> m_lists;
    QPointer<NotificationsTab> m_notifications;
};
