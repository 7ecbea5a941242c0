/*
 * Turns a category id into a persona and paints it, along with the typing dots, the breathing dot
 * and the sparkle mark. The category gives an avatar id and a title, the avatar id gives an image
 * stem, and the stem either completes an asset path or picks the colours and mark of a drawn
 * figure. A figure resolves its stem once, in its constructor, so another category needs another
 * widget. The two animated marks start a looping animation when shown and stop it when hidden.
 */
#include "widgets/chat/persona.h"

#include "widgets/common/icons.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

// The match is exact and case-sensitive. Categories may share an avatar and still differ in title:
// "tax" and "property" both give the clerk, one as "Tax consultant", the other as "Property
// consultant".
Specialist specialistFor(const std::optional<QString>& key)
{
    static const QHash<QString, Specialist> table = {
        {"health", {"doctor", "Doctor"}},
        {"sports", {"coach", "Fitness coach"}},
        {"wellbeing", {"counsellor", "Wellbeing counsellor"}},
        {"finance", {"finance", "Finance specialist"}},
        {"banking", {"finance", "Finance specialist"}},
        {"money", {"finance", "Finance specialist"}},
        {"tax", {"clerk", "Tax consultant"}},
        {"government", {"clerk", "Documents clerk"}},
        {"property", {"clerk", "Property consultant"}},
        {"astro", {"astrologer", "Astrologer"}},
        {"family", {"teacher", "Family guide"}},
        {"school", {"teacher", "Teacher"}},
        {"eldercare", {"homemaker", "Care companion"}},
        {"home", {"homemaker", "Home manager"}},
        {"vehicle", {"mechanic", "Mechanic"}},
        {"travel", {"traveler", "Travel planner"}},
        {"cooking", {"chef", "Chef"}},
        {"food", {"shopper", "Food runner"}},
        {"groceries", {"shopper", "Grocery runner"}},
        {"shopping", {"shopper", "Personal shopper"}},
        {"dining", {"planner", "Dining planner"}},
        {"events", {"planner", "Event planner"}},
        {"entertainment", {"planner", "Entertainment guide"}},
        {"farming", {"farmer", "Farm advisor"}},
        {"college", {"mentor", "Mentor"}},
        {"exams", {"mentor", "Exam mentor"}},
        {"career", {"mentor", "Career mentor"}},
        {"browser", {"techie", "Web assistant"}},
        {"work", {"techie", "Work assistant"}},
        {"automation", {"techie", "Automation assistant"}},
        {"inbox", {"techie", "Inbox assistant"}},
        {"calendar", {"techie", "Calendar assistant"}},
        {"social", {"techie", "Messaging assistant"}},
        {"goals", {"assistant", "Orivel AI"}},
    };
    if (key) {
        auto it = table.find(*key);
        if (it != table.end())
            return *it;
    }
    // Reached both without a key and with a key the table does not hold, so callers always get a
    // usable avatar id and title.
    return {QStringLiteral("assistant"), QStringLiteral("Orivel AI")};
}

// Three avatar ids have a stem of another name; any other id is its own stem and passes through
// unchanged, even one that has no figure.
QString avatarStem(const QString& avatarId)
{
    if (avatarId == u"assistant")
        return QStringLiteral("quorin");
    if (avatarId == u"finance")
        return QStringLiteral("vessa");
    if (avatarId == u"doctor")
        return QStringLiteral("tamrel");
    return avatarId;
}

QString fullAssetFor(const std::optional<QString>& key)
{
    // For example, "banking" gives the avatar "finance", whose stem is "vessa", so the path is
    // "assets/avatars3d/full/vessa.png". Nothing here checks that the asset exists.
    return QStringLiteral("assets/avatars3d/full/") + avatarStem(specialistFor(key).avatarId) + QStringLiteral(".png");
}

