#pragma once
// The terminal of the workspace computer: a line about the computer, the receipts of past runs
// (the user's and the agent's, oldest at the top, built only as they scroll into view) and a
// prompt that runs one command at a time on the back end. A failed run keeps the command in the
// field and says why in the message bar; a failed load shows the empty text.

#include <QWidget>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class Band;
class LazyRows;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class Spinner;
class ToneLabel;

class TerminalTab : public QWidget {
    Q_OBJECT
public:
    explicit TerminalTab(AppState& state, QWidget* parent = nullptr);

    QCoro::Task<> load();
    // Runs the field's command (trimmed); nothing when it is blank or a run is in flight.
    QCoro::Task<> run();

    // None until the first load has answered.
    const std::optional<std::vector<boost::json::object>>& receipts() const { return m_receipts; }
    bool busy() const { return m_busy; }
    QLineEdit* field() const { return m_field; }
    QPushButton* runButton() const { return m_run; }
    LazyRows* list() const { return m_list; }
    // The summary strip; hidden while there is no computer record.
    Band* strip() const { return m_strip; }
    ToneLabel* summary() const { return m_summary; }
    ToneLabel* emptyText() const { return m_empty; }

signals:
    void loaded();
    // A run has ended, with or without a receipt.
    void ran();

private:
    void showList();
    void setBusy(bool busy);
    QWidget* makeReceipt(int index, QWidget* parent) const;

    AppState& m_state;
    std::optional<std::vector<boost::json::object>> m_receipts;
    bool m_busy = false;
    Band* m_strip;
    ToneLabel* m_summary;
    QStackedLayout* m_states;
    Spinner* m_spinner;
    ToneLabel* m_empty;
    LazyRows* m_list;
    QLineEdit* m_field;
    QPushButton* m_run;
};
