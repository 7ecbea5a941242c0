#include "screens/network/network_tabs.h"

QWidget* makeCampaignsTab(const NetworkContext&)
{
    return makeComingTab(QStringLiteral("Campaigns"));
}
