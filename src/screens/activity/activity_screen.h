#pragma once
// The activity page: what the agent did (the audit of its tool calls, loaded by the page), the
// standing permissions that let it act without asking, and what it has planned (the application
// state's work items with their next run). Every load of the audit also reloads the application
// state's work items and makes the permissions list anew, so one refresh brings all three tabs up
// to date.

#include "widgets/common/page_scaffold.h"
#include "widgets/common/latest_load.h"

#include <QPointer>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class GrantsList;
class ListStateView;
class QScrollArea;

class ActivityScreen : public PageScaffold {
    Q_OBJECT
public:
    enum TabIndex { WhatItDid, Permissions, Planned };

    // `initialTab`: 0 "What it did", 1 "Permissions", 2 "Planned" (clamped).
    ActivityScreen(AppState& state, int initialTab, QWidget* parent = nullptr);

    // Loads the audit, makes the permissions list anew, then reloads the work items.
    QCoro::Task<> load();
    void reload();

    // None until the first load has ended.
    const std::optional<std::vector<boost::json::object>>& records() const { return m_records; }
    int reloadCount() const { return m_reloads; }
    // The views of the tabs built so far (null until a tab was first shown).
    ListStateView* auditList() const;
    GrantsList* grantsList() const;
    ListStateView* plannedList() const;

signals:
    // A load of the audit has ended (its rows are on screen).
    void loaded();

private:
    QWidget* buildAudit();
    QWidget* buildPermissions();
    QWidget* buildPlanned();
    void redrawAudit();
    void remakeGrants();
    void redrawPlanned();

    AppState& m_state;
    LatestLoad m_load;
    std::optional<std::vector<boost::json::object>> m_records;
    int m_reloads = 0;
    QPointer<ListStateView> m_audit;
    QPointer<QScrollArea> m_permissions;
    QPointer<GrantsList> m_grants;
    QPointer<ListStateView> m_planned;
};
