#pragma once
// One contact in full, in a sheet over the network page.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>

class AppState;
class QScrollArea;
class QStackedLayout;
class Switch;
class ToneLabel;

// Opens the sheet of the contact `contactId` over the window of `context`.
void showPerson(AppState& state, QWidget* context, const QString& contactId);

// ---- the sheet's content (tests build and read it) ----------------------------------------------

// "N messages · last today · they wrote last", or "No messages yet".
QString factsLine(const boost::json::object& record);
// The record's title, company and city that are present, joined by " · ".
QString roleLine(const boost::json::object& record);

// What the sheet shows: a spinner, then the record (or the failure's whole text).
class PersonSheet : public QWidget {
    Q_OBJECT
public:
    PersonSheet(AppState& state, QWidget* context, QString contactId, QWidget* parent = nullptr);

    // GET /api/network/contacts/<id>, then the record or the failure.
    QCoro::Task<> load();
    // PATCH {"opted_out"}; closes the sheet once saved, else shows the record's value again.
    QCoro::Task<> setOptedOut(bool on);

    QString failureShown() const;
    Switch* optOutSwitch() const { return m_switch; }
    // The conversation's bubbles as shown, top to bottom.
    QList<QWidget*> bubbles() const;

signals:
    void loaded();
    void closeRequested();
    void saveFailed();

private:
    void showRecord(const boost::json::object& record);
    void handOver(const QString& prompt);

    AppState* m_state;
    QPointer<QWidget> m_context;
    QString m_id;
    boost::json::object m_record;
    QStackedLayout* m_stack;
    ToneLabel* m_failure;
    QScrollArea* m_scroll;
    Switch* m_switch = nullptr;
    QList<QWidget*> m_bubbles;
};
