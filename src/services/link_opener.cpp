#include "services/link_opener.h"

bool LinkOpener::acceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool LinkOpener::openLocalFile(const QString&)
{
    return false;
}
