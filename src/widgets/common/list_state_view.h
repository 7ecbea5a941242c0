#pragma once
// A list in one of four states: loading (a spinner), empty (a centred text in the subtle
// colour), failed (the error, in the danger colour, with "Retry") or its rows, separated by thin
// dividers. With a source it loads itself: reload() shows the spinner, fetches, and turns the
// reply into rows; a reply that comes after a newer reload is dropped, and so is one that comes
// after the view is gone (the rows are made only once the view knows it is still there).
//
// Usage:
//   auto* list = new ListStateView(QStringLiteral("Nothing here yet."));
//   list->setSource([this] { return m_state.api().get(QStringLiteral("/api/tasks")); },
//                   [this](const boost::json::value& reply) {
//                       std::vector<QWidget*> rows;
//                       for (...) rows.push_back(new ClickableRow(...));
//                       return rows;
//                   });                      // a failed fetch shows its error and "Retry"
//   list->reload();
//   // or, with data loaded elsewhere: list->showLoading(); ... list->setRows(rows);

#include <QWidget>

#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "widgets/common/latest_load.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class Spinner;
class ToneLabel;

class ListStateView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Empty, Error, Rows };
    // Scrolls: the rows sit in a scroll area of their own. Embedded: the view grows with its rows
    // (for a list inside a scrolling section).
    enum class Scrolling { Scrolls, Embedded };
    // What LumaqApi::get and friends give: the reply, or none for an empty body.
    using Fetch = std::function<QCoro::Task<std::optional<boost::json::value>>()>;
    // The rows of a reply (null for an empty body); called only while the view exists.
    using MakeRows = std::function<std::vector<QWidget*>(const boost::json::value& reply)>;

    explicit ListStateView(QString emptyText = QStringLiteral("Nothing here yet."),
                           Scrolling scrolling = Scrolling::Scrolls, QWidget* parent = nullptr);

    void setSource(Fetch fetch, MakeRows makeRows);
    // Shows the spinner (as showLoading) and fetches again (nothing without a source).
    void reload();
    // True while a fetch runs whose rows will be shown.
    bool loading() const { return m_load.loading(); }

    // Shows the spinner, except over rows that hold the keyboard: they stay until the new ones come.
    void showLoading();
    // Shows the rows (the view owns them), or the empty text when there are none. A control of the
    // old rows that had the keyboard hands it to its like among the new ones (the same name, in
    // the row at its place first), else to the first control of the row now at its place.
    void setRows(std::vector<QWidget*> rows);
    void showEmpty(const QString& text = {});
    // Shows the error; "Retry" reloads when a source is set.
    void showError(const QString& text);

    void setEmptyText(const QString& text);
    void setDividers(bool dividers) { m_dividers = dividers; }

    State state() const { return m_state; }
    // The empty or error text shown now.
    QString message() const;
    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int index) const { return m_rows.at(size_t(index)); }
    QPushButton* retryButton() const { return m_retry; }

signals:
    void stateChanged(ListStateView::State state);

private:
    QCoro::Task<> fetch();
    void setState(State state);
    void keepKeyboard(int row, const QString& name);
    void clearRows();

    QString m_emptyText;
    Scrolling m_scrolling;
    bool m_dividers = true;
    State m_state = State::Empty;
    Fetch m_fetch;
    MakeRows m_makeRows;
    LatestLoad m_load;
    std::vector<QWidget*> m_rows;
    QStackedLayout* m_stack;
    Spinner* m_spinner;
    ToneLabel* m_empty;
    QWidget* m_errorBox;
    ToneLabel* m_error;
    QPushButton* m_retry;
    QWidget* m_rowsPage;
    QVBoxLayout* m_rowsLayout;
    QScrollArea* m_scroll = nullptr;
};
