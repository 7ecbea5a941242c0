#pragma once
// The saved tools of the workspace computer: the scripts the agent kept under a name, with their
// use counts and last runs. A tool's script is shown, a tool runs with arguments typed as JSON
// (text that is not JSON is caught in the dialog, which stays open with it) and shows its output,
// and a tool is deleted at once. A failed run says why in the message bar.

#include "widgets/common/form_dialog.h"
#include "widgets/common/latest_load.h"

#include <QWidget>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class ListStateView;

class ToolsTab : public QWidget {
    Q_OBJECT
public:
    explicit ToolsTab(AppState& state, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> show(boost::json::object tool);
    QCoro::Task<> run(boost::json::object tool);
    QCoro::Task<> remove(boost::json::object tool);

    // None until the first load has answered.
    const std::optional<std::vector<boost::json::object>>& tools() const { return m_tools; }
    ListStateView* list() const { return m_list; }
    // The argument dialog open now, or null.
    FormDialog* argumentsDialog() const { return m_dialog; }

signals:
    void loaded();
    // A run has ended without an output to show (cancelled or failed).
    void runEnded();

private:
    void showTools();

    AppState& m_state;
    LatestLoad m_load;
    std::optional<std::vector<boost::json::object>> m_tools;
    ListStateView* m_list;
    QPointer<FormDialog> m_dialog;
};
