#pragma once
// The device position and its permission: the seam shared by the client and the position
// module that implements it with QtPositioning (see DeviceModules).

#include <optional>
#include <qcoro/qcorotask.h>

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

    // False when the device's location service is off or missing. Asked without holding the
    // caller: the answer may take a moment (a bus that is slow to answer).
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual LocationPermission permission() = 0;
    // Asks the user (where the platform can); gives the answer.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One reading at the platform's default accuracy; none on any failure. Ask serviceEnabled()
    // first: without a service a reading may wait out its whole time-out.
    virtual QCoro::Task<std::optional<GeoPoint>> currentPosition() = 0;
};
