// The update offer of the back end and its installation through the installer seam.

#include "api/build_info.h"
#include "api/timings.h"
#include "state/app_state.h"

namespace {
// This client reports itself as a Linux build (as its "X-Lumaq-Client" tag does), so the back end
// never offers it an installer it cannot run.
const char* const kUpdatePlatform = "linux";
}  // namespace

QString AppState::buildNumber()
{
    // The back end offers an update only to builds below the offer's: a constant would keep every
    // client forever "older" than any offer, so the number comes from the build itself.
    const QString number = BuildInfo::buildNumber();
    return number.isEmpty() ? QString::fromUtf8("0") : number;
}

QCoro::Task<std::optional<AppUpdate>> AppState::fetchUpdate(LumaqApi& api)
{
    const LumaqApi::Query query = {{QString::fromUtf8("platform"), QString::fromUtf8(kUpdatePlatform)},
                                   {QString::fromUtf8("build"), buildNumber()}};
    const auto reply = co_await api.get(QString::fromUtf8("/api/public/app-update"), query);
    if (!reply)
        co_return std::nullopt;
    co_return AppUpdate::fromJson(*reply);
}

QCoro::Task<> AppState::checkForUpdate()
{
    QPointer<AppState> self(this);
    std::optional<AppUpdate> offer;
    try {
        offer = co_await fetchUpdate(*m_api);
    } catch (...) {
        co_return;  // the check is silent: the next one may succeed
    }
    if (!self)
        co_return;
    if (!offer && !update)
        co_return;
    if (offer && update && offer->sameOffer(*update))
        co_return;
    update = std::move(offer);
    updateDismissed = false;
    notify(Topic::Update);
}

void AppState::startUpdateChecks()
{
    if (m_updateTimer.isActive())
        return;
    m_updateTimer.disconnect();
    QObject::connect(&m_updateTimer, &QTimer::timeout, this, [this] { detach(checkForUpdate(), "update check"); });
    m_updateTimer.setInterval(Timings::current().updateCheckMs);
    m_updateTimer.start();
    detach(checkForUpdate(), "update check");
}

void AppState::dismissUpdate()
{
    updateDismissed = true;
    notify(Topic::Update);
}

QCoro::Task<> AppState::installUpdate()
{
    if (!update || updateProgress)
        co_return;
    const AppUpdate offer = *update;
    updateError.reset();
    updateProgress = 0.0;
    notify(Topic::Update);
    QPointer<AppState> self(this);
    std::optional<QString> error;
    try {
        if (!m_services.installer)
            throw InstallError(QString::fromUtf8("Updates cannot be installed from this client"));
        // Named, not temporaries of the co_await expression: GCC 12 may destroy those twice.
        Installer::Progress onProgress = [self](double fraction) {
            if (!self)
                return;
            self->updateProgress = fraction;
            self->notify(Topic::Update);
        };
        const QUrl address(offer.url);
        co_await m_services.installer->install(address, std::move(onProgress));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QString::fromUtf8("The update could not be installed");
    }
    if (!self)
        co_return;
    if (error)
        updateError = error;
    updateProgress.reset();
    notify(Topic::Update);
}
