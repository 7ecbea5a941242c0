/*
 * Computes the orbit's layout and the timing of its entrance in plain functions that keep nothing
 * but two constant easing curves. The metrics are made first, from the offered width and the
 * window height; planOrbit then shares the circle out among the areas and turns unit radii into
 * points through at().
 */
#include "widgets/overview/orbit_geometry.h"

#include <QEasingCurve>
#include <QtMath>

#include <algorithm>

namespace davi {

bool useOrbit(int width, int areaCount)
{
    return width >= kOrbitMinWidth && areaCount >= kOrbitMinAreas;
}

OrbitMetrics OrbitMetrics::of(qreal offeredWidth, qreal windowHeight)
{
    OrbitMetrics m;
    // A window 900 high leaves 700, held to 680; the width may then reach 1326 and the scale is
    // 0.94.
    m.height = std::clamp(windowHeight - 200, 420.0, 680.0);
    m.width = std::min(offeredWidth, 1.95 * m.height);
    m.scale = std::clamp(m.height / 720, 0.6, 1.0);
    // kx and ky stretch the circle into an ellipse: unit radius 345 would end 44 × scale from the
    // side edges and 26 × scale from top and bottom, and the outer ring, 322, stays within that.
    m.kx = (m.width / 2 - 44 * m.scale) / 345;
    m.ky = (m.height / 2 - 26 * m.scale) / 345;
    m.centre = QPointF(m.width / 2, m.height / 2);
    m.hubRadius = 31 * m.scale;
    m.satelliteRadius = 21 * m.scale;
    return m;
}

QPointF OrbitMetrics::at(qreal angle, qreal r) const
{
    return centre + QPointF(std::cos(angle) * r * kx, std::sin(angle) * r * ky);
}

OrbitPlan planOrbit(const OrbitMetrics& metrics, const std::vector<int>& sectionCounts)
{
    OrbitPlan plan;
    plan.metrics = metrics;
    if (sectionCounts.empty())
        return plan;
    std::vector<qreal> weights;
    qreal total = 0;
    for (int n : sectionCounts) {
        // Small areas count as 2.8 sections so that their hubs keep room: counts of 1, 3 and 6
        // weigh 2.8, 3 and 6.
        weights.push_back(std::max<qreal>(n, 2.8));
        total += weights.back();
    }
    // The first area's mid-angle points straight up.
    qreal a = -M_PI / 2 - weights.front() * M_PI / total;
    for (int j = 0; j < int(sectionCounts.size()); ++j) {
        const qreal span = weights[j] * 2 * M_PI / total;
        const qreal mid = a + span / 2;
        const QPointF hub = metrics.at(mid, kHubRing);
        plan.hubs.push_back({j, hub, mid, span});
        const int n = sectionCounts[j];
        for (int k = 0; k < n; ++k) {
            // Satellites spread over the middle 82 % of the span. A single one takes its middle,
            // which also avoids a division by zero.
            const qreal angle = n == 1 ? mid : mid - 0.82 * span / 2 + k * 0.82 * span / (n - 1);
            const qreal ring = n <= 2 ? kOuterRing : n <= 4 ? kInnerRing : (k % 2 == 0 ? kInnerRing : kOuterRing);
            plan.satellites.push_back({j, k, metrics.at(angle, ring), hub, angle, ring});
        }
        a += span;
    }
    return plan;
}

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

}  // namespace

qreal introT(qreal v)
{
    static const QEasingCurve curve = bezier({0.215, 0.61}, {0.355, 1.0});
    return curve.valueForProgress(std::clamp(v, 0.0, 1.0));
}

qreal entranceStagger(int count)
{
    // The last item must start by v = 0.5 to settle by v = 1.
    return count > 1 ? std::min(0.018, 0.25 / (count - 1)) : 0.018;
}

qreal entranceScale(qreal v, int n, int count)
{
    // An exact 1 matters: OrbitItem compares its scale with 1 to choose the one-to-one copy.
    if (v >= 1)
        return 1;
    static const QEasingCurve curve = bezier({0.175, 0.885}, {0.32, 1.275});
    // Each item takes half the clock. With 26 items the stagger is 0.01, so the last starts at
    // 0.25 + 25 × 0.01 = 0.5. The curve swings a little past full size before it settles.
    const qreal x = std::clamp((v - 0.25 - entranceStagger(count) * n) / 0.5, 0.0, 1.0);
    return curve.valueForProgress(x);
}

int panelColumns(int width)
{
    return width >= 640 ? 3 : width >= 400 ? 2 : 1;
}

int compactColumns(int width)
{
    return width >= 360 ? 2 : 1;
}

}  // namespace davi