namespace {

struct Figure {
    QColor outfit;
    QColor accent;
    int prop;  // 0 none, 1 stethoscope, 2 whistle, 3 glasses, 4 hat, 5 headset, 6 book, 7 star
};

// Keyed by stem, not by avatar id: the finance avatar is found under "vessa". A persona added to
// the specialist table needs an entry here under its stem, or its widget paints the sparkle
// instead.
const QHash<QString, Figure>& figures()
{
    static const QHash<QString, Figure> f = {
        {"quorin", {QColor(0x5b, 0x6c, 0xf0), QColor(0xff, 0xd1, 0x66), 7}},
        {"vessa", {QColor(0x2e, 0x7d, 0x5b), QColor(0xf2, 0xc1, 0x4e), 3}},
        {"tamrel", {QColor(0xf4, 0xf6, 0xf8), QColor(0x3a, 0x8d, 0xde), 1}},
        {"coach", {QColor(0xe5, 0x53, 0x3d), QColor(0xff, 0xff, 0xff), 2}},
        {"counsellor", {QColor(0x9c, 0x7b, 0xd8), QColor(0xf6, 0xe7, 0xff), 0}},
        {"clerk", {QColor(0x44, 0x4f, 0x63), QColor(0xd9, 0xdd, 0xe5), 3}},
        {"astrologer", {QColor(0x32, 0x2e, 0x6e), QColor(0xff, 0xd8, 0x6b), 7}},
        {"teacher", {QColor(0xb5, 0x6a, 0x3c), QColor(0xfa, 0xe3, 0xc4), 6}},
        {"homemaker", {QColor(0xe0, 0x8a, 0x9a), QColor(0xff, 0xf1, 0xd6), 0}},
        {"mechanic", {QColor(0x2f, 0x5f, 0x8f), QColor(0xf0, 0x9a, 0x2a), 4}},
        {"traveler", {QColor(0x2a, 0x9d, 0x8f), QColor(0xe9, 0xc4, 0x6a), 4}},
        {"chef", {QColor(0xf7, 0xf7, 0xf7), QColor(0xd6, 0x45, 0x45), 4}},
        {"shopper", {QColor(0xf4, 0xa2, 0x61), QColor(0x26, 0x46, 0x53), 0}},
        {"planner", {QColor(0x6d, 0x59, 0x7a), QColor(0xe5, 0x6b, 0x6f), 6}},
        {"farmer", {QColor(0x60, 0x8a, 0x3a), QColor(0xe9, 0xc4, 0x6a), 4}},
        {"mentor", {QColor(0x1d, 0x35, 0x57), QColor(0xa8, 0xda, 0xdc), 3}},
        {"techie", {QColor(0x26, 0x32, 0x38), QColor(0x4d, 0xd0, 0xe1), 5}},
    };
    return f;
}

}  // namespace

bool personaFigureExists(const QString& stem)
{
    return figures().contains(stem);
}

