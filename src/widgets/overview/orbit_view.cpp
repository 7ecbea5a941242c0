#include "widgets/overview/orbit_view.h"

#include "widgets/overview/orbit_items.h"
#include "widgets/overview/orbit_paint.h"
#include "widgets/theme/theme.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>

namespace davi {

namespace {

qreal frac(qreal x)
{
    return x - std::floor(x);
}

qreal luminance(const QColor& c)
{
    auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

constexpr int kPulsePhases = 48;

}  // namespace

OrbitView::OrbitView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orbit"));
    // Everything under the orbit is the page's surface colour, which the orbit paints itself: what
    // is behind it never has to be painted first, and its cached layer is a plain copy.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

QSize OrbitView::sizeHint() const
{
    return m_plan.metrics.size().toSize();
}

void OrbitView::setContent(const Records& records, const OrbitMetrics& metrics)
{
    std::vector<int> counts;
    for (const Area& area : records.areas)
        counts.push_back(area.count());
    m_plan = planOrbit(metrics, counts);
    setFixedSize(metrics.size().toSize());

    // The items of areas and dashboards still there are kept and drawn anew in place, so the
    // one under the pointer stays hovered across a reload of the dashboards; the rest go.
    const qreal s = metrics.scale;
    std::map<QString, OrbitHub*> oldHubs;
    for (OrbitHub* hub : m_hubs)
        if (!oldHubs.emplace(hub->info().id, hub).second)
            delete hub;
    std::map<QString, OrbitSatellite*> oldSatellites;
    for (OrbitSatellite* satellite : m_satellites)
        if (!oldSatellites.emplace(satellite->card().id, satellite).second)
            delete satellite;
    m_hubs.clear();
    m_satellites.clear();
    m_hubLooks.clear();
    m_satLooks.clear();
    m_dots.clear();

    if (m_hero && m_hero->scaleFactor() == s) {
        m_hero->setSummary(records.summary);
    } else {
        delete m_hero;
        m_hero = new CenterHero(records.summary, s, this);
    }
    for (const Area& area : records.areas) {
        HubInfo info{area.id, area.title, area.icon, area.color, area.lit(), area.count(), area.high()};
        OrbitHub* hub = nullptr;
        if (auto kept = oldHubs.find(area.id); kept != oldHubs.end()) {
            hub = kept->second;
            oldHubs.erase(kept);
            hub->setInfo(info, s);
        } else {
            hub = new OrbitHub(info, s, this);
            connect(hub, &OrbitItem::hoverChanged, this,
                    [this, id = area.id](bool over) { emit hubHovered(id, over); });
            connect(hub, &QAbstractButton::clicked, this, [this, id = area.id] { emit hubTapped(id); });
        }
        hub->setSelected(area.id == m_selected);
        m_hubs.push_back(hub);
        m_hubLooks.push_back({area.id, area.color, area.lit()});
    }
    for (const SatellitePoint& point : m_plan.satellites) {
        const Area& area = records.areas[point.area];
        const Card card = Card::of(area.sections[point.section], area.color);
        OrbitSatellite* satellite = nullptr;
        if (auto kept = oldSatellites.find(card.id); kept != oldSatellites.end()) {
            satellite = kept->second;
            oldSatellites.erase(kept);
            satellite->setCard(card, s);
        } else {
            satellite = new OrbitSatellite(card, s, this);
            connect(satellite, &OrbitItem::hoverChanged, this,
                    [this, id = card.id](bool over) { emit satelliteHovered(id, over); });
            connect(satellite, &QAbstractButton::clicked, this, [this, id = card.id] { emit satelliteTapped(id); });
        }
        m_satellites.push_back(satellite);
        m_satLooks.push_back({card.id, area.id, area.color, card.has, card.high});
    }
    // An item that goes while under the pointer gives up the hover first.
    for (auto& [id, hub] : oldHubs) {
        if (hub->over())
            emit hubHovered(id, false);
        delete hub;
    }
    for (auto& [id, satellite] : oldSatellites) {
        if (satellite->over())
            emit satelliteHovered(id, false);
        delete satellite;
    }
    placeItems();
    // The items' pictures are made now, with the content, rather than in the entrance's frames.
    for (OrbitHub* hub : m_hubs)
        hub->ensureSprite();
    for (OrbitSatellite* satellite : m_satellites)
        satellite->ensureSprite();
    m_lastLoopRegion = QRegion();
    update();
}

void OrbitView::setIntro(qreal v)
{
    m_v = std::clamp(v, 0.0, 1.0);
    m_t = introT(m_v);
    placeItems();
    update();
}

void OrbitView::placeItems()
{
    const OrbitMetrics& m = m_plan.metrics;
    if (m_hero) {
        m_hero->place(m.centre - m_hero->anchor(), 1);
        m_hero->setFade(m_t);
    }
    const int count = int(m_hubs.size() + m_satellites.size());
    // During the entrance the hubs and satellites are drawn into the orbit's own layer (see
    // renderLayer), each frame in one go, instead of each resampling its picture on its own.
    const bool entering = m_v < 1;
    for (size_t i = 0; i < m_hubs.size(); ++i) {
        m_hubs[i]->place(m_plan.hubs[i].point - m_hubs[i]->anchor(), entranceScale(m_v, int(i), count));
        m_hubs[i]->setDrawnByParent(entering);
    }
    for (size_t i = 0; i < m_satellites.size(); ++i) {
        m_satellites[i]->place(m_plan.satellites[i].point - m_satellites[i]->anchor(),
                               entranceScale(m_v, int(m_hubs.size() + i), count));
        m_satellites[i]->setDrawnByParent(entering);
    }
}

void OrbitView::setLoop(qreal value)
{
    m_loop = value;
    // Only where the arc, the dots and the pulses were and will be is drawn again.
    const QRegion now = loopRegion(value);
    update(now.united(m_lastLoopRegion));
    m_lastLoopRegion = now;
}

void OrbitView::setSelected(const QString& areaId)
{
    m_selected = areaId;
    for (OrbitHub* hub : m_hubs)
        hub->setSelected(hub->info().id == areaId);
    update();
}

void OrbitView::setHovered(const HoverKey& key)
{
    if (m_hovered == key)
        return;
    // The background keeps no hover: the emphasis is drawn over it, so only its spoke repaints.
    const QRect before = hoverRect(m_hovered);
    m_hovered = key;
    update(QRegion(before).united(hoverRect(m_hovered)));
}

QRect OrbitView::hoverRect(const HoverKey& key) const
{
    const QPointF c = m_plan.metrics.centre;
    if (key.kind == HoverKey::Hub) {
        for (size_t i = 0; i < m_hubLooks.size(); ++i) {
            if (m_hubLooks[i].id == key.id)
                return QRectF(c, m_plan.hubs[i].point).normalized().adjusted(-4, -4, 4, 4).toAlignedRect();
        }
    } else if (key.kind == HoverKey::Satellite) {
        for (size_t i = 0; i < m_satLooks.size(); ++i) {
            if (m_satLooks[i].id == key.id) {
                const SatellitePoint& at = m_plan.satellites[i];
                return QRectF(at.hub, at.point).normalized().adjusted(-3, -3, 3, 3).toAlignedRect();
            }
        }
    }
    return {};
}

OrbitHub* OrbitView::hub(const QString& areaId) const
{
    auto it = std::find_if(m_hubs.begin(), m_hubs.end(), [&](OrbitHub* h) { return h->info().id == areaId; });
    return it == m_hubs.end() ? nullptr : *it;
}

OrbitSatellite* OrbitView::satellite(const QString& category) const
{
    auto it = std::find_if(m_satellites.begin(), m_satellites.end(),
                           [&](OrbitSatellite* s) { return s->card().id == category; });
    return it == m_satellites.end() ? nullptr : *it;
}

QRegion OrbitView::arcRegion(qreal value) const
{
    // A few small boxes along the arc rather than one box around it: far fewer pixels to redraw.
    const OrbitMetrics& m = m_plan.metrics;
    const qreal start = value * 2 * M_PI;
    QRegion region;
    QPointF previous = m.at(start, kHubRing);
    for (int i = 1; i <= 8; ++i) {
        const QPointF next = m.at(start + i * (M_PI / 3) / 8, kHubRing);
        region += QRectF(previous, next).normalized().adjusted(-3, -3, 3, 3).toAlignedRect();
        previous = next;
    }
    return region;
}

QRegion OrbitView::loopRegion(qreal value) const
{
    QRegion region = arcRegion(value);
    if (m_t < 1)
        return region;
    const OrbitMetrics& m = m_plan.metrics;
    const qreal dot = 2.4 * std::max(m.scale, 0.8) + 1;
    const int hubs = int(m_plan.hubs.size());
    for (int i = 0; i < hubs; ++i) {
        if (m_hubLooks[i].lit <= 0)
            continue;
        for (int j = 0; j < 2; ++j) {
            const qreal p = frac(value * 1.6 + qreal(i) / hubs + 0.5 * j);
            const QPointF at = m_plan.hubs[i].point + (m.centre - m_plan.hubs[i].point) * p;
            region += QRectF(at - QPointF(dot, dot), QSizeF(2 * dot, 2 * dot)).toAlignedRect();
        }
    }
    const qreal pulse = 1.6 * m.satelliteRadius + 2;
    for (size_t i = 0; i < m_satLooks.size(); ++i) {
        if (m_satLooks[i].high <= 0)
            continue;
        const QPointF at = m_plan.satellites[i].point;
        region += QRectF(at - QPointF(pulse, pulse), QSizeF(2 * pulse, 2 * pulse)).toAlignedRect();
    }
    return region;
}

void OrbitView::ensureGlow()
{
    const qreal ratio = devicePixelRatioF();
    const qreal radius = 150 * m_plan.metrics.scale;
    if (!m_glow.isNull() && m_glowTokens == tokens() && m_glowKey == radius * ratio)
        return;
    m_glowTokens = tokens();
    m_glowKey = radius * ratio;
    const int side = qCeil(2 * radius);
    m_glow = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    m_glow.setDevicePixelRatio(ratio);
    m_glow.fill(Qt::transparent);
    onRasterPool([&] {
        QPainter p(&m_glow);
        p.setRenderHint(QPainter::Antialiasing);
        const LumaqTokens& tk = tokens();
        QRadialGradient g(QPointF(side / 2.0, side / 2.0), radius);
        g.setColorAt(0, withAlpha(tk.accent, luminance(tk.surface) < 0.3 ? 0.22 : 0.14));
        g.setColorAt(1, withAlpha(tk.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    });
}

void OrbitView::ensureBackground()
{
    BackgroundKey key{size(), devicePixelRatioF(), m_t, m_selected, tokens(), m_plan, m_hubLooks, m_satLooks};
    if (key == m_backgroundKey && !m_background.isNull())
        return;
    m_backgroundKey = std::move(key);
    renderLayer(m_background, false);
    ++m_backgroundRenders;
}

void OrbitView::renderLayer(QImage& layer, bool withItems)
{
    if (withItems) {
        // Made with the content; again here only after a change of scale or look.
        for (OrbitHub* hub : m_hubs)
            if (hub->scale() > 0.01)
                hub->ensureSprite();
        for (OrbitSatellite* satellite : m_satellites)
            if (satellite->scale() > 0.01)
                satellite->ensureSprite();
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (layer.size() != pixels)
        layer = QImage(pixels, QImage::Format_RGB32);
    layer.setDevicePixelRatio(ratio);
    paintInBands(layer, tokens().surface, [&](QPainter& painter) {
        paintBackground(painter);
        if (withItems) {
            for (const OrbitHub* hub : m_hubs)
                hub->paintInto(painter);
            for (const OrbitSatellite* satellite : m_satellites)
                satellite->paintInto(painter);
        }
    });
}

void OrbitView::paintBackground(QPainter& p) const
{
    const LumaqTokens& tk = tokens();
    const OrbitMetrics& m = m_plan.metrics;
    const qreal s = m.scale;
    const QPointF c = m.centre;

    // Glow.
    p.drawImage(c - QPointF(m_glow.width(), m_glow.height()) / (2 * m_glow.devicePixelRatio()), m_glow);

    // Rings, growing from 0.6 to full size during the entrance.
    const qreal grow = 0.4 * m_t + 0.6;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(tk.border, 0.55), 1.0));
    for (qreal r : {kHubRing, kInnerRing, kOuterRing})
        p.drawEllipse(c, r * m.kx * grow, r * m.ky * grow);

    // Spokes from the centre to the hubs, graded from the accent to the area's colour.
    const qreal thin = std::max(s, 0.8);
    for (size_t i = 0; i < m_plan.hubs.size(); ++i) {
        const HubLook& hub = m_hubLooks[i];
        // The kept layer holds no hover (paintHover draws it over): it is drawn afresh without one.
        const bool emphasised = m_selected.isEmpty() || m_selected == hub.id;
        const QPointF end = c + (m_plan.hubs[i].point - c) * m_t;
        const QLinearGradient line =
            hubSpokeGradient(c, m_plan.hubs[i].point, withAlpha(tk.accent, emphasised ? 0.55 : 0.15),
                             withAlpha(hub.color, emphasised ? 0.8 : 0.2));
        p.setPen(QPen(QBrush(line), (m_selected == hub.id ? 2.4 : 1.4) * thin, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, end);
    }
    // Spokes from each hub to its satellites.
    for (size_t i = 0; i < m_plan.satellites.size(); ++i) {
        const SatelliteLook& sat = m_satLooks[i];
        const SatellitePoint& at = m_plan.satellites[i];
        p.setPen(QPen(withAlpha(sat.color, satelliteSpokeAlpha(sat)), 1.0));
        p.drawLine(at.hub, at.hub + (at.point - at.hub) * m_t);
    }
}

qreal OrbitView::satelliteSpokeAlpha(const SatelliteLook& sat) const
{
    const bool inSelection = m_selected.isEmpty() || m_selected == sat.area;
    return (sat.has ? 0.45 : 0.16) * (inSelection ? 1 : 0.35);
}

QLinearGradient hubSpokeGradient(const QPointF& centre, const QPointF& hub, const QColor& left, const QColor& right)
{
    // Laid left to right across the box the spoke spans, whichever side its hub is on. A hub
    // (almost) straight above or below the centre spans no width: its spoke is graded along
    // itself instead, so that it still blends the two colours.
    const qreal x0 = std::min(centre.x(), hub.x());
    const qreal x1 = std::max(centre.x(), hub.x());
    QLinearGradient line = x1 - x0 >= 1 ? QLinearGradient(x0, 0, x1, 0) : QLinearGradient(centre, hub);
    line.setColorAt(0, left);
    line.setColorAt(1, right);
    return line;
}

qreal alphaToAdd(qreal under, qreal added)
{
    // Drawn at a over b, the colour covers b + a × (1 − b); that is b + added when
    // a = added / (1 − b).
    if (under >= 1 || under + added >= 1)
        return 1;
    return std::clamp(added / (1 - under), 0.0, 1.0);
}

void OrbitView::paintHover(QPainter& p) const
{
    const LumaqTokens& tk = tokens();
    const QPointF c = m_plan.metrics.centre;
    if (m_hovered.kind == HoverKey::Hub) {
        // A hovered hub outside the selection gets its strong spoke back.
        for (size_t i = 0; i < m_hubLooks.size(); ++i) {
            const HubLook& hub = m_hubLooks[i];
            if (hub.id != m_hovered.id || m_selected.isEmpty() || m_selected == hub.id)
                continue;
            // Over the faint spoke of the kept layer: together they show the strong alphas.
            const QLinearGradient line =
                hubSpokeGradient(c, m_plan.hubs[i].point, withAlpha(tk.accent, alphaToAdd(0.15, 0.55 - 0.15)),
                                 withAlpha(hub.color, alphaToAdd(0.2, 0.8 - 0.2)));
            p.setPen(QPen(QBrush(line), 1.4 * std::max(m_plan.metrics.scale, 0.8), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c, c + (m_plan.hubs[i].point - c) * m_t);
        }
    } else if (m_hovered.kind == HoverKey::Satellite) {
        // A hovered satellite's spoke is 0.4 stronger: drawn over the one in the kept layer with
        // the alpha that brings the two together to its alpha plus 0.4.
        for (size_t i = 0; i < m_satLooks.size(); ++i) {
            if (m_satLooks[i].id != m_hovered.id)
                continue;
            const SatellitePoint& at = m_plan.satellites[i];
            const qreal over = alphaToAdd(satelliteSpokeAlpha(m_satLooks[i]), kHoverSpokeAlpha);
            p.setPen(QPen(withAlpha(m_satLooks[i].color, over), 1.0));
            p.drawLine(at.hub, at.hub + (at.point - at.hub) * m_t);
        }
    }
}

void OrbitView::paintLoop(QPainter& p, const QRegion& region, qreal value)
{
    const LumaqTokens& tk = tokens();
    const OrbitMetrics& m = m_plan.metrics;
    const QPointF c = m.centre;

    // The arc: 60° of the hub ring, fading in toward its leading end, one turn per loop. Drawn
    // on the raster engine's pool (see orbit_paint.h), then copied.
    const QRect arcBox = arcRegion(value).boundingRect();
    const qreal ratio = devicePixelRatioF();
    const QSize arcPixels = (QSizeF(arcBox.size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (m_arcLayer.width() < arcPixels.width() || m_arcLayer.height() < arcPixels.height())
        m_arcLayer = QImage(arcPixels.expandedTo(m_arcLayer.size()), QImage::Format_ARGB32_Premultiplied);
    m_arcLayer.setDevicePixelRatio(ratio);
    onRasterPool([&] {
        QPainter layer(&m_arcLayer);
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        layer.fillRect(QRectF(QPointF(0, 0), QSizeF(arcPixels) / ratio), Qt::transparent);
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(-QPointF(arcBox.topLeft()));
        const QRectF ring(c.x() - kHubRing * m.kx, c.y() - kHubRing * m.ky, 2 * kHubRing * m.kx, 2 * kHubRing * m.ky);
        const qreal startDeg = -value * 360;  // Qt counts counter-clockwise; the arc turns clockwise
        QConicalGradient sweep(c, startDeg - 60);
        sweep.setColorAt(0, withAlpha(tk.accent, 0.7));
        sweep.setColorAt(60.0 / 360, withAlpha(tk.accent, 0));
        sweep.setColorAt(0.999, withAlpha(tk.accent, 0));
        sweep.setColorAt(1, withAlpha(tk.accent, 0.7));
        layer.setBrush(Qt::NoBrush);
        layer.setPen(QPen(QBrush(sweep), 2.0, Qt::SolidLine, Qt::RoundCap));
        layer.drawArc(ring, qRound(startDeg * 16), -60 * 16);
    });
    QImage arc(m_arcLayer.constBits(), arcPixels.width(), arcPixels.height(), m_arcLayer.bytesPerLine(),
               m_arcLayer.format());  // the drawn part, without a copy
    arc.setDevicePixelRatio(ratio);
    copyInto(p, region, arcBox.topLeft(), arc);

    if (m_t < 1)
        return;
    // The dots travelling down the spokes are copies of one picture per area, faded.
    const int hubs = int(m_plan.hubs.size());
    for (int i = 0; i < hubs; ++i) {
        const HubLook& hub = m_hubLooks[i];
        if (hub.lit <= 0)
            continue;
        const bool emphasised =
            m_selected.isEmpty() || m_selected == hub.id || (m_hovered.kind == HoverKey::Hub && m_hovered.id == hub.id);
        const QImage& dot = m_dots[size_t(i)];
        const QPointF half = QPointF(dot.width(), dot.height()) / (2 * dot.devicePixelRatio());
        for (int j = 0; j < 2; ++j) {
            const qreal phase = frac(value * 1.6 + qreal(i) / hubs + 0.5 * j);
            const QPointF at = m_plan.hubs[i].point + (c - m_plan.hubs[i].point) * phase;
            p.setOpacity(std::sin(phase * M_PI) * (emphasised ? 0.9 : 0.3));
            copyInto(p, region, at - half, dot);
        }
    }
    p.setOpacity(1);
    // The pulses are copied from pictures drawn once per phase.
    for (size_t i = 0; i < m_satLooks.size(); ++i) {
        if (m_satLooks[i].high <= 0)
            continue;
        const qreal q = frac(value * 3 + 0.17 * qreal(i));
        const QImage& ring = m_pulses[size_t(std::min(int(q * kPulsePhases), kPulsePhases - 1))];
        const QPointF half = QPointF(ring.width(), ring.height()) / (2 * ring.devicePixelRatio());
        copyInto(p, region, m_plan.satellites[i].point - half, ring);
    }
}

void OrbitView::ensurePulses()
{
    const qreal ratio = devicePixelRatioF();
    const qreal radius = m_plan.metrics.satelliteRadius;
    const QColor danger = tokens().danger;
    const qreal dotRadius = 2.4 * std::max(m_plan.metrics.scale, 0.8);
    if (m_dots.size() != m_hubLooks.size() || m_dotKey != std::tuple(ratio, dotRadius)) {
        m_dotKey = {ratio, dotRadius};
        m_dots.clear();
        const int side = 2 * qCeil(dotRadius + 1);
        onRasterPool([&] {
            for (const HubLook& hub : m_hubLooks) {
                QImage dot(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
                dot.setDevicePixelRatio(ratio);
                dot.fill(Qt::transparent);
                QPainter dp(&dot);
                dp.setRenderHint(QPainter::Antialiasing);
                dp.setPen(Qt::NoPen);
                dp.setBrush(hub.color);
                dp.drawEllipse(QPointF(side / 2.0, side / 2.0), dotRadius, dotRadius);
                dp.end();
                m_dots.push_back(std::move(dot));
            }
        });
    }
    if (m_pulses.size() == size_t(kPulsePhases) && m_pulseKey == std::tuple(ratio, radius, danger))
        return;
    m_pulseKey = {ratio, radius, danger};
    m_pulses.clear();
    // Big enough for the widest ring and its pen; an even size keeps the centre on a pixel edge.
    const int side = 2 * qCeil(1.6 * radius + 2);
    onRasterPool([&] {
        for (int k = 0; k < kPulsePhases; ++k) {
            const qreal q = (k + 0.5) / kPulsePhases;
            QImage ring(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
            ring.setDevicePixelRatio(ratio);
            ring.fill(Qt::transparent);
            QPainter rp(&ring);
            rp.setRenderHint(QPainter::Antialiasing);
            rp.setPen(QPen(withAlpha(danger, 0.55 * (1 - q)), 2.0));
            const qreal r = (1.05 + 0.55 * q) * radius;
            rp.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
            rp.end();
            m_pulses.push_back(std::move(ring));
        }
    });
}

void OrbitView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (m_plan.hubs.empty()) {
        p.fillRect(event->rect(), tokens().surface);
        return;
    }
    ensureGlow();
    ensurePulses();
    const bool entering = m_t < 1;
    // The entrance changes the background on every frame: drawn afresh into the same picture
    // the orbit keeps afterwards (a picture this size is slow to make: its memory is new).
    if (entering) {
        renderLayer(m_background, m_v < 1);
        m_backgroundKey = {};
    } else {
        ensureBackground();
    }
    // Box by box: a plain rectangle copy is much cheaper than one copy under a ragged clip.
    const qreal ratio = devicePixelRatioF();
    for (const QRect& box : event->region()) {
        const QRectF from(QPointF(box.topLeft()) * ratio, QSizeF(box.size()) * ratio);
        p.drawImage(QRectF(box), m_background, from);
    }
    p.setClipRegion(event->region());
    p.setRenderHint(QPainter::Antialiasing);
    paintHover(p);
    p.setClipping(false);
    paintLoop(p, event->region(), m_loop);
}

}  // namespace davi
