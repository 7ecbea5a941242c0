#pragma once
// The desktop's own file chooser, through the XDG desktop portal (org.freedesktop.portal.FileChooser
// on the session bus): the portal shows the dialog of the desktop the user runs, with its icons,
// places and colours. Where the bus has no portal, or it answers with an error, the dialogs
// handed in as the fallback ask instead. Only local files (file:// addresses) come back; any
// other address the portal gives is refused.
//
// Nothing here blocks: a request is a D-Bus call that gives a request object, whose Response
// signal (0 chosen, 1 cancelled, 2 ended otherwise) carries the chosen addresses.

#include "services/file_dialogs.h"

#include <QDBusConnection>
#include <QVariantMap>
#include <memory>

class PortalFileDialogs : public FileDialogs {
public:
    // `bus` is the session bus (tests hand a private one); `fallback` asks where the bus has no
    // portal.
    PortalFileDialogs(QDBusConnection bus, std::shared_ptr<FileDialogs> fallback);

    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName) override;
    QCoro::Task<QStringList> askOpenPaths(QString title, QStringList nameFilters) override;

    // The local paths of the addresses a portal gave: file:// ones only, in their order.
    static QStringList localPaths(const QStringList& uris);
    // The portal's form of the name filters ("Images (*.png *.jpg)"): a(sa(us)).
    static QVariant portalFilters(const QStringList& nameFilters);
    // The window the dialog belongs to, as the portal names it ("x11:<hex id>"), or empty.
    static QString parentWindowHandle();

    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.FileChooser";

private:
    // The chosen addresses; none when there is no portal to ask (or it failed), an empty list
    // when the user cancelled.
    static QCoro::Task<std::optional<QStringList>> ask(QDBusConnection bus, QString method, QString title,
                                                       QVariantMap options);

    QDBusConnection m_bus;
    std::shared_ptr<FileDialogs> m_fallback;
};
