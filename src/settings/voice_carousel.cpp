/*
 * Draws a row of orbs that can be swiped, tapped or moved by key, and a strip of dots that mirrors
 * it. m_current is the voice chosen, while m_position is where the view stands and trails behind
 * it during an animation; m_drag adds the pixels of a swipe in progress. Painting and tap tests
 * both go through orbRect(), so they agree on where an orb is. The two widgets do not know each
 * other: their owner connects the signals and passes the count and current voice to the dots.
 */
#include "settings/voice_carousel.h"

#include "widgets/common/labels.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/focus_visible.h"
#include "widgets/theme/theme.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
// Diameter of the middle orb in pixels. A full page away it is multiplied by kSideScale: 200 ×
// 0.86 = 172.
constexpr qreal kOrb = 200;
constexpr qreal kSideScale = 0.86;
constexpr int kMoveMs = 220;
}  // namespace

std::pair<QColor, QColor> VoiceCarousel::orbColors(int index)
{
    static const std::pair<QRgb, QRgb> table[9] = {
        {0xFF93C5FD, 0xFFE0E7FF}, {0xFFFCA5A5, 0xFFFDE68A}, {0xFF86EFAC, 0xFFBAE6FD},
        {0xFFC4B5FD, 0xFFFBCFE8}, {0xFFFDBA74, 0xFFFEF3C7}, {0xFF67E8F9, 0xFFA5B4FC},
        {0xFFF9A8D4, 0xFFFECACA}, {0xFF6EE7B7, 0xFFD9F99D}, {0xFFFCD34D, 0xFFFCA5A5},
    };
    // In C++ the remainder of a negative number is negative, so 9 is added before the second
    // remainder: -1 gives -1, then 8, the last entry. Index 9 wraps to 0.
    const auto& pair = table[((index % 9) + 9) % 9];
    return {QColor::fromRgba(pair.first), QColor::fromRgba(pair.second)};
}

VoiceCarousel::VoiceCarousel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voiceCarousel"));
    setAccessibleName(QStringLiteral("Voices"));
    setFocusPolicy(Qt::StrongFocus);
    setOwnFocusMark(this);  // its current orb is ringed
    setMinimumHeight(300);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kMoveMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only moves the view; m_current was already set when the move began.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toReal();
        update();
    });
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void VoiceCarousel::setVoices(std::vector<Voice> voices, int start)
{
    m_voices = std::move(voices);
    // Stopped before m_position is set, or a move still running would overwrite it with a position
    // from the old list.
    m_animation->stop();
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs a bound
    // not below the lower one. With five voices a start of 12 becomes 4.
    m_current = std::clamp(start, 0, std::max(0, int(m_voices.size()) - 1));
    m_position = m_current;
    update();
}

void VoiceCarousel::moveTo(int index, bool animate)
{
    if (m_voices.empty())
        return;
    // Callers may pass current ± 1 without checking the ends. At the first voice, -1 becomes 0 and
    // no signal follows.
    index = std::clamp(index, 0, int(m_voices.size()) - 1);
    const bool moved = index != m_current;
    m_current = index;
    m_animation->stop();
    if (animate) {
        // Starts from where the view stands now, so a move that interrupts another continues
        // without a jump. It also runs when the index is unchanged, which brings the view back
        // after a swipe past either end.
        m_animation->setStartValue(m_position);
        m_animation->setEndValue(qreal(index));
        m_animation->start();
    } else {
        m_position = index;
        update();
    }
    // Sent as the move begins, not when the animation ends, and after m_current is set, so a slot
    // that calls current() gets the new voice.
    if (moved)
        emit shownChanged(index);
}

qreal VoiceCarousel::scaleOf(int index) const
{
    // Distance from the middle in pages, at most 1. At a width of 600 a page is 420 pixels;
    // dragging 210 to the left from voice 0 puts it half a page away, so its scale is 1 - 0.14 ×
    // 0.5 = 0.93. The lower bound of 1 avoids dividing by a zero width.
    const qreal distance =
        std::min<qreal>(1.0, std::abs(index - (m_position - m_drag / std::max<qreal>(1, pageWidth()))));
    return 1.0 - (1.0 - kSideScale) * distance;
}

QRectF VoiceCarousel::orbRect(int index) const
{
    // Position counts in pages and drag in pixels, so only the first is multiplied. In the
    // 600-wide case with a drag of -210, the centre of voice 0 goes from 300 to 90.
    const qreal offset = (index - m_position) * pageWidth() + m_drag;
    const qreal size = kOrb * scaleOf(index);
    const QPointF centre(width() / 2.0 + offset, 8 + kOrb / 2.0);
    return {centre.x() - size / 2, centre.y() - size / 2, size, size};
}

