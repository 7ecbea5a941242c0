#pragma once
// The five tabs of the network page, each made by a function of its own file. The page makes
// them when it shows its tabs and keeps them while it does; each keeps its own state.

#include "screens/network/network_context.h"

#include <functional>
#include <memory>

class QWidget;

// The page's handle on the Today tab: set by the tab while it lives (empty otherwise), so the
// page can ask it to pick again after an import.
struct TodayHandle {
    std::function<void(bool refresh)> load;
};

QWidget* makeTodayTab(const NetworkContext& context, std::shared_ptr<TodayHandle> handle);
QWidget* makePeopleTab(const NetworkContext& context);
QWidget* makeCampaignsTab(const NetworkContext& context);
QWidget* makeReviewTab(const NetworkContext& context);
QWidget* makeTripsTab(const NetworkContext& context);
