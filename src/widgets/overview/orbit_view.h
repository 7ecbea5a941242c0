#pragma once
// The orbit block of the life overview: a W × H box that paints the background (glow, rings, the
// sweeping arc, spokes, travelling dots and pulse rings) and holds the hero, the hubs and the
// satellites. Positions are computed once per layout; the entrance only re-places and scales the
// items, and the loop only repaints the few small places where the arc, dots and pulses move.

#include "widgets/overview/life_areas.h"
#include "widgets/overview/orbit_geometry.h"
#include "widgets/theme/lumaq_tokens.h"

#include <QImage>
#include <QLinearGradient>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <tuple>
#include <vector>

namespace davi {

class CenterHero;
class OrbitHub;
class OrbitSatellite;

// What the pointer is over: a hub (an area id) or a satellite (a category id). Hubs and
// satellites are told apart so that an area and a category of the same name never both light up.
struct HoverKey {
    enum Kind { None, Hub, Satellite };
    Kind kind = None;
    QString id;
    bool operator==(const HoverKey&) const = default;
};

// The extra alpha of a hovered satellite's spoke.
inline constexpr qreal kHoverSpokeAlpha = 0.4;

// The gradient of a hub's spoke: `left` at the left edge of the box the centre and the hub span,
// `right` at its right edge.
QLinearGradient hubSpokeGradient(const QPointF& centre, const QPointF& hub, const QColor& left, const QColor& right);
// The alpha to draw over a line of alpha `under` in the same colour so that the two show as one
// line of alpha `under` + `added` (at most 1).
qreal alphaToAdd(qreal under, qreal added);

class OrbitView : public QWidget {
    Q_OBJECT
public:
    explicit OrbitView(QWidget* parent = nullptr);

    // Builds the hero, hubs and satellites for these records on this geometry.
    void setContent(const Records& records, const OrbitMetrics& metrics);
    // The raw entrance clock, 0 … 1.
    void setIntro(qreal v);
    qreal intro() const { return m_v; }
    qreal t() const { return m_t; }
    // The loop clock, 0 … 1 per turn.
    void setLoop(qreal value);
    qreal loop() const { return m_loop; }
    void setSelected(const QString& areaId);
    void setHovered(const HoverKey& key);

    const OrbitPlan& plan() const { return m_plan; }
    CenterHero* hero() const { return m_hero; }
    const std::vector<OrbitHub*>& hubs() const { return m_hubs; }
    const std::vector<OrbitSatellite*>& satellites() const { return m_satellites; }
    OrbitHub* hub(const QString& areaId) const;
    OrbitSatellite* satellite(const QString& category) const;
    // How many times the background layer was drawn afresh (tests and the benchmark).
    int backgroundRenders() const { return m_backgroundRenders; }
    // Where the loop draws at a loop value (the parts repainted on each tick).
    QRegion loopRegion(qreal value) const;

    QSize sizeHint() const override;

signals:
    void hubHovered(const QString& areaId, bool over);
    void hubTapped(const QString& areaId);
    void satelliteHovered(const QString& category, bool over);
    void satelliteTapped(const QString& category);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct HubLook {
        QString id;
        QColor color;
        int lit = 0;
        bool operator==(const HubLook&) const = default;
    };
    struct SatelliteLook {
        QString id;
        QString area;
        QColor color;
        bool has = false;
        int high = 0;
        bool operator==(const SatelliteLook&) const = default;
    };
    void placeItems();
    qreal satelliteSpokeAlpha(const SatelliteLook& sat) const;
    void paintBackground(QPainter& p) const;
    void paintHover(QPainter& p) const;
    // The arc, the dots and the pulses at a loop value, inside `region`.
    void paintLoop(QPainter& p, const QRegion& region, qreal value);
    // Where the hover emphasis of a key is drawn (its spoke).
    QRect hoverRect(const HoverKey& key) const;
    void ensureGlow();
    QRegion arcRegion(qreal value) const;
    void ensureBackground();
    void ensurePulses();
    // Draws the background into `layer` (made the widget's size in device pixels), and the hubs
    // and satellites over it with `withItems`.
    void renderLayer(QImage& layer, bool withItems);

    OrbitPlan m_plan;
    std::vector<HubLook> m_hubLooks;
    std::vector<SatelliteLook> m_satLooks;
    CenterHero* m_hero = nullptr;
    std::vector<OrbitHub*> m_hubs;
    std::vector<OrbitSatellite*> m_satellites;
    qreal m_v = 0;
    qreal m_t = 0;
    qreal m_loop = 0;
    QString m_selected;
    HoverKey m_hovered;

    // The background layer and everything it was drawn from: a reload that moves a spoke or
    // changes its colour or strength draws it afresh, whatever the counts.
    struct BackgroundKey {
        QSize size;
        qreal ratio = 0;
        qreal t = -1;
        QString selected;
        LumaqTokens tokens;
        OrbitPlan plan;
        std::vector<HubLook> hubs;
        std::vector<SatelliteLook> satellites;
        bool operator==(const BackgroundKey&) const = default;
    };
    BackgroundKey m_backgroundKey;
    QImage m_background;
    int m_backgroundRenders = 0;
    // The glow behind the hero, drawn once per theme and scale.
    QImage m_glow;
    LumaqTokens m_glowTokens;
    qreal m_glowKey = -1;
    QRegion m_lastLoopRegion;
    // The pulse ring around a satellite that needs the user, one picture per phase of its growth.
    std::vector<QImage> m_pulses;
    std::tuple<qreal, qreal, QColor> m_pulseKey;
    // The dot that travels down an area's spokes, one per area, and what they were drawn for.
    std::vector<QImage> m_dots;
    std::tuple<qreal, qreal> m_dotKey;
    // Where the arc is drawn before it is copied (only grows).
    QImage m_arcLayer;
};

}  // namespace davi
