/*
 * Filters each target first and hands only what passes to QDesktopServices. A refusal and a failed
 * launch both return false.
 */
#include "app/desktop_link_opener.h"

#include "services/client_files.h"

#include <QDesktopServices>

bool DesktopLinkOpener::open(const QUrl& url)
{
    if (!acceptable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopLinkOpener::openMail(const QUrl& url)
{
    const std::optional<QUrl> address = mailAddress(url);
    return address && QDesktopServices::openUrl(*address);
}

bool DesktopLinkOpener::openLocalFile(const QString& path)
{
    const QString checked = ClientFiles::checked(path);
    if (checked.isEmpty())
        return false;
    // Opens the path that checked() returned, not the caller's.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(checked));
}
