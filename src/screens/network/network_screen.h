#pragma once
// The professional network page: the overview of the user's network (GET /api/network/overview)
// under a title bar with the LinkedIn actions. While the back end knows no contacts it shows an
// invitation to import the LinkedIn export; otherwise a row of summary figures above five tabs
// (Today, People, Campaigns, Review, Trips). The tab row shows in every state; the tabs' views
// live as long as the page shows them and are made anew after the invitation was shown.
//
// Nothing refreshes by itself: the overview loads when the page opens, after each LinkedIn action
// and when a tab asks (NetworkContext::reloadOverview).

#include "screens/network/network_tabs.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/page_scaffold.h"

#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class IconButton;
class LinkedInActions;
class MenuIconButton;
class NetworkOnboarding;
class NetworkSummary;
class Spinner;

class NetworkScreen : public PageScaffold {
    Q_OBJECT
public:
    enum TabIndex { Today, People, Campaigns, Review, Trips };

    NetworkScreen(AppState& state, int initialTab, QWidget* parent = nullptr);
    ~NetworkScreen() override;

    AppState& state() const { return m_state; }
    // Loads the overview; a failure leaves an object whose only key "error" holds its text.
    // Never throws; a reply that comes after the page closed (or after a newer load) is dropped.
    QCoro::Task<> load();
    // A message in the window's message bar for 4 s; nothing when the page has no window.
    void say(const QString& text);
    // The overview shown now: none before the first reply.
    const std::optional<boost::json::object>& overview() const { return m_overview; }

    // Sync and import hold the page busy while they run: the ring shows and the sync button and
    // the invitation's buttons are disabled (the "More" menu stays usable).
    void holdBusy(bool hold);
    bool actionsBusy() const { return m_busyCount > 0; }

    LinkedInActions& actions() const { return *m_actions; }
    std::shared_ptr<TodayHandle> todayHandle() const { return m_today; }
    // What the tabs and sheets get: the state, this page and its overview reload.
    const NetworkContext& context() const { return m_context; }

    // Parts, for tests.
    IconButton* syncButton() const { return m_sync; }
    MenuIconButton* moreButton() const { return m_more; }
    Spinner* busyRing() const { return m_ring; }
    NetworkOnboarding* onboarding() const;
    NetworkSummary* summary() const;

signals:
    // A reply of the overview was applied (or a failure turned into the error object).
    void overviewLoaded();

private:
    QCoro::Task<> loadNow();
    void applyOverview();
    void refreshBar();
    void choose(const QString& entry);

    AppState& m_state;
    NetworkContext m_context;
    std::optional<boost::json::object> m_overview;
    int m_busyCount = 0;
    bool m_onboardingShown = false;
    std::shared_ptr<TodayHandle> m_today = std::make_shared<TodayHandle>();
    LatestLoad m_load;
    LinkedInActions* m_actions;
    Spinner* m_ring;
    IconButton* m_sync;
    MenuIconButton* m_more;
};
