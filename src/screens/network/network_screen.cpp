#include "screens/network/network_screen.h"

#include "api/async.h"
#include "api/json_read.h"
#include "screens/network/network_tabs.h"
#include "state/app_state.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/text_helpers.h"

NetworkScreen::NetworkScreen(AppState& state, int initialTab, QWidget* parent)
    : PageScaffold(QStringLiteral("Network"), parent), m_state(state), m_today(std::make_shared<TodayHandle>())
{
    setObjectName(QStringLiteral("networkPage"));
    m_context.state = &state;
    m_context.page = this;
    const QPointer<NetworkScreen> self(this);
    m_context.reloadOverview = [self] {
        if (self)
            detach(self->load(), "network overview");
    };
    const NetworkContext context = m_context;
    const auto today = m_today;
    setTabs({{QStringLiteral("Today"), [context, today] { return makeTodayTab(context, today); }},
             {QStringLiteral("People"), [context] { return makePeopleTab(context); }},
             {QStringLiteral("Campaigns"), [context] { return makeCampaignsTab(context); }},
             {QStringLiteral("Review"), [context] { return makeReviewTab(context); }},
             {QStringLiteral("Trips"), [context] { return makeTripsTab(context); }}},
            initialTab);
    detach(load(), "network overview");
}

NetworkScreen::~NetworkScreen() = default;

QCoro::Task<> NetworkScreen::load()
{
    const Alive alive(this);
    boost::json::object overview;
    try {
        auto call = m_state.api().get(QStringLiteral("/api/network/overview"));
        const auto reply = co_await std::move(call);
        if (!reply || !reply->is_object())
            throw std::runtime_error("The reply was not an object");
        overview = reply->get_object();
    } catch (...) {
        overview = {{"error", JsonRead::toJsonString(failureText(std::current_exception()))}};
    }
    if (!alive)
        co_return;
    m_overview = std::move(overview);
    emit overviewLoaded();
}
