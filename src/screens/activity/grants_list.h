#pragma once
// The standing permissions: what the agent may do without asking, with the scope and the use
// count of each, revoked one at a time or all at once. The list loads the grants itself when it
// is made and after every revoke; a failed load reads as no grants, and a failed revoke is not
// reported: the load after it shows what the back end still holds. The rows stay on screen,
// unchanged, until a load replaces them.

#include "widgets/common/latest_load.h"

#include <QWidget>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class ListStateView;
class QPushButton;
class ToneLabel;

class GrantsList : public QWidget {
    Q_OBJECT
public:
    explicit GrantsList(AppState& state, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> revoke(QString id);
    QCoro::Task<> revokeAll();

    // None until the first load has ended.
    const std::optional<std::vector<boost::json::object>>& grants() const { return m_grants; }
    ListStateView* list() const { return m_list; }
    ToneLabel* header() const { return m_header; }
    QPushButton* revokeAllButton() const { return m_revokeAll; }

signals:
    // A load has put its grants on screen.
    void loaded();

private:
    void redraw();

    AppState& m_state;
    LatestLoad m_load;
    std::optional<std::vector<boost::json::object>> m_grants;
    QWidget* m_headerRow;
    ToneLabel* m_header;
    QPushButton* m_revokeAll;
    ListStateView* m_list;
};
