#include "screens/network/network_tabs.h"

QWidget* makeTripsTab(const NetworkContext&)
{
    return makeComingTab(QStringLiteral("Trips"));
}
