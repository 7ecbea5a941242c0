#pragma once
// The device position and its permission.

#include "services/one_shot.h"

#include <QObject>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QGeoPositionInfoSource;

struct GeoPoint {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
};

enum class LocationPermission {
    Granted,
    Denied,         // refused for now; asking again may change it
    DeniedForever,  // refused for good; asking shows nothing
};

class PositionSource {
public:
    virtual ~PositionSource() = default;

    // False when the device's location service is off or missing.
    virtual bool serviceEnabled() = 0;
    virtual LocationPermission permission() = 0;
    // Asks the user (where the platform can); gives the answer.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One reading at the platform's default accuracy; none on any failure.
    virtual QCoro::Task<std::optional<GeoPoint>> currentPosition() = 0;
};

// QtPositioning's default source (GeoClue 2 on Linux). Qt 6.4 has no permission prompt: the
// location service asks the user itself. A reading refused for lack of access makes the
// permission "denied"; asking again means trying again.
class QtPositionSource : public QObject, public PositionSource {
    Q_OBJECT
public:
    explicit QtPositionSource(QObject* parent = nullptr);
    ~QtPositionSource() override;

    bool serviceEnabled() override;
    LocationPermission permission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPoint>> currentPosition() override;

private:
    QGeoPositionInfoSource* source();

    QGeoPositionInfoSource* m_source = nullptr;
    bool m_sourceTried = false;
    bool m_refused = false;
    // The reading under way; callers that come meanwhile share it.
    std::shared_ptr<OneShot<std::optional<GeoPoint>>> m_reading;
};
