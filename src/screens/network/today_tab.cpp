#include "screens/network/network_tabs.h"

QWidget* makeTodayTab(const NetworkContext&, std::shared_ptr<TodayHandle>)
{
    return makeComingTab(QStringLiteral("Today"));
}
