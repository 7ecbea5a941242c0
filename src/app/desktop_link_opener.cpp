#include "app/desktop_link_opener.h"

#include <QDesktopServices>

bool DesktopLinkOpener::open(const QUrl& url)
{
    if (!acceptable(url))
        return false;
    return QDesktopServices::openUrl(url);
}
