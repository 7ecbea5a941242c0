#pragma once
// Opens web addresses in the user's browser.
//
// Addresses come from the server and from the agent (sign-in pages, links in answers), so only
// http and https with a host are ever handed to the platform: file:, smb:, custom scheme handlers
// and the like would open local files or start other programs. An address with a user name or
// password is refused too: its real host is not what a reader takes it for.
//
// Mail addresses (mailto:) go their own way, to the desktop's mail program, and only what a mail
// link means is passed on: the addresses, a subject and a body. Other fields some mail programs
// honour (an "attach" of a local file, for one) are dropped.

#include <QUrl>

#include <optional>

class LinkOpener {
public:
    virtual ~LinkOpener() = default;

    // Asks the platform to open the address without waiting; false when it is refused (see
    // acceptable()) or the platform could not start.
    virtual bool open(const QUrl& url) = 0;

    static bool acceptable(const QUrl& url);

    // Hands a mail address to the desktop's mail program without waiting; false when it is no
    // mail address (see mailAddress()) or no mail program could be started. The base refuses.
    virtual bool openMail(const QUrl& url);
    // The mail link as it is handed over: "mailto:" with at least one address, no control
    // characters, and of its fields only to, cc, bcc, subject and body; none for anything else.
    static std::optional<QUrl> mailAddress(const QUrl& url);

    // Opens a file the client itself wrote into its private folder (ClientFiles) with the
    // program the desktop picks for it; any other path is refused. The base refuses everything.
    virtual bool openLocalFile(const QString& path);
};
