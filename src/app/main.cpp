#include "app/desktop_link_opener.h"
#include "app/lumaq_app.h"
#include "app/widget_file_dialogs.h"
#include "screens/signin/launch_address.h"
#include "services/speech_engine_qt.h"
#include "state/app_state.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

namespace {
// The platform services start once before the root; the window follows as soon as they are up.
QCoro::Task<> start(QApplication& app, std::unique_ptr<LumaqApp>& root)
{
    auto dialogs = std::make_unique<WidgetFileDialogs>();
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

    std::unique_ptr<LumaqApp> root;
    QTimer::singleShot(0, &app, [&] { detach(start(app, root), "starting Orivel AI"); });
    const int code = app.exec();
    root.reset();
    // A reading that was still playing is stopping now; the process ends once it has (ending
    // under it aborts the process, see QtSpeechEngine), or after a short bound.
    if (QtSpeechEngine::readingsStopping() > 0) {
        QtSpeechEngine::whenSilent(&app, [] { QCoreApplication::quit(); });
        app.exec();
    }
    return code;
}