void VoiceCarousel::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(m_voices.size()); ++i) {
        const QRectF orb = orbRect(i);
        // The margin of one page is needed because the text boxes are wider than the orb: a name
        // can still reach into view when its orb is already outside.
        if (orb.right() < -pageWidth() || orb.left() > width() + pageWidth())
            continue;
        const auto [first, second] = orbColors(i);
        QLinearGradient gradient(orb.topLeft(), orb.bottomRight());
        gradient.setColorAt(0, first);
        gradient.setColorAt(1, second);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(orb);
        const qreal scale = scaleOf(i);
        const qreal centreX = orb.center().x();
        // Uses the full orb size, not the scaled one, so all names stay on one line at 226 while
        // the orbs shrink.
        const qreal textTop = 8 + kOrb + 18;
        QFont name = Tone::font(22 * scale, QFont::Bold);
        p.setFont(name);
        p.setPen(t.text);
        const QRectF nameBox(centreX - pageWidth() / 2, textTop, pageWidth(), 30);
        p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop, m_voices[size_t(i)].name);
        p.setFont(Tone::font(15 * scale));
        p.setPen(t.mutedText);
        p.drawText(QRectF(centreX - pageWidth() / 2, textTop + 32, pageWidth(), 24), Qt::AlignHCenter | Qt::AlignTop,
                   m_voices[size_t(i)].tagline);
    }
    if (FocusVisible::shows(this) && !m_voices.empty()) {
        // Painted after the loop so that no neighbour covers it. It follows m_current, so during a
        // move it travels in with the new orb.
        p.setPen(QPen(t.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(orbRect(m_current).adjusted(-4, -4, 4, 4));
    }
}

void VoiceCarousel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressAt = event->position();
    m_drag = 0;
}

void VoiceCarousel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    // Measured from the press point each time and not added up, so it is the whole distance.
    m_drag = event->position().x() - m_pressAt.x();
    update();
}

void VoiceCarousel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const qreal dragged = m_drag;
    // Up to 24 pixels of movement still count as a tap, which allows for an unsteady hand.
    if (std::abs(dragged) > 24) {
        // A swipe: the carousel lands on the page nearest to where it was let go.
        const qreal landed = m_position - dragged / pageWidth();
        // The drag is folded into the position before it is cleared, so the orbs stay where they
        // were released and the animation starts there.
        m_position = landed;
        m_drag = 0;
        int target = int(std::lround(landed));
        // A short swipe still turns the page. At a page of 420, a drag of -100 from voice 0 lands
        // at 0.24, which rounds to 0, so the target becomes 1.
        if (target == m_current)
            target += dragged < 0 ? 1 : -1;
        moveTo(target);
        return;
    }
    // Cleared before the test below, so orbs are hit where they rest and not where a small drag
    // had shifted them.
    m_drag = 0;
    // A tap: an orb, also a neighbour at the side, speaks its sample and is not chosen.
    for (int i = 0; i < int(m_voices.size()); ++i) {
        const QRectF orb = orbRect(i);
        const QPointF d = event->position() - orb.center();
        // Tests the circle, not its square: a click in a corner of orbRect() is no hit.
        if (std::hypot(d.x(), d.y()) <= orb.width() / 2) {
            emit sampleRequested(i);
            return;
        }
    }
    update();
}

void VoiceCarousel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: moveTo(m_current - 1); return;
    case Qt::Key_Right: moveTo(m_current + 1); return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_voices.empty())
            emit sampleRequested(m_current);
        return;
    // Other keys go to the base class, which leaves them unaccepted so that a parent can handle
    // them.
    default: QWidget::keyPressEvent(event);
    }
}

// ---- VoiceDots ----------------------------------------------------------------------------------

VoiceDots::VoiceDots(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voiceDots"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void VoiceDots::setState(int count, int current)
{
    m_count = count;
    m_current = current;
    // The dots are drawn, not widgets: a screen reader reads where the carousel stands.
    setAccessibleName(QStringLiteral("Voice %1 of %2").arg(current + 1).arg(count));
    // The size hint depends on the count and the size policy is fixed, so the layout has to be
    // told to ask again.
    updateGeometry();
    update();
}

QRect VoiceDots::dotRect(int index) const
{
    // 8 wide with 4 on each side; the hit box is the dot's whole 16-wide slot.
    return {index * 16, 0, 16, 16};
}

QSize VoiceDots::sizeHint() const
{
    // At least one slot, so the strip keeps its size before any voices are set.
    return {std::max(1, m_count) * 16, 16};
}

void VoiceDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_count; ++i) {
        p.setBrush(i == m_current ? tokens().text : tokens().border);
        p.drawEllipse(QRectF(dotRect(i).center() - QPointF(3.5, 3.5), QSizeF(8, 8)));
    }
}

// Only asks for the move: the highlighted dot changes when the owner calls setState().
void VoiceDots::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_count; ++i)
        if (dotRect(i).contains(event->position().toPoint())) {
            emit requested(i);
            return;
        }
}
