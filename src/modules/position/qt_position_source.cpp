#include "modules/position/qt_position_source.h"

#include "api/timings.h"
#include "services/device_module_abi.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>
#include <qcoro/qcorodbuspendingcall.h>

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

QCoro::Task<bool> QtPositionSource::serviceEnabled()
{
    QGeoPositionInfoSource* src = source();
    if (!src)
        co_return false;
    // Qt's GeoClue source waits out its whole time-out when nobody answers on the bus: ask the
    // bus first, so that a computer without the service gives none at once.
    if (src->sourceName() != QLatin1String("geoclue2"))
        co_return true;
    const bool answers = co_await geoClueAnswers();
    if (!answers)
        qCInfo(lcPosition, "no location service (GeoClue) on the system bus");
    co_return answers;
}

QCoro::Task<bool> QtPositionSource::geoClueAnswers()
{
    const QString name = QStringLiteral("org.freedesktop.GeoClue2");
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        co_return false;
    // Asked without waiting on the bus: a system bus that stalls would otherwise hold the window
    // for the bus's own time-out (25 s) at every reading.
    const int timeout = Timings::current().locationServiceCheckMs;
    const auto busCall = [](const QString& method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), method);
    };
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << name;
    const QDBusPendingCall owning = bus.asyncCall(hasOwner, timeout);
    const QDBusMessage owner = co_await owning;
    if (owner.type() != QDBusMessage::ReplyMessage)
        co_return false;  // a bus that does not answer starts nothing either
    if (owner.arguments().value(0).toBool())
        co_return true;
    // Not running yet, but started by the bus on the first call.
    const QDBusPendingCall listing = bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), timeout);
    const QDBusMessage activatable = co_await listing;
    const bool startable = activatable.type() == QDBusMessage::ReplyMessage &&
                           activatable.arguments().value(0).toStringList().contains(name);
    co_return startable;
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
    if (!src)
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
