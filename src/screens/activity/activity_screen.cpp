/*
 * Shows a page of three tabs fed from two sources: tool-call records fetched by the page itself,
 * and work items kept in the shared AppState. Each tab's builder stores its widget in a member and
 * fills it at once from the data held so far, and the redraw functions return early while that
 * member is null, so a tab may be built before or after the data arrives. A reload runs in a fixed
 * order: audit records, then a fresh grants list, then the work items, and only then the loaded
 * signal. The Planned tab is redrawn on AppState's change signal rather than by the load itself.
 */
#include "screens/activity/activity_screen.h"

#include "screens/activity/activity_text.h"
#include "screens/activity/grants_list.h"
#include "screens/frame/navigation.h"
#include "screens/frame/pages.h"

#include "api/async.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"

#include <QScrollArea>

ActivityScreen::ActivityScreen(AppState& state, int initialTab, QWidget* parent)
    : PageScaffold(QStringLiteral("Activity"), parent), m_state(state)
{
    setObjectName(QStringLiteral("activityPage"));
    addAction(Icon::Refresh, QStringLiteral("Refresh"), [this] { reload(); });
    setTabs({{QStringLiteral("What it did"), [this] { return buildAudit(); }},
             {QStringLiteral("Permissions"), [this] { return buildPermissions(); }},
             {QStringLiteral("Planned"), [this] { return buildPlanned(); }}},
            initialTab);
    // The Planned tab holds no input, so it is simply drawn again from the state's work items.
    connect(&m_state, &AppState::workChanged, this, [this] { redrawPlanned(); });
    reload();
}

ListStateView* ActivityScreen::auditList() const
{
    return m_audit;
}

GrantsList* ActivityScreen::grantsList() const
{
    return m_grants;
}

ListStateView* ActivityScreen::plannedList() const
{
    return m_planned;
}

void ActivityScreen::reload()
{
    detach(load(), "activity load");
}

// Runs as a coroutine, so the page can be destroyed at each co_await; members are touched
// afterwards only once the guarded reply or the alive check has shown that it still exists.
QCoro::Task<> ActivityScreen::load()
{
    const Alive alive(this);
    auto call = m_state.api().get(QStringLiteral("/api/activity"),
                                  LumaqApi::Query{{QStringLiteral("limit"), QStringLiteral("200")}});
    std::vector<boost::json::object> records;
    try {
        auto guarded = m_load.run(this, std::move(call));
        const auto reply = co_await std::move(guarded);
        if (!reply)
            co_return;  // the page closed, or a newer load took over
        // A reply that is not an array leaves the records empty, and elements that are not objects
        // are skipped: [{…}, 3, {…}] gives two rows.
        if (*reply && (*reply)->is_array())
            for (const auto& item : (*reply)->get_array())
                if (item.is_object())
                    records.push_back(item.get_object());
    } catch (...) {
        if (!alive)
            co_return;
        // A failed audit reads as an empty one, with no message; the permissions reload all the same.
    }
    // Assigned after a failure too, so rows from an earlier load are replaced by the empty list;
    // until this point a reload leaves the old rows on screen.
    m_records = std::move(records);
    redrawAudit();
    ++m_reloads;
    remakeGrants();
    AppState& state = m_state;
    auto work = state.loadWork();
    co_await std::move(work);
    if (alive)
        emit loaded();
}

QWidget* ActivityScreen::buildAudit()
{
    m_audit = new ListStateView(QStringLiteral("No tool calls yet."));
    m_audit->setObjectName(QStringLiteral("auditList"));
    redrawAudit();
    return m_audit;
}

// An unset m_records means no load has got through yet and shows the loading state; a set but
// empty one passes zero rows to the list.
void ActivityScreen::redrawAudit()
{
    if (!m_audit)
        return;
    if (!m_records) {
        m_audit->showLoading();
        return;
    }
    std::vector<QWidget*> rows;
    for (const auto& record : *m_records) {
        const QString decision = JsonRead::optAsText(record, "decision").value_or(QStringLiteral("auto"));
        const ActivityText::DecisionLook look = ActivityText::decisionLook(decision);
        auto* row = new ClickableRow(JsonRead::optAsText(record, "tool").value_or(QString()));
        row->setClickable(false);
        row->setGlyph(look.icon, look.role);
        row->setSubtitle(JsonRead::optAsText(record, "result_summary").value_or(QString()).trimmed(), 2);
        row->addTrailingText(ActivityText::auditTail(record),
                             look.warn ? &LumaqTokens::warning : &LumaqTokens::subtleText);
        rows.push_back(row);
    }
    m_audit->setRows(std::move(rows));
}

QWidget* ActivityScreen::buildPermissions()
{
    m_permissions = new QScrollArea;
    m_permissions->setObjectName(QStringLiteral("permissionsArea"));
    m_permissions->setWidgetResizable(true);
    m_permissions->setFrameShape(QFrame::NoFrame);
    remakeGrants();
    return m_permissions;
}

void ActivityScreen::remakeGrants()
{
    if (!m_permissions)
        return;
    // A new list each time: it loads the grants afresh, and whatever the old one was waiting for
    // is dropped with it.
    m_grants = new GrantsList(m_state);
    // takeWidget gives up ownership of the old list, so it must be deleted here; on the first call
    // it returns null, which delete ignores. m_grants already points at the new list by then.
    delete m_permissions->takeWidget();
    m_permissions->setWidget(m_grants);
}

QWidget* ActivityScreen::buildPlanned()
{
    m_planned = new ListStateView(QStringLiteral(
        "Nothing planned. Ask for a daily briefing, a reminder, a price watch or a goal and it shows up here with its "
        "next run."));
    m_planned->setObjectName(QStringLiteral("plannedList"));
    redrawPlanned();
    return m_planned;
}

void ActivityScreen::redrawPlanned()
{
    if (!m_planned)
        return;
    // Read once, so that every row's relative time is measured from the same instant.
    const QDateTime now = Clock::now();
    std::vector<QWidget*> rows;
    for (const auto& entry : ActivityText::plannedEntries(m_state.work)) {
        auto* row = new ClickableRow(entry.title, entry.subtitle);
        row->setGlyph(entry.icon, &LumaqTokens::success);
        row->addTrailingText(entry.next ? ActivityText::relativeNext(*entry.next, now)
                                        : QStringLiteral("next run not set"));
        const int tab = entry.workTab;
        // The action runs long after this function returns: the captured reference is bound to the
        // AppState itself, while tab is copied because the loop's entry is gone by then.
        AppState& state = m_state;
        row->setAction([this, &state, tab] { pushPage(this, Pages::work(state, tab)); });
        rows.push_back(row);
    }
    m_planned->setRows(std::move(rows));
}
