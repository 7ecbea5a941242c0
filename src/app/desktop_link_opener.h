#pragma once
// Opens web addresses in the user's browser through QDesktopServices (xdg-open or the desktop
// portal on Linux). Refuses anything but http and https, whoever calls it.

#include "services/link_opener.h"

class DesktopLinkOpener : public LinkOpener {
public:
    bool open(const QUrl& url) override;
    bool openLocalFile(const QString& path) override;
};
