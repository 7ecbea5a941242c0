/*
 * Works out and paints a single fall of confetti. The pieces are derived once and then shared;
 * each frame maps the overlay's time to a piece's own progress, from that to its position, and
 * draws the pieces in flight. The overlay starts its animation on construction, and each tick that
 * moves the progress stores it and asks for a repaint.
 */
#include "screens/signin/confetti.h"

#include "api/timings.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>
#include <cstdint>

namespace {
// splitmix64: tiny, and the same sequence on every platform and standard library.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : m_state(seed) {}
    qreal next()  // uniform in [0, 1)
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits and divides by 2 to the 53rd, which a double holds exactly, so 1
        // is never reached.
        return qreal(z >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t m_state;
};

const QRgb kPalette[] = {0xFF6D28D9, 0xFF06B6D4, 0xFF10B981, 0xFFF59E0B, 0xFFEF4444, 0xFF3B82F6};
}  // namespace

namespace Confetti {

const std::vector<ConfettiPiece>& pieces()
{
    static const std::vector<ConfettiPiece> made = [] {
        std::vector<ConfettiPiece> out;
        out.reserve(kPieces);
        for (int i = 0; i < kPieces; ++i) {
            SplitMix rng(uint64_t(i) * 7919u);
            // The draws follow one sequence, so adding or swapping one changes the look of the
            // pieces.
            const qreal r1 = rng.next(), r2 = rng.next(), r3 = rng.next(), r4 = rng.next(), r5 = rng.next();
            ConfettiPiece piece;
            piece.color = QColor::fromRgba(kPalette[i % 6]);
            piece.delay = r2 * 0.35;
            piece.drift = (r5 - 0.5) * 0.25;
            piece.speed = 0.55 + r3 * 0.6;
            piece.spin = r4 * 6;
            piece.wide = rng.next() < 0.5;
            piece.x = r1;
            out.push_back(piece);
        }
        return out;
    }();
    return made;
}

qreal pieceProgress(const ConfettiPiece& piece, qreal t)
{
    // With a delay of 0.2, t = 0.6 gives 0.4 / 0.8 = 0.5. Late pieces progress faster through
    // their shorter span, and t = 1 ends them together.
    return std::clamp((t - piece.delay) / (1 - piece.delay), 0.0, 1.0);
}

QPointF piecePosition(const ConfettiPiece& piece, qreal t, const QSizeF& canvas)
{
    const qreal p = pieceProgress(piece, t);
    // A piece starts 20 above the canvas: height 600 and speed 1 put it at 428 when p is 0.5.
    return {(piece.x + piece.drift * p) * canvas.width() + 14 * std::sin(10 * p + piece.spin),
            1.4 * (canvas.height() + 40) * p * piece.speed - 20};
}

void paint(QPainter& painter, const QSizeF& canvas, qreal t, const std::vector<ConfettiPiece>& pieces)
{
    painter.setPen(Qt::NoPen);
    for (const ConfettiPiece& piece : pieces) {
        const qreal p = pieceProgress(piece, t);
        // At p = 1 the alpha is still 0.4, so a piece goes by being skipped here, not by fading
        // out.
        if (p <= 0 || p >= 1)
            continue;
        painter.save();
        painter.translate(piecePosition(piece, t, canvas));
        painter.rotate(qRadiansToDegrees(piece.spin + 9 * p));
        QColor color = piece.color;
        color.setAlphaF(1 - 0.6 * p);
        painter.setBrush(color);
        const QSizeF size = piece.wide ? QSizeF(14, 5) : QSizeF(6, 10);
        painter.drawRoundedRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), 2, 2);
        painter.restore();
    }
}

}  // namespace Confetti

ConfettiOverlay::ConfettiOverlay(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // A configured time of 0 or less becomes 1 ms.
    m_animation->setDuration(std::max(1, Timings::current().confettiMs));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal next = v.toReal();
        if (next == m_progress)
            return;
        m_progress = next;
        update();
    });
    m_animation->start();
}

bool ConfettiOverlay::running() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ConfettiOverlay::paintEvent(QPaintEvent*)
{
    // The repaint asked for by the last tick draws nothing, which clears the overlay without
    // hiding it.
    if (m_progress <= 0 || m_progress >= 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Confetti::paint(p, size(), m_progress, Confetti::pieces());
}