// The initialisers rely on the declaration order of the members: m_drawable is worked out from
// m_stem, so m_stem has to be declared before it.
SpecialistFull::SpecialistFull(const std::optional<QString>& key, int height, QWidget* parent)
    : QWidget(parent), m_height(height), m_stem(avatarStem(specialistFor(key).avatarId)),
      m_drawable(personaFigureExists(m_stem))
{
    setPlainToolTip(this, specialistFor(key).title);
    // The width is rounded up so the figure is not cut at the right: a height of 90 gives 49.5,
    // hence a widget 50 pixels wide. Painting still uses the unrounded width.
    setFixedSize(qCeil(figureWidth()), height);
    // The widget has to receive mouse events itself for its tooltip to appear.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

QSize SpecialistFull::sizeHint() const
{
    return QSize(qCeil(figureWidth()), m_height);
}

// Everything is placed as a fraction of the width and height, so the figure scales with the height
// given. The parts are painted from back to front, and moving one changes what covers what: torso,
// neck, head, hair, face, then the mark.
void SpecialistFull::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = figureWidth();
    const qreal h = m_height;
    if (!m_drawable) {
        const qreal s = 0.3 * h;
        Icons::paint(p, Icon::Sparkles, QRectF((w - s) / 2, h - s, s, s), tokens().accent);
        return;
    }
    const Figure f = figures().value(m_stem);
    const QColor skin(0xf1, 0xc2, 0x9a);
    const QColor hair = m_stem == u"astrologer" ? QColor(0xcf, 0xd2, 0xdc) : QColor(0x4a, 0x32, 0x28);
    // Body: a rounded torso with shoulders, standing on the box's bottom.
    const qreal headR = w * 0.22;
    // At height 200 the width is 110, the head's centre is at y 40 and its radius 24.2, or about
    // 27.1 vertically. The head then ends near y 67, just above the shoulders at 72, and the neck,
    // from about 57 to 73, bridges the gap.
    const qreal headCy = h * 0.2;
    QPainterPath body;
    body.moveTo(w * 0.08, h);
    body.lineTo(w * 0.1, h * 0.5);
    body.quadTo(w * 0.12, h * 0.38, w * 0.3, h * 0.36);
    body.lineTo(w * 0.7, h * 0.36);
    body.quadTo(w * 0.88, h * 0.38, w * 0.9, h * 0.5);
    body.lineTo(w * 0.92, h);
    body.closeSubpath();
    p.setPen(QPen(f.outfit.darker(130), qMax(1.0, h / 80)));
    p.setBrush(f.outfit);
    p.drawPath(body);
    // Neck and head.
    p.setPen(Qt::NoPen);
    p.setBrush(skin.darker(108));
    p.drawRect(QRectF(w * 0.42, headCy + headR * 0.7, w * 0.16, h * 0.08));
    p.setBrush(skin);
    p.drawEllipse(QPointF(w / 2, headCy), headR, headR * 1.12);
    // Hair.
    p.setBrush(hair);
    QPainterPath hairPath;
    hairPath.moveTo(w / 2 - headR, headCy);
    // The curve peaks at three quarters of its control height, 1.125 head radii above the centre,
    // which just covers the top of the head at 1.12. The second curve comes back lower across the
    // forehead as the hairline.
    hairPath.cubicTo(w / 2 - headR, headCy - headR * 1.5, w / 2 + headR, headCy - headR * 1.5, w / 2 + headR, headCy);
    hairPath.quadTo(w / 2, headCy - headR * 0.55, w / 2 - headR, headCy);
    p.drawPath(hairPath);
    // Eyes and smile.
    p.setBrush(QColor(0x2b, 0x2b, 0x2b));
    p.drawEllipse(QPointF(w / 2 - headR * 0.38, headCy + headR * 0.1), headR * 0.09, headR * 0.12);
    p.drawEllipse(QPointF(w / 2 + headR * 0.38, headCy + headR * 0.1), headR * 0.09, headR * 0.12);
    p.setPen(QPen(QColor(0x9a, 0x4a, 0x3a), qMax(0.8, h / 110), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, so 200 to
    // 340 degrees is the lower part of the ellipse: a smile.
    p.drawArc(QRectF(w / 2 - headR * 0.35, headCy + headR * 0.25, headR * 0.7, headR * 0.45), 200 * 16, 140 * 16);
    // The persona's mark.
    const qreal lw = qMax(1.0, h / 60);
    // Accent pen and empty brush are the starting state for each mark; a case that needs a fill or
    // another pen sets it itself. The glasses depend on the empty brush, since filled lenses would
    // hide the eyes painted before.
    p.setPen(QPen(f.accent, lw, Qt::SolidLine, Qt::RoundCap));
    switch (f.prop) {
    case 1:  // stethoscope
        // The lower half of an ellipse whose lowest point is at 0.61 of the height, so the disc at
        // 0.62 hangs from the end of the loop.
        p.drawArc(QRectF(w * 0.3, h * 0.36, w * 0.4, h * 0.25), 180 * 16, 180 * 16);
        p.setBrush(f.accent);
        p.drawEllipse(QPointF(w * 0.5, h * 0.62), lw * 1.6, lw * 1.6);
        break;
    case 2:  // whistle cord
        p.drawLine(QPointF(w * 0.36, h * 0.37), QPointF(w * 0.5, h * 0.58));
        p.drawLine(QPointF(w * 0.64, h * 0.37), QPointF(w * 0.5, h * 0.58));
        break;
    case 3:  // glasses
        p.setPen(QPen(QColor(0x22, 0x22, 0x22), lw * 0.8));
        p.drawEllipse(QPointF(w / 2 - headR * 0.38, headCy + headR * 0.1), headR * 0.27, headR * 0.24);
        p.drawEllipse(QPointF(w / 2 + headR * 0.38, headCy + headR * 0.1), headR * 0.27, headR * 0.24);
        break;
    case 4: {  // hat
        p.setPen(Qt::NoPen);
        p.setBrush(f.accent);
        // Spans 1.25 to 0.65 head radii above the head's centre, so it covers the crown of the
        // hair, which peaks at 1.125, and leaves the face free.
        p.drawRoundedRect(QRectF(w / 2 - headR * 1.05, headCy - headR * 1.25, headR * 2.1, headR * 0.6), 3, 3);
        break;
    }
    case 5:  // headset
        p.setPen(QPen(f.accent, lw * 1.2));
        p.drawArc(QRectF(w / 2 - headR * 1.1, headCy - headR * 1.2, headR * 2.2, headR * 2.2), 10 * 16, 160 * 16);
        break;
    case 6:  // book
        p.setPen(Qt::NoPen);
        p.setBrush(f.accent);
        p.drawRoundedRect(QRectF(w * 0.56, h * 0.62, w * 0.26, h * 0.16), 2, 2);
        break;
    case 7: {  // star badge
        const qreal r = w * 0.07;
        Icons::paint(p, Icon::Sparkles, QRectF(w * 0.58, h * 0.45, r * 3, r * 3), f.accent);
        break;
    }
    // Figures with prop 0 land here and get a plain accent line down the middle of the torso.
    default: p.drawLine(QPointF(w * 0.5, h * 0.4), QPointF(w * 0.5, h * 0.9)); break;
    }
}

// ---- typing dots

TypingIndicator::TypingIndicator(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Assistant is thinking"));
    // A live notice: screen readers speak it as it shows.
    ScreenReader::setRole(this, QAccessible::Notification);
    setFixedSize(sizeHint());
}

// Created on first use, so m_anim stays null until the dots are first shown; running() and
// hideEvent() check for that.
QVariantAnimation* TypingIndicator::animation()
{
    if (!m_anim) {
        m_anim = new QVariantAnimation(this);
        m_anim->setStartValue(0.0);
        m_anim->setEndValue(1.0);
        m_anim->setDuration(1400);
        m_anim->setLoopCount(-1);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setValue(v.toReal()); });
    }
    return m_anim;
}

