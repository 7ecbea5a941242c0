#pragma once
// The lists of the work page: tasks, goals, watches and active reminders, as the back end sent
// them, loaded one kind after the other through the application state's API client, and the
// page's actions on them. The notifications are not copied: the page shows the application
// state's own list. Only the newest load stores its lists, so replies that cross never leave an
// older answer on screen.

#include <QObject>
#include <QString>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;

class WorkModel : public QObject {
    Q_OBJECT
public:
    // Tab order of the page: tasks, goals, watches, reminders.
    static const std::vector<QString>& kinds();

    explicit WorkModel(AppState& state, QObject* parent = nullptr);

    // The records of a kind (object records only: anything else in a reply is left out).
    const std::vector<boost::json::object>& items(const QString& kind) const;
    int count(const QString& kind) const { return int(items(kind).size()); }
    bool loading() const { return m_loading; }

    // Reloads the four lists, then the application state's notifications. Failures give empty
    // lists and are not reported.
    QCoro::Task<> load();

    // PATCH /api/<kind>/<id> {"status"}; reloads once it succeeded (a failure leaves all as shown).
    QCoro::Task<> setStatus(QString kind, QString id, QString status);
    // POST /api/tasks/<id>/retry; reloads once it succeeded.
    QCoro::Task<> retryTask(QString id);
    // Through the application state (which reports a failure and reloads its own work items);
    // the page reloads afterwards either way.
    QCoro::Task<> ackReminder(QString id);
    QCoro::Task<> snoozeReminder(QString id, int minutes);
    QCoro::Task<> setReminderChase(QString id, QString chase);
    // DELETE /api/reminders/<id> at once; reloads once it succeeded.
    QCoro::Task<> cancelReminder(QString id);

signals:
    // The lists or the loading flag changed.
    void changed();

private:
    QCoro::Task<> sendThenLoad(QString method, QString path, std::optional<boost::json::object> body);

    AppState& m_state;
    std::vector<std::vector<boost::json::object>> m_lists;  // per kind, in kinds() order
    bool m_loading = true;
    quint64 m_generation = 0;
};
