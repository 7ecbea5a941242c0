#pragma once
// The user's professional network: the overview of the contacts the back end knows, and five
// tabs (Today, People, Campaigns, Review, Trips).

#include "screens/network/network_context.h"
#include "widgets/common/page_scaffold.h"

#include <boost/json.hpp>

#include <memory>
#include <optional>

class AppState;
struct TodayHandle;

class NetworkScreen : public PageScaffold {
    Q_OBJECT
public:
    enum TabIndex { Today = 0, People = 1, Campaigns = 2, Review = 3, Trips = 4 };
    NetworkScreen(AppState& state, int initialTab, QWidget* parent = nullptr);
    ~NetworkScreen() override;

    const std::optional<boost::json::object>& overview() const { return m_overview; }
    const NetworkContext& context() const { return m_context; }

signals:
    void overviewLoaded();

private:
    QCoro::Task<> load();

    AppState& m_state;
    NetworkContext m_context;
    std::shared_ptr<TodayHandle> m_today;
    std::optional<boost::json::object> m_overview;
};
