#include "app/desktop_link_opener.h"
#include "app/lumaq_app.h"
#include "app/widget_file_dialogs.h"
#include "screens/signin/launch_address.h"
#include "services/client_files.h"
#include "services/portal_file_dialogs.h"
#include "state/app_state.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLocale>
#include <QThreadPool>
#include <QTimer>

namespace {
// The platform services start once before the root; the window follows as soon as they are up.
QCoro::Task<> start(QApplication& app, std::unique_ptr<LumaqApp>& root)
{
    // The desktop's file chooser through its portal; Qt's own dialog where there is none.
    auto dialogs =
        std::make_unique<PortalFileDialogs>(QDBusConnection::sessionBus(), std::make_shared<WidgetFileDialogs>());
    DesktopServices platform = ServicesFactory::makeLinux(std::move(dialogs), std::make_unique<DesktopLinkOpener>());
    co_await BrowserServices::boot(*platform.browser.notifier);
    auto state = std::make_unique<AppState>(AppServices::from(std::move(platform), std::make_unique<Speech>()));
    state->setLaunchAddress(app.arguments(), qEnvironmentVariable("ORIVEL_BASE_URL"));
    root = std::make_unique<LumaqApp>(std::move(state), nullptr, launchInviteCode(app.arguments()));
    root->show();
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orivel AI"));
    QApplication::setOrganizationName(QStringLiteral("Talvorinexa"));
    QApplication::setDesktopFileName(QStringLiteral("Talvorinexa.Orivel.Desktop"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // What clients that ended without tidying up (a crash, kill -9) left in the temporary
    // directory goes: pages written for the browser, an alarm's sound file. On a thread of its
    // own, so the window does not wait for a look through a folder that may be large.
    QThreadPool::globalInstance()->start([parent = QDir::tempPath()] {
        ClientFiles::removeLeftovers(parent);
        BrowserServices::removeLeftoverSounds(parent);
    });

    std::unique_ptr<LumaqApp> root;
    QTimer::singleShot(0, &app, [&] { detach(start(app, root), "starting Orivel AI"); });
    const int code = app.exec();
    root.reset();
    ClientFiles::removeFolder();
    return code;
}
