/*
 * Fetches the standing permissions, draws a row for each and sends the revocations. Data takes one
 * path: load stores the reply in m_grants, redraw builds the rows from it, then loaded is emitted.
 * Both kinds of revoke end in that same load instead of removing rows themselves, so the screen
 * follows the back end's answer. The coroutines can resume after the widget is gone, so they check
 * for that before touching members.
 */
#include "screens/activity/grants_list.h"

#include "screens/activity/activity_text.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"
#include "widgets/theme/lumaq_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

GrantsList::GrantsList(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("grantsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_headerRow = new QWidget;
    auto* header = new QHBoxLayout(m_headerRow);
    // The rows' own inner margins, so that "Revoke all" ends where each row's "Revoke" ends.
    header->setContentsMargins(12, 8, 12, 4);
    m_header = new ToneLabel(QString(), &LumaqTokens::mutedText, 12);
    m_header->setTextFormat(Qt::PlainText);
    m_header->setWordWrap(true);
    header->addWidget(m_header, 1);
    m_revokeAll = new QPushButton(QStringLiteral("Revoke all"));
    m_revokeAll->setAccessibleName(QStringLiteral("Revoke all standing permissions"));
    setButtonTone(m_revokeAll, ButtonTone::Text);
    connect(m_revokeAll, &QPushButton::clicked, this, [this] { detach(revokeAll(), "revoke all grants"); });
    header->addWidget(m_revokeAll);
    // Hidden until redraw finds at least one grant, so "Revoke all" is not offered while loading
    // or over an empty list.
    m_headerRow->hide();
    column->addWidget(m_headerRow);

    m_list = new ListStateView(
        QStringLiteral("No standing permissions. When you approve an action you can allow it for this chat, 24 hours "
                       "or always; it shows up here and can be revoked any time."),
        ListStateView::Scrolling::Embedded);
    column->addWidget(m_list);
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch(1);
    m_list->showLoading();
    detach(load(), "grants load");
}

QCoro::Task<> GrantsList::load()
{
    const Alive alive(this);
    auto call = m_state.api().get(QStringLiteral("/api/grants"));
    // Declared outside the try block so that a failed request leaves it empty and the code below
    // still runs, ending the loading state.
    std::vector<boost::json::object> grants;
    try {
        auto guarded = m_load.run(this, std::move(call));
        const auto reply = co_await std::move(guarded);
        if (!reply)
            co_return;  // the list is gone, or a newer load took over
        // Two levels are checked: the outer one said whether this load still counts, the inner one
        // whether the answer has a body. Entries that are not objects are skipped.
        if (*reply && (*reply)->is_array())
            for (const auto& item : (*reply)->get_array())
                if (item.is_object())
                    grants.push_back(item.get_object());
    } catch (...) {
        if (!alive)
            co_return;
        // A failed load reads as no grants, with no message.
    }
    // Must come before redraw, which dereferences m_grants without checking it.
    m_grants = std::move(grants);
    redraw();
    emit loaded();
}

// The id is taken by value because the coroutine outlives the click that started it, and the row
// that held the button may be replaced meanwhile.
QCoro::Task<> GrantsList::revoke(QString id)
{
    const Alive alive(this);
    try {
        auto call = m_state.api().del(QStringLiteral("/api/grants/") + pathSegment(id));
        co_await std::move(call);
    } catch (...) {
        // Not reported: the load below shows what the back end still holds.
    }
    // load is a member call, so it must not be reached once the widget has been destroyed during
    // the request.
    if (!alive)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

// Sends one request for the whole set instead of one per row, then goes on exactly as revoke does.
QCoro::Task<> GrantsList::revokeAll()
{
    const Alive alive(this);
    try {
        auto call = m_state.api().post(QStringLiteral("/api/grants/revoke-all"));
        co_await std::move(call);
    } catch (...) {
        // Not reported: the load below shows what the back end still holds.
    }
    if (!alive)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

void GrantsList::redraw()
{
    // Needs m_grants to hold a value, even an empty list; load sets it just before calling.
    const auto& grants = *m_grants;
    m_headerRow->setVisible(!grants.empty());
    m_header->setText(ActivityText::grantsHeader(int(grants.size())));
    std::vector<QWidget*> rows;
    for (const auto& grant : grants) {
        const QString title = ActivityText::grantTitle(grant);
        auto* row = new ClickableRow(title);
        row->setClickable(false);
        row->setGlyph(Icon::Key, &LumaqTokens::accent);
        row->setSubtitle(ActivityText::grantSubtitle(grant));
        auto* revokeButton = new QPushButton(QStringLiteral("Revoke"));
        revokeButton->setFlat(true);
        setButtonTone(revokeButton, ButtonTone::Danger);
        revokeButton->setAccessibleName(QStringLiteral("Revoke ") + title);
        // Copied into the click handler, as `grant` refers into m_grants, which the next load
        // replaces.
        const QString id = JsonRead::optAsText(grant, "id").value_or(QString());
        connect(revokeButton, &QPushButton::clicked, this, [this, id] { detach(revoke(id), "revoke grant"); });
        row->addTrailing(revokeButton);
        rows.push_back(row);
    }
    m_list->setRows(std::move(rows));
}
