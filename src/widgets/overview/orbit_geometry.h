#pragma once
// Where things stand on the life overview's orbit and how they enter: the size and scale of the
// orbit box for a width and a window height, the points of the area hubs and of the dashboard
// satellites, and the easing of the entrance. Pure arithmetic, computed once per layout.

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace davi {

// The orbit is shown from this width on, with at least this many areas; below, the compact layout.
inline constexpr int kOrbitMinWidth = 560;
inline constexpr int kOrbitMinAreas = 3;
bool useOrbit(int width, int areaCount);

// The unit radii of the three rings: hubs on the first, satellites on the other two.
inline constexpr qreal kHubRing = 178;
inline constexpr qreal kInnerRing = 280;
inline constexpr qreal kOuterRing = 322;

struct OrbitMetrics {
    qreal height = 0;  // H
    qreal width = 0;   // W
    qreal scale = 1;   // s
    qreal kx = 1;
    qreal ky = 1;
    QPointF centre;
    qreal hubRadius = 0;
    qreal satelliteRadius = 0;

    static OrbitMetrics of(qreal offeredWidth, qreal windowHeight);
    bool operator==(const OrbitMetrics&) const = default;
    QSizeF size() const { return {width, height}; }
    // The point at `angle` (radians, clockwise from the right) on the ring of unit radius r.
    QPointF at(qreal angle, qreal r) const;
};

struct HubPoint {
    int area = 0;  // index in the area list
    QPointF point;
    qreal midAngle = 0;
    qreal span = 0;
    bool operator==(const HubPoint&) const = default;
};

struct SatellitePoint {
    int area = 0;     // index in the area list
    int section = 0;  // index in that area's sections
    QPointF point;
    QPointF hub;  // the point of its area's hub
    qreal angle = 0;
    qreal ring = 0;  // unit radius
    bool operator==(const SatellitePoint&) const = default;
};

struct OrbitPlan {
    OrbitMetrics metrics;
    std::vector<HubPoint> hubs;              // in area order
    std::vector<SatellitePoint> satellites;  // area after area, each in its sections' order
    bool operator==(const OrbitPlan&) const = default;
};

// `sectionCounts` holds, in area order, how many sections each area has.
OrbitPlan planOrbit(const OrbitMetrics& metrics, const std::vector<int>& sectionCounts);

// The entrance: t for the rings, spokes and hero (an ease-out cubic of the raw clock value v), and
// the scale of item n (hubs first, then satellites) of `count`. Items start one after another;
// the stagger shrinks with the number of items so that the last one still settles at full size
// when the clock ends, and at v = 1 every item is at full size.
qreal introT(qreal v);
qreal entranceScale(qreal v, int n, int count);
qreal entranceStagger(int count);

// The columns of the card grids: the panel under the orbit and a compact block.
int panelColumns(int width);
int compactColumns(int width);

}  // namespace davi