bool TypingIndicator::running() const
{
    return m_anim && m_anim->state() == QAbstractAnimation::Running;
}

void TypingIndicator::setValue(qreal v)
{
    m_value = v;
    update();
}

// The wave rises over the first half of the cycle and falls over the second, smoothed at both
// ends. Each dot runs 0.18 of a cycle ahead of the one to its left: at v = 0 the lifts are 0,
// about 0.30 and about 0.81. The wrap at 1.0 makes v = 1 look like v = 0, so the loop has no jump.
qreal TypingIndicator::lift(qreal v, int dot)
{
    const qreal t = std::fmod(v + 0.18 * dot, 1.0);
    const qreal w = t < 0.5 ? 2 * t : 2 * (1 - t);
    return w * w * (3 - 2 * w);
}

void TypingIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const qreal s = lift(m_value, i);
        QColor c = tokens().mutedText;
        c.setAlphaF(c.alphaF() * (0.35 + 0.65 * s));
        p.setBrush(c);
        // Each dot is 7 wide in a cell of 12, with 2.5 on either side, which fills the hint's
        // width of 36. The lift raises a dot by up to 3 pixels and takes its alpha from 35 % to
        // 100 % of the muted colour.
        const qreal x = 2.5 + i * 12;
        const qreal y = height() / 2.0 - 3.5 - 3 * s;
        p.drawEllipse(QRectF(x, y, 7, 7));
    }
}

void TypingIndicator::showEvent(QShowEvent*)
{
    animation()->start();
}

void TypingIndicator::hideEvent(QHideEvent*)
{
    if (m_anim)
        m_anim->stop();
}

// ---- pulsing dot

PulsingDot::PulsingDot(QColor color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_anim(new QVariantAnimation(this))
{
    setFixedSize(7, 7);
    // The value is the time into one breath: up for 1100 ms, down for 1100 ms.
    m_anim->setStartValue(0);
    m_anim->setEndValue(2 * kPulseHalfMs);
    m_anim->setDuration(2 * kPulseHalfMs);
    m_anim->setLoopCount(-1);
    // The value only triggers the repaint; the opacity is worked out from the animation's current
    // time.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

qreal PulsingDot::opacityAt(int ms)
{
    static const QEasingCurve ease(QEasingCurve::InOutCubic);
    // The double modulo also brings negative times into 0 to 2199: -100 becomes 2100. A time of
    // 2750 wraps to 550, halfway up, where the easing gives 0.5 and the opacity is 0.625.
    ms = ((ms % (2 * kPulseHalfMs)) + 2 * kPulseHalfMs) % (2 * kPulseHalfMs);
    const qreal up = ms < kPulseHalfMs ? qreal(ms) / kPulseHalfMs : qreal(2 * kPulseHalfMs - ms) / kPulseHalfMs;
    return 0.25 + 0.75 * ease.valueForProgress(up);
}

bool PulsingDot::running() const
{
    return m_anim->state() == QAbstractAnimation::Running;
}

qreal PulsingDot::opacity() const
{
    // A dot whose animation is not running is fully opaque rather than stuck at a faint moment of
    // its breath.
    return running() ? opacityAt(m_anim->currentTime()) : 1.0;
}

int PulsingDot::breaths() const
{
    return running() ? m_anim->currentLoop() : 0;
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = m_color;
    c.setAlphaF(opacity());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(rect()));
}

void PulsingDot::showEvent(QShowEvent*)
{
    m_anim->start();
}

void PulsingDot::hideEvent(QHideEvent*)
{
    m_anim->stop();
}

SparkleMark::SparkleMark(int circle, int icon, bool outlined, QWidget* parent)
    : QWidget(parent), m_circle(circle), m_icon(icon), m_outlined(outlined)
{
    setFixedSize(circle, circle);
}

void SparkleMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LumaqTokens& t = tokens();
    if (m_outlined) {
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.surface);
        // Half a pixel inward keeps the one-pixel outline, which is centred on the path, inside
        // the widget instead of clipped at its edge.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const qreal o = (m_circle - m_icon) / 2.0;
    Icons::paint(p, Icon::Sparkles, QRectF(o, o, m_icon, m_icon), m_outlined ? t.text : t.accent);
}
