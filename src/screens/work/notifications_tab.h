#pragma once
// The Notifications tab of the work page: the application state's own notification list (not
// a copy), "Mark all read", and a tap that answers a task's question in a dialog or opens the
// conversation a notification belongs to. It redraws only itself when the notifications change,
// so the 20-second poll never touches the other tabs.

#include <QPointer>
#include <QWidget>

#include "models/records.h"
#include "widgets/common/in_window_dialog.h"

#include <qcoro/qcorotask.h>

class AppState;
class ListStateView;
class Page;
class QPushButton;
class WorkModel;

class NotificationsTab : public QWidget {
    Q_OBJECT
public:
    NotificationsTab(AppState& state, WorkModel& model, Page& page, QWidget* parent = nullptr);

    // Draws the list again (the spinner while the page loads).
    void refresh();

    ListStateView* list() const { return m_list; }
    QPushButton* markAllReadButton() const { return m_markAll; }
    // The answer dialog while it is open.
    InWindowDialog* answerDialog() const { return m_dialog; }

    // What a tap on a notification does.
    void open(const AppNotification& notification);

private:
    QWidget* row(const AppNotification& notification);
    void askForAnswer(const AppNotification& notification, const QString& taskId);
    QCoro::Task<> openThread(Thread thread);

    AppState& m_state;
    QPointer<WorkModel> m_model;
    QPointer<Page> m_page;
    QPushButton* m_markAll;
    ListStateView* m_list;
    QPointer<InWindowDialog> m_dialog;
};
