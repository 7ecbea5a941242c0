#include "modules/position/qt_position_source.h"

#include "api/timings.h"
#include "services/device_module_abi.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPosition, "orivel.position")

QtPositionSource::QtPositionSource(QObject* parent) : QObject(parent) {}

QtPositionSource::~QtPositionSource()
{
    if (auto reading = std::exchange(m_reading, nullptr))
        reading->finish(std::nullopt);
}

QGeoPositionInfoSource* QtPositionSource::source()
{
    if (m_sourceTried)
        return m_source;
    m_sourceTried = true;
    m_source = QGeoPositionInfoSource::createDefaultSource(this);
    if (!m_source) {
        qCInfo(lcPosition, "no position source on this device");
        return nullptr;
    }
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        if (auto reading = std::exchange(m_reading, nullptr)) {
            const QGeoCoordinate c = info.coordinate();
            if (c.isValid())
                reading->finish(GeoPoint{c.latitude(), c.longitude()});
            else
                reading->finish(std::nullopt);
        }
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        qCInfo(lcPosition, "no position: error %d", int(error));
        if (error == QGeoPositionInfoSource::AccessError)
            m_refused = true;
        if (auto reading = std::exchange(m_reading, nullptr))
            reading->finish(std::nullopt);
    });
    return m_source;
}

bool QtPositionSource::serviceEnabled()
{
    QGeoPositionInfoSource* src = source();
    if (!src)
        return false;
    // Qt's GeoClue source waits out its whole time-out when nobody answers on the bus: ask the
    // bus first, so that a computer without the service gives none at once.
    if (src->sourceName() == QLatin1String("geoclue2") && !geoClueAnswers()) {
        qCInfo(lcPosition, "no location service (GeoClue) on the system bus");
        return false;
    }
    return true;
}

bool QtPositionSource::geoClueAnswers()
{
    const QString name = QStringLiteral("org.freedesktop.GeoClue2");
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(name).value())
        return true;
    // Not running yet, but started by the bus on the first call.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

LocationPermission QtPositionSource::permission()
{
    return m_refused ? LocationPermission::Denied : LocationPermission::Granted;
}

QCoro::Task<LocationPermission> QtPositionSource::requestPermission()
{
    m_refused = false;
    co_return LocationPermission::Granted;
}

QCoro::Task<std::optional<GeoPoint>> QtPositionSource::currentPosition()
{
    QGeoPositionInfoSource* src = source();
    if (!src || !serviceEnabled())
        co_return std::nullopt;
    const int timeout = Timings::current().positionTimeoutMs;
    auto reading = m_reading;
    if (!reading) {
        reading = std::make_shared<OneShot<std::optional<GeoPoint>>>();
        m_reading = reading;
        src->requestUpdate(timeout);
    }
    // The source reports its own time-out; the margin covers a source that never answers.
    const auto result = co_await reading->wait(std::chrono::milliseconds(timeout + 2'000));
    if (!result) {
        if (m_reading == reading)
            m_reading.reset();
        co_return std::nullopt;
    }
    co_return *result;
}

ORIVEL_MODULE_EXPORT PositionSource* orivel_make_position_source()
{
    return new QtPositionSource;
}
