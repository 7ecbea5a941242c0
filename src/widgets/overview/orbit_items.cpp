/*
 * Draws the round items of the orbit, which are the area hubs, the dashboard satellites and the
 * hero in the middle, and tracks the pointer over them. OrbitItem holds the common part: a
 * subclass states its unscaled size and disc and paints itself into a cached sprite, which place()
 * and setFade() only draw differently. The sprite reaches the screen through the item's own
 * paintEvent or, with setDrawnByParent on, through paintInto(), which needs ensureSprite() called
 * before it. A change of content has to go through refresh(), or the old sprite stays in use.
 */
#include "widgets/overview/orbit_items.h"

#include "api/timings.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/common/chip.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icons.h"
#include "widgets/common/line_height.h"
#include "widgets/common/plain_text.h"
#include "widgets/overview/orbit_paint.h"
#include "widgets/overview/overview_panels.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/focus_visible.h"
#include "widgets/theme/theme.h"

#include <QConicalGradient>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace davi {

namespace {

// A soft shadow of a disc: a radial fade from `color` at the disc's rim to nothing `blur` beyond.
void discShadow(QPainter& p, const QPointF& centre, qreal radius, qreal blur, const QColor& color)
{
    // With radius 30 and blur 10 the rim lies at 0.75 of the gradient: full colour up to 0.6, 35 %
    // of its alpha at about 0.84, nothing at 1. The middle is filled too, so the disc has to be
    // painted after its shadow.
    const qreal outer = radius + blur;
    QRadialGradient g(centre, outer);
    const qreal rim = radius / outer;
    g.setColorAt(0, color);
    g.setColorAt(std::max(0.0, rim - 0.15), color);
    g.setColorAt(std::min(1.0, rim + (1 - rim) * 0.35), withAlpha(color, color.alphaF() * 0.35));
    g.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
}

QFont sized(qreal pixels, int weight)
{
    QFont f;
    // Qt takes no pixel size below 1.
    f.setPixelSize(std::max(1, qRound(pixels)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A text box behind labels on the orbit, so rings and spokes do not run through the words.
void backdrop(QPainter& p, const QRectF& box)
{
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(tokens().surface, 0.86));
    p.drawRoundedRect(box, 8, 8);
}

}  // namespace

// ---- OrbitItem

OrbitItem::OrbitItem(QWidget* parent) : QAbstractButton(parent), m_tipTimer(new QTimer(this))
{
    // Without tracking, moves arrive only while a button is held, and the hover over the disc
    // could not be followed.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setOwnFocusMark(this);  // the disc is ringed, not the label under it
    m_tipTimer->setSingleShot(true);
    connect(m_tipTimer, &QTimer::timeout, this, [this] {
        if (!m_over || m_tip.isEmpty())
            return;
        const QPoint at = mapToGlobal(discCentre() + QPoint(0, height() / 4));
        if (m_twoLineTip)
            showPlainToolTip(at, m_tip, m_tipLine, this);
        else
            showPlainToolTip(at, m_tip, this);
    });
}

void OrbitItem::place(const QPointF& topLeft, qreal scale)
{
    // topLeft is the corner of the box at scale 1, and the item scales about that box's centre. A
    // base of 100 × 100 at (10, 10) with scale 0.5 gives a box of 50 × 50 at (35, 35). A negative
    // scale counts as 0.
    m_topLeft = topLeft;
    m_scale = scale;
    const QSizeF base = baseSize();
    const QPointF centre = topLeft + QPointF(base.width() / 2, base.height() / 2);
    const QSizeF size = base * std::max(scale, 0.0);
    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
    // Rounded outward to whole pixels so that no edge is cut off; m_topLeft keeps the exact
    // position for drawing.
    const QRect snapped = box.toAlignedRect();
    if (snapped != geometry())
        setGeometry(snapped);
    // Close to zero the item is hidden and takes no pointer or focus; paintInto() stops at the
    // same limit.
    setVisible(scale > 0.01);
    update();
}

void OrbitItem::setFade(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

QPointF OrbitItem::toBase(const QPointF& pos) const
{
    const QSizeF base = baseSize();
    // drawScale() is included, so what can be hit is as large as the disc shown. A scale of 0 is
    // replaced by 1 to keep the division below valid. With k = 0.5, a base 100 wide and a widget
    // 50 wide, x = 35 maps to (35 - 25) / 0.5 + 50 = 70.
    const qreal k = (m_scale > 0 ? m_scale : 1) * drawScale();
    const QPointF mid(width() / 2.0, height() / 2.0);
    return (pos - mid) / k + QPointF(base.width() / 2, base.height() / 2);
}

QPoint OrbitItem::discCentre() const
{
    // The mapping of toBase() run the other way, from unscaled units to the widget; the two must
    // use the same factor.
    const QSizeF base = baseSize();
    const qreal k = (m_scale > 0 ? m_scale : 1) * drawScale();
    const QPointF mid(width() / 2.0, height() / 2.0);
    return ((discRect().center() - QPointF(base.width() / 2, base.height() / 2)) * k + mid).toPoint();
}

bool OrbitItem::hitButton(const QPoint& pos) const
{
    // QAbstractButton asks this for presses as well, so labels, shadow and corners of the widget
    // do not react to a click.
    const QRectF disc = discRect();
    const QPointF d = toBase(pos) - disc.center();
    const qreal r = disc.width() / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void OrbitItem::setTip(const QString& text, int delayMs)
{
    m_tip = text;
    m_tipLine.clear();
    m_twoLineTip = false;
    m_tipTimer->setInterval(delayMs);
    setAccessibleDescription(text);
}

void OrbitItem::setTip(const QString& title, const QString& line, int delayMs)
{
    m_tip = title;
    m_tipLine = line;
    // The flag tells the two forms apart, not an empty m_tipLine, so a title with an empty line
    // still counts as the two-line form, here and in shownTip().
    m_twoLineTip = true;
    m_tipTimer->setInterval(delayMs);
    setAccessibleDescription(tipText());
}

QString OrbitItem::shownTip() const
{
    return m_twoLineTip ? plainToolTip(m_tip, m_tipLine) : plainToolTip(m_tip);
}

void OrbitItem::setOver(bool over)
{
    // Moves within the disc end here; otherwise they would restart the tip's delay and the hover
    // animation over and over.
    if (m_over == over)
        return;
    m_over = over;
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (over) {
        m_tipTimer->start();
    } else {
        m_tipTimer->stop();
        // Another widget's tip may be showing by now, so only one with this item's own text is
        // taken down.
        if (QToolTip::isVisible() && QToolTip::text() == shownTip())
            QToolTip::hideText();
    }
    // The item's own reaction comes before the signal, so receivers find its hover animation
    // already started.
    overChanged(over);
    emit hoverChanged(over);
}

void OrbitItem::mouseMoveEvent(QMouseEvent* event)
{
    setOver(hitButton(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void OrbitItem::enterEvent(QEnterEvent* event)
{
    // Entering the widget's box is not yet entering the disc, so the position is tested here too.
    setOver(hitButton(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void OrbitItem::leaveEvent(QEvent* event)
{
    setOver(false);
    QAbstractButton::leaveEvent(event);
}

void OrbitItem::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // The focus ring is drawn over the sprite in paintEvent(), so a repaint is enough and the
    // sprite stays valid.
    update();
}

void OrbitItem::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void OrbitItem::invalidate()
{
    m_spriteValid = false;
    update();
}

void OrbitItem::refresh()
{
    invalidate();
}

void OrbitItem::setDrawnByParent(bool drawn)
{
    if (drawn == m_drawnByParent)
        return;
    m_drawnByParent = drawn;
    // The item's own picture has to appear or vanish with the switch, so that it is not shown
    // twice.
    update();
}

void OrbitItem::ensureSprite()
{
    // The sprite is remade when its content is stale or the ratio has changed, as on a move to a
    // screen of another density. A base 100 wide, a screen ratio of 2 and a spriteScale() of 1.5
    // make 300 pixels; since that ratio is stored in the image, paintBase() still draws in base
    // units.
    const qreal ratio = devicePixelRatioF() * spriteScale();
    if (m_spriteValid && qFuzzyCompare(m_sprite.devicePixelRatio(), ratio))
        return;
    const QSize pixels = (baseSize() * ratio).toSize();
    // At least one pixel each way, because a painter cannot open an empty image.
    m_sprite = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_sprite.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and paintBase() does not cover the whole box.
    m_sprite.fill(Qt::transparent);
    QPainter sp(&m_sprite);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.setRenderHint(QPainter::TextAntialiasing);
    paintBase(sp);
    m_spriteValid = true;
}

void OrbitItem::paintInto(QPainter& p) const
{
    // Being const, this cannot make the sprite: a stale or missing one is not drawn at all.
    if (m_scale <= 0.01 || !m_spriteValid)
        return;
    // Exact comparisons work here because place() stores the scale unchanged and entranceScale()
    // ends on an exact 1.
    if (m_scale == 1 && drawScale() == 1 && spriteScale() == 1 && m_opacity >= 1) {
        // Settled: copied one to one, far cheaper than a resampled draw.
        p.drawImage(snapped(m_topLeft, m_sprite.devicePixelRatio()), m_sprite);
        return;
    }
    const QSizeF base = baseSize();
    const qreal k = m_scale * drawScale();
    p.save();
    p.setOpacity(m_opacity);
    p.translate(m_topLeft + QPointF(base.width() / 2, base.height() / 2));
    p.scale(k, k);
    p.translate(-base.width() / 2, -base.height() / 2);
    // The source rectangle counts image pixels, not base units, hence the sprite's full pixel
    // size.
    p.drawImage(QRectF(QPointF(0, 0), base), m_sprite, QRectF(QPointF(0, 0), QSizeF(m_sprite.size())));
    p.restore();
}

void OrbitItem::paintEvent(QPaintEvent* event)
{
    if (m_drawnByParent)
        return;
    ensureSprite();
    const QSizeF base = baseSize();
    const qreal headroom = spriteScale();
    QPainter p(this);
    const bool ringed = FocusVisible::shows(this);
    // A focused item goes the longer way, since its ring is drawn on top with the same transform.
    if (m_scale == 1 && drawScale() == 1 && headroom == 1 && m_opacity >= 1 && !ringed) {
        // At rest the picture is copied one to one (see orbit_paint.h): resampling it would cost
        // a pass over every row on every repaint the loop causes nearby.
        copyInto(p, event->region(), m_topLeft - QPointF(pos()), m_sprite);
        return;
    }
    // Taken from the widget's real width, which place() rounded outward, and not from m_scale: a
    // base of 100 at scale 0.5 may stand in 51 pixels and is then drawn at 0.51.
    const qreal k = width() / base.width() * drawScale();
    // Smoothing only for the hover growth: at rest the picture is drawn (almost) one to one, and
    // the entrance passes too fast for the difference to show.
    p.setRenderHint(QPainter::SmoothPixmapTransform, drawScale() > 1.001 && std::abs(k / headroom - 1) > 0.03);
    p.setOpacity(m_opacity);
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(k, k);
    p.translate(-base.width() / 2, -base.height() / 2);
    p.drawImage(QRectF(QPointF(0, 0), base), m_sprite, QRectF(QPointF(0, 0), QSizeF(m_sprite.size())));
    if (ringed) {
        const QRectF disc = discRect();
        p.setBrush(Qt::NoBrush);
        // The painter is scaled by k, so dividing by it keeps the ring 2 pixels wide at any size.
        p.setPen(QPen(tokens().accent, 2 / k));
        p.drawEllipse(disc.adjusted(-3, -3, 3, 3));
    }
}

// ---- OrbitHub

namespace {

// Free space above the disc for its shadow; half as much is left under the labels.
constexpr qreal kHubShadowRoom = 16;

qreal c2Of(qreal s)
{
    // Labels shrink less than discs, to stay readable: at scale 0.6 the text is still sized for
    // 0.85.
    return std::clamp(s, 0.85, 1.0);
}

}  // namespace

OrbitHub::OrbitHub(HubInfo info, qreal scale, QWidget* parent) : OrbitItem(parent), m_info(std::move(info)), m_s(scale)
{
    setCheckable(false);
    describe();
}

void OrbitHub::setInfo(HubInfo info, qreal scale)
{
    m_info = std::move(info);
    m_s = scale;
    describe();
    refresh();
}

void OrbitHub::describe()
{
    setAccessibleName(m_info.title);
    setTip(QStringLiteral("%1: %2 of %3 with records \u2014 tap to list them")
               .arg(m_info.title)
               .arg(m_info.lit)
               .arg(m_info.count),
           Timings::current().overviewHubTipMs);
    // The size at scale 1, which holds until place() sets the box.
    resize(baseSize().toSize());
}

void OrbitHub::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The selection changes the stroke and shadow inside the sprite, so a plain repaint would show
    // the old look.
    refresh();
}

QString OrbitHub::status() const
{
    // One urgent item is enough to replace the activity counter: high 2 gives "2 need you", high 0
    // gives a text such as "3/5 active".
    return m_info.high < 1 ? activeText(m_info.lit, m_info.count) : QStringLiteral("%1 need you").arg(m_info.high);
}

QPointF OrbitHub::anchor() const
{
    return discRect().center();
}

QSizeF OrbitHub::baseSize() const
{
    const qreal c2 = c2Of(m_s);
    // The height repeats what paintBase() stacks: shadow room, disc, gap, then the two label lines
    // with 6 of padding. Change both together, or the sprite cuts the label box off.
    const qreal labels =
        6 + QFontMetricsF(sized(12 * c2, 700)).height() + QFontMetricsF(sized(10.5 * c2, 500)).height();
    return {140 * m_s, kHubShadowRoom + 62 * m_s + 4 * m_s + labels + kHubShadowRoom / 2};
}

QRectF OrbitHub::discRect() const
{
    // The same 31 × scale that OrbitMetrics uses for hubRadius.
    const qreal r = 31 * m_s;
    return {70 * m_s - r, kHubShadowRoom, 2 * r, 2 * r};
}

void OrbitHub::paintBase(QPainter& p) const
{
    const LumaqTokens& t = tokens();
    const QRectF disc = discRect();
    const QPointF c = disc.center();
    const qreal r = disc.width() / 2;
    const QColor color = m_info.color;
    discShadow(p, c, r, m_selected ? 22 : 12, withAlpha(color, m_selected ? 0.55 : 0.28));
    QRadialGradient fill(c, r);
    // The tint is mixed with the surface beforehand instead of being painted translucent, because
    // the shadow lies under the whole disc and would show through.
    fill.setColorAt(0, blendOver(withAlpha(color, 0.38), t.surface));
    fill.setColorAt(1, blendOver(withAlpha(color, 0.14), t.surface));
    p.setBrush(fill);
    const qreal stroke = m_selected ? 3 : 1.6;
    p.setPen(QPen(color, stroke));
    // A pen straddles its outline, so half the stroke comes off the radius; the outer edge stays
    // on the disc's rim at 1.6 and at 3.
    p.drawEllipse(c, r - stroke / 2, r - stroke / 2);
    paintEmoji(p, disc, m_info.icon, 22 * std::clamp(m_s, 0.8, 1.0));

    const qreal c2 = c2Of(m_s);
    const QFont titleFont = sized(12 * c2, 700);
    const QFont statusFont = sized(10.5 * c2, 500);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(statusFont);
    // The box adds 6 on either side of the text, so this limit keeps it within the widget: at
    // scale 1, 128 of text in a width of 140.
    const qreal maxText = 140 * m_s - 12;
    const QString title = tm.elidedText(m_info.title, Qt::ElideRight, maxText);
    const QString status = this->status();
    const qreal textWidth = std::min(maxText, std::max(tm.horizontalAdvance(title), sm.horizontalAdvance(status)));
    const QRectF box(70 * m_s - textWidth / 2 - 6, disc.bottom() + 4 * m_s, textWidth + 12,
                     tm.height() + sm.height() + 6);
    backdrop(p, box);
    p.setFont(titleFont);
    p.setPen(t.text);
    p.drawText(QRectF(box.left(), box.top() + 3, box.width(), tm.height()), Qt::AlignCenter, title);
    p.setFont(statusFont);
    p.setPen(m_info.high < 1 ? t.subtleText : t.danger);
    p.drawText(QRectF(box.left(), box.top() + 3 + tm.height(), box.width(), sm.height()), Qt::AlignCenter,
               sm.elidedText(status, Qt::ElideRight, maxText));
}

// ---- OrbitSatellite

namespace {

// Space around the disc for the badges, which stick out past its rim.
constexpr qreal kBadgeRoom = 10;
// The full hover size. baseSize() includes it from the start, so growing needs no new geometry.
constexpr qreal kGrowth = 1.18;

}  // namespace

OrbitSatellite::OrbitSatellite(Card card, qreal scale, QWidget* parent)
    : OrbitItem(parent), m_card(std::move(card)), m_s(scale), m_radius(21 * scale),
      m_growth(new QVariantAnimation(this))
{
    m_growth->setDuration(Timings::current().overviewHoverMs);
    connect(m_growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_grow = v.toReal();
        // The growth only scales the finished sprite, so a repaint is enough.
        update();
    });
    describe();
}

void OrbitSatellite::setCard(Card card, qreal scale)
{
    m_card = std::move(card);
    m_s = scale;
    // Must be set before describe(), which resizes the widget to a baseSize() that depends on it.
    m_radius = 21 * scale;
    describe();
    refresh();
}

void OrbitSatellite::describe()
{
    setAccessibleName(m_card.title);
    setTip(m_card.title, m_card.line, Timings::current().overviewSatelliteTipMs);
    resize(baseSize().toSize());
}

OrbitSatellite::Badge OrbitSatellite::badge() const
{
    // The count comes first: a section without data but with an urgent item shows its number, not
    // the plus.
    return m_card.high >= 1 ? Badge::Count : !m_card.has ? Badge::Add : Badge::None;
}

QPointF OrbitSatellite::anchor() const
{
    return discRect().center();
}

QSizeF OrbitSatellite::baseSize() const
{
    // With a radius of 21 the side is 2 × 1.18 × 31 = 73.16, which just holds the disc and its
    // badge room (62) at full growth.
    const qreal side = 2 * kGrowth * (m_radius + kBadgeRoom);
    return {side, side};
}

QRectF OrbitSatellite::discRect() const
{
    const qreal half = kGrowth * (m_radius + kBadgeRoom);
    return {half - m_radius, half - m_radius, 2 * m_radius, 2 * m_radius};
}

void OrbitSatellite::overChanged(bool over)
{
    m_growth->stop();
    // Starting from the present size avoids a jump when the pointer leaves or returns halfway
    // through.
    m_growth->setStartValue(m_grow);
    m_growth->setEndValue(over ? kGrowth : 1.0);
    m_growth->start();
}

void OrbitSatellite::paintBase(QPainter& p) const
{
    const LumaqTokens& t = tokens();
    const QRectF disc = discRect();
    const QPointF c = disc.center();
    const QColor color = m_card.color;
    if (m_card.has) {
        p.setBrush(blendOver(withAlpha(color, 0.22), t.surface));
        p.setPen(QPen(withAlpha(color, 0.9), 1.5));
        p.drawEllipse(c, m_radius - 0.75, m_radius - 0.75);
    } else {
        p.setBrush(blendOver(withAlpha(t.secondSurface, 0.6), t.surface));
        p.setPen(QPen(t.border, 1.0));
        p.drawEllipse(c, m_radius - 0.5, m_radius - 0.5);
    }
    paintEmoji(p, disc, m_card.icon, 16 * std::clamp(m_s, 0.8, 1.0), m_card.has ? 1.0 : 0.5);

    if (badge() == Badge::Count) {
        QFont f = sized(9.5, 800);
        const QFontMetricsF fm(f);
        const QString text = QString::number(m_card.high);
        const qreal h = fm.height() + 2;
        // At least as wide as high, so one digit sits in a circle. The right edge is fixed below,
        // so longer numbers widen the badge to the left.
        const qreal w = std::max(h, fm.horizontalAdvance(text) + 8);
        const QRectF badge(disc.right() + 4 - w, disc.top() - 4, w, h);
        p.setBrush(t.danger);
        p.setPen(QPen(t.surface, 1.5));
        p.drawRoundedRect(badge, h / 2, h / 2);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    } else if (badge() == Badge::Add) {
        const QRectF plus(disc.right() + 2 - 12, disc.top() - 2, 12, 12);
        p.setPen(Qt::NoPen);
        // A disc of surface colour goes under the icon so that the satellite's rim does not run
        // through it.
        p.setBrush(t.surface);
        p.drawEllipse(plus);
        Icons::paint(p, Icon::AddCircle, plus, t.subtleText);
    }
}

// ---- CenterHero

namespace {

constexpr QRgb kCyan = 0xFF06B6D4;

qreal heroShadowRoom(qreal s)
{
    // Equal to the larger blur in paintBase(), so the shadow of the hovered hero just fits above
    // the ring.
    return 36 * s;
}

// The backdrop behind the counters reaches this far beyond their rows; the hero keeps a little
// room under it.
constexpr int kPillPaddingAcross = 6;
constexpr int kPillPaddingDown = 4;
constexpr int kPillRoomBelow = 7;

const QString kHeroLines[] = {QStringLiteral("Your life"), QStringLiteral("360\u00b0")};

// "Your life" over "360°" at `pixels`, centred on `c`, each line 1.05 of the size apart.
QPainterPath heroWords(QPointF c, int pixels)
{
    const QFont f = sized(pixels, 800);
    const QFontMetricsF fm(f);
    const qreal step = LineHeight{qreal(pixels), 1.05}.pixels();
    // A path instead of drawn text, so that the words can be filled with a gradient and measured
    // against the circle.
    QPainterPath words;
    for (int i = 0; i < 2; ++i) {
        const qreal w = fm.horizontalAdvance(kHeroLines[i]);
        // The terms add up to the line's top plus half a step plus half the ascent. With a step of
        // 20 and an ascent of 18 the baselines lie at c.y - 1 and c.y + 19.
        const qreal baseline =
            c.y() - step + i * step + fm.ascent() - (fm.ascent() - fm.descent()) / 2 + step / 2 - fm.descent() / 2;
        words.addText(QPointF(c.x() - w / 2, baseline), f, kHeroLines[i]);
    }
    return words;
}

// Whether every stroke of `path` lies within `radius` of `c`. The points of a path hold its
// curves (each curve stays inside its control points), so they are all there is to check.
bool withinCircle(const QPainterPath& path, QPointF c, qreal radius)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (QLineF(c, QPointF(e.x, e.y)).length() > radius)
            return false;
    }
    return true;
}

}  // namespace

int heroLabelPixels(qreal s)
{
    const int stated = qRound(27 * std::clamp(s, 0.8, 1.0));
    // Inside the disc with a little air, so that the ring around it never touches a letter.
    const qreal room = (92 / 2.0 - 3) * s;
    // Tries one pixel less at a time until both lines fit the circle. At scale 1 it starts from 27
    // with a room of 43; 6 is the floor and is returned without a test.
    for (int pixels = stated; pixels > 6; --pixels)
        if (withinCircle(heroWords(QPointF(), pixels), QPointF(), room))
            return pixels;
    return 6;
}

CenterHero::CenterHero(const Summary& summary, qreal scale, QWidget* parent)
    : OrbitItem(parent), m_summary(summary), m_s(scale), m_fader(new QVariantAnimation(this)),
      m_avatar(new UserAvatar(qRound(43 * scale), this)), m_pillRow(new QWidget(this)),
      m_labelPixels(heroLabelPixels(scale))
{
    setAccessibleName(QStringLiteral("Your life, 360\u00b0"));
    setFocusPolicy(Qt::NoFocus);
    // The avatar is not shown as a widget of its own; paintBase() renders it into the sprite.
    m_avatar->hide();
    // The counters are the kit's pills in a centred, wrapping row; the row itself is never shown,
    // its pills are drawn into the hero's picture where the row placed them.
    m_pillRow->hide();
    m_pillFlow = new FlowLayout(m_pillRow, 6, 4, Qt::AlignHCenter);
    // Needs m_pillFlow, which it fills, and has to run before the resize below, because baseSize()
    // measures the pills.
    makePills();
    m_fader->setDuration(Timings::current().overviewFadeMs);
    connect(m_fader, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The cross-fade is part of the sprite, so each step has to remake it, unlike the growth
        // of a satellite.
        m_fade = v.toReal();
        refresh();
    });
    resize(baseSize().toSize());
}

void CenterHero::setSummary(const Summary& summary)
{
    m_summary = summary;
    makePills();
    refresh();
}

void CenterHero::makePills()
{
    setTip(m_summary.name, Timings::current().overviewHeroTipMs);
    m_avatar->set(m_summary.avatar, m_summary.name.left(1).toUpper());
    // takeAt() hands over the layout item, and deleting that does not delete its widget. Both go
    // here, or the chips of the former summary would stay behind as children of the row.
    while (QLayoutItem* item = m_pillFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    addSummaryPills(m_pillRow, m_pillFlow, m_summary);
}

QStringList CenterHero::pillTexts() const
{
    QStringList texts;
    for (Chip* chip : pills())
        texts << chip->text();
    return texts;
}

QList<Chip*> CenterHero::pills() const
{
    QList<Chip*> chips;
    for (int i = 0; i < m_pillFlow->count(); ++i)
        if (auto* chip = qobject_cast<Chip*>(m_pillFlow->itemAt(i)->widget()))
            chips << chip;
    return chips;
}

QRectF CenterHero::pillBox() const
{
    // The rows take the hero's width less the backdrop's padding; the backdrop then hugs the
    // widest row, centred under the ring.
    const int width = std::max(1, int(300 * m_s) - 2 * kPillPaddingAcross);
    // A hidden row gets no layout pass of its own, so the chips are placed by hand at each call.
    // The height comes first because it depends on how the chips wrap at this width.
    const int rows = m_pillFlow->heightForWidth(width);
    m_pillRow->resize(width, rows);
    m_pillFlow->setGeometry(QRect(0, 0, width, rows));
    // A null rectangle adds nothing to a union, so without chips the width is 0 and only the
    // padding remains across.
    QRect used;
    for (Chip* chip : pills())
        used |= chip->geometry();
    return {150 * m_s - used.width() / 2.0 - kPillPaddingAcross, discRect().bottom() + 8 * m_s,
            used.width() + 2.0 * kPillPaddingAcross, rows + 2.0 * kPillPaddingDown};
}

QList<QRectF> CenterHero::pillRects() const
{
    // Called before the chips' geometry is read below, because it is what places them.
    const QRectF box = pillBox();
    // The rows were laid out centred on the hero's middle, as the backdrop is.
    const QPointF origin(150 * m_s - m_pillRow->width() / 2.0, box.top() + kPillPaddingDown);
    QList<QRectF> rects;
    for (Chip* chip : pills())
        rects << QRectF(chip->geometry()).translated(origin);
    return rects;
}

void CenterHero::overChanged(bool over)
{
    m_fader->stop();
    m_fader->setStartValue(m_fade);
    m_fader->setEndValue(over ? 1.0 : 0.0);
    m_fader->start();
    // The shadow in paintBase() depends on over(), so the sprite is remade at once and not only at
    // the first step of the fade.
    refresh();
}

QPointF CenterHero::anchor() const
{
    // The box's top-left lies 150 × s left of the centre and 52 × s above it (below the shadow room).
    return {150 * m_s, 52 * m_s + heroShadowRoom(m_s)};
}

QSizeF CenterHero::baseSize() const
{
    // The height follows the pills: a summary whose chips wrap into more rows makes the hero
    // taller, while its width depends on the scale alone.
    return {300 * m_s, pillBox().bottom() + kPillRoomBelow + heroShadowRoom(m_s) / 2};
}

QRectF CenterHero::discRect() const
{
    const qreal d = 99 * m_s;
    return {150 * m_s - d / 2, heroShadowRoom(m_s), d, d};
}

void CenterHero::paintBase(QPainter& p) const
{
    const LumaqTokens& t = tokens();
    const QRectF ring = discRect();
    const QPointF c = ring.center();
    const qreal outer = ring.width() / 2;
    // The coloured ring is what the inner disc leaves free of the outer one: (99 - 92) / 2 = 3.5 ×
    // scale wide.
    const qreal inner = 92 * m_s / 2;
    // On entering, the strong shadow comes at once; on leaving, it holds until the fade has fallen
    // to half.
    const bool strong = over() || m_fade > 0.5;
    discShadow(p, c, outer, (strong ? 36 : 28) * m_s, withAlpha(t.accent, strong ? 0.55 : 0.35));

    QConicalGradient sweep(c, 90);
    // Qt's sweep runs counter-clockwise; the stops are listed so that the colours follow clockwise.
    sweep.setColorAt(0, t.accent);
    sweep.setColorAt(0.25, QColor(0xFFF59E0B));
    sweep.setColorAt(0.5, QColor(0xFF10B981));
    sweep.setColorAt(0.75, QColor(kCyan));
    // The same colour at both ends closes the circle without a seam.
    sweep.setColorAt(1, t.accent);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(c, outer, outer);
    QRadialGradient disc(c, inner);
    disc.setColorAt(0, blendOver(withAlpha(t.accent, 0.18), t.surface));
    disc.setColorAt(1, t.surface);
    p.setBrush(disc);
    p.drawEllipse(c, inner, inner);

    // Words and avatar share the disc with opacities that add up to 1, and whichever is at 0 is
    // skipped. The words get no outline because the pen is still off from the ring.
    if (m_fade < 1) {
        p.save();
        p.setOpacity(1 - m_fade);
        QLinearGradient ink(c.x() - inner, 0, c.x() + inner, 0);
        ink.setColorAt(0, t.accent);
        ink.setColorAt(1, QColor(kCyan));
        p.setBrush(ink);
        p.drawPath(heroWords(c, m_labelPixels));
        p.restore();
    }
    if (m_fade > 0) {
        p.save();
        p.setOpacity(m_fade);
        const int d = 2 * m_avatar->radius();
        // No layout sizes the hidden avatar, so it gets its size here, before it is rendered.
        m_avatar->resize(d, d);
        // DrawChildren without the window background flag keeps a filled square from covering the
        // disc around the avatar.
        m_avatar->render(&p, (c - QPointF(d / 2.0, d / 2.0)).toPoint(), QRegion(), QWidget::DrawChildren);
        p.restore();
    }

    // The counters on a backdrop below the ring: the kit's chips in their wrapping rows, drawn
    // into the picture.
    backdrop(p, pillBox());
    const QList<Chip*> chips = pills();
    // Both lists follow the order of the layout, so one index serves the chip and its place.
    const QList<QRectF> places = pillRects();
    for (int i = 0; i < chips.size(); ++i) {
        p.save();
        // Moving the painter keeps the fractions of the place, which an offset given to render()
        // as a QPoint would lose.
        p.translate(places[i].topLeft());
        chips[i]->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.restore();
    }
}

}  // namespace davi
