#pragma once
// Opens web addresses in the user's browser through QDesktopServices (xdg-open or the desktop
// portal on Linux). Refuses anything but http and https, whoever calls it; mail
// addresses go to the desktop's mail program, cut to what a mail link means.

#include "services/link_opener.h"

class DesktopLinkOpener : public LinkOpener {
public:
    bool open(const QUrl& url) override;
    bool openLocalFile(const QString& path) override;
    bool openMail(const QUrl& url) override;
};
