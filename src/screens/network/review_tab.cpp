#include "screens/network/network_tabs.h"

QWidget* makeReviewTab(const NetworkContext&)
{
    return makeComingTab(QStringLiteral("Review"));
}
