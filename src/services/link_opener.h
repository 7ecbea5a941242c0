#pragma once
// Opens web addresses in the user's browser.
//
// Addresses come from the server and from the agent (sign-in pages, links in answers), so only
// http and https with a host are ever handed to the platform: file:, smb:, custom scheme handlers
// and the like would open local files or start other programs. An address with a user name or
// password is refused too: its real host is not what a reader takes it for.

#include <QUrl>

class LinkOpener {
public:
    virtual ~LinkOpener() = default;

    // Asks the platform to open the address without waiting; false when it is refused (see
    // acceptable()) or the platform could not start.
    virtual bool open(const QUrl& url) = 0;

    static bool acceptable(const QUrl& url);

    // Opens a file the client itself wrote into its private folder (ClientFiles) with the
    // program the desktop picks for it; any other path is refused. The base refuses everything.
    virtual bool openLocalFile(const QString& path);
};
