#include "services/link_opener.h"

#include "api/web_address.h"

bool LinkOpener::acceptable(const QUrl& url)
{
    return WebAddress::acceptable(url);
}

bool LinkOpener::openLocalFile(const QString&)
{
    return false;
}
