// The user's place ("data_controls.location"): from the device position and its city, or typed.

#include "api/json_read.h"
#include "state/app_state.h"

#include <QLocale>

namespace {
// How many cities were typed in: a position sought since then is no longer wanted.
const char* const kCitiesTyped = "lumaqCitiesTyped";

boost::json::object locationSetting(std::optional<GeoPoint> point, std::optional<QString> city)
{
    boost::json::object location{
        {"enabled", true},
        {"lat", point ? boost::json::value(point->latitude) : boost::json::value(nullptr)},
        {"lon", point ? boost::json::value(point->longitude) : boost::json::value(nullptr)},
        {"city", city ? boost::json::value(JsonRead::toJsonString(*city)) : boost::json::value(nullptr)},
    };
    return boost::json::object{{"data_controls", boost::json::object{{"location", std::move(location)}}}};
}
}  // namespace

bool AppState::needsLocation() const
{
    if (!settingsLoaded)
        return false;
    const auto location = pref(QString::fromUtf8("data_controls.location"));
    if (!location)
        return true;  // an absent setting counts as an empty object
    return !location->is_object() || !JsonRead::flag(location->get_object(), "enabled");
}

QString AppState::coordinateText(double degrees)
{
    // QString::number never follows the locale; fixed notation keeps tiny values out of the
    // exponent form ("1e-05"), and the shortest precision gives back exactly the number read.
    return QString::number(degrees, 'f', QLocale::FloatingPointShortest);
}

QCoro::Task<bool> AppState::useCurrentLocation()
{
    const quint64 generation = m_sessionGeneration;
    const qulonglong citiesTyped = property(kCitiesTyped).toULongLong();
    QPointer<AppState> self(this);
    locating = true;
    notify(Topic::Location);
    auto done = [this] {
        locating = false;
        notify(Topic::Location);
    };
    PositionReading reading;
    try {
        reading = co_await m_services.desktop->currentPosition();
    } catch (...) {
        if (self)
            done();
        throw;
    }
    if (!self)
        co_return false;
    hasLocationService = !reading.noService;
    const std::optional<GeoPoint> point = reading.place;
    if (!point || generation != m_sessionGeneration) {
        done();
        co_return false;
    }
    std::optional<QString> city;
    try {
        const LumaqApi::Query query = {{QString::fromUtf8("lat"), coordinateText(point->latitude)},
                                       {QString::fromUtf8("lon"), coordinateText(point->longitude)}};
        const auto reply = co_await m_api->get(QString::fromUtf8("/api/map/reverse"), query);
        if (reply && reply->is_object())
            city = JsonRead::optAsText(reply->get_object(), "city");
    } catch (...) {
        // A place without a known city is still a place: it is saved without one.
    }
    if (!self)
        co_return false;
    // A city typed while the position was sought is the person's answer: the position is dropped.
    if (generation != m_sessionGeneration || property(kCitiesTyped).toULongLong() != citiesTyped) {
        done();
        co_return false;
    }
    bool saved = false;
    try {
        boost::json::object setting = locationSetting(point, city);
        saved = co_await savePrefs(std::move(setting));
    } catch (...) {
        if (self)
            done();
        throw;
    }
    if (self)
        done();
    co_return saved;
}

QCoro::Task<> AppState::checkLocationService()
{
    QPointer<AppState> self(this);
    bool present = false;
    if (m_services.desktop) {
        QCoro::Task<bool> asking = m_services.desktop->positionAvailable();
        present = co_await std::move(asking);
    }
    if (!self || hasLocationService == present)
        co_return;
    hasLocationService = present;
    notify(Topic::Location);
}

QCoro::Task<bool> AppState::setLocationByName(QString name)
{
    const QString city = name.trimmed();
    if (city.isEmpty())
        co_return false;
    setProperty(kCitiesTyped, property(kCitiesTyped).toULongLong() + 1);
    boost::json::object setting = locationSetting(std::nullopt, city);
    co_return co_await savePrefs(std::move(setting));
}
