#include "screens/network/network_tabs.h"

QWidget* makePeopleTab(const NetworkContext&)
{
    return makeComingTab(QStringLiteral("People"));
}
