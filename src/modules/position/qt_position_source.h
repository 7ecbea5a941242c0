#pragma once
// The position module: QtPositioning's default source. Loaded on first use by DeviceModules, so
// the client starts without QtPositioning.

#include "services/one_shot.h"
#include "services/position_source.h"

#include <QObject>
#include <memory>

class QGeoPositionInfoSource;

// QtPositioning's default source (GeoClue 2 on Linux). The service counts as off while GeoClue
// neither runs on the system bus nor can be started by it. Qt 6.4 has no permission prompt: the
// location service asks the user itself. A reading refused for lack of access makes the
// permission "denied"; asking again means trying again.
class QtPositionSource : public QObject, public PositionSource {
    Q_OBJECT
public:
    explicit QtPositionSource(QObject* parent = nullptr);
    ~QtPositionSource() override;

    QCoro::Task<bool> serviceEnabled() override;
    LocationPermission permission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPoint>> currentPosition() override;

private:
    QGeoPositionInfoSource* source();
    // Whether GeoClue runs on the system bus, or the bus can start it.
    static QCoro::Task<bool> geoClueAnswers();

    QGeoPositionInfoSource* m_source = nullptr;
    bool m_sourceTried = false;
    bool m_refused = false;
    // The reading under way; callers that come meanwhile share it.
    std::shared_ptr<OneShot<std::optional<GeoPoint>>> m_reading;
};
