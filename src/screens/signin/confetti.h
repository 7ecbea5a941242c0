#pragma once
// The confetti that celebrates joining the waitlist: 35 pieces in six colours falling once over
// the whole page for a few seconds. The overlay never takes a pointer event. The pattern is the
// same on every showing: each piece draws its values from a generator seeded with i × 7919.

#include <QColor>
#include <QWidget>
#include <vector>

class QPainter;
class QVariantAnimation;

struct ConfettiPiece {
    QColor color;
    qreal delay = 0;  // [0, 0.35)
    qreal drift = 0;  // [-0.125, 0.125)
    qreal speed = 0;  // [0.55, 1.15)
    qreal spin = 0;   // radians, [0, 6)
    bool wide = false;
    qreal x = 0;  // start, as a fraction of the width
};

namespace Confetti {
inline constexpr int kPieces = 35;
const std::vector<ConfettiPiece>& pieces();
// The progress of one piece at the overlay's progress t, clamped to [0, 1].
qreal pieceProgress(const ConfettiPiece& piece, qreal t);
// Where a piece's centre is at progress t on a canvas of that size.
QPointF piecePosition(const ConfettiPiece& piece, qreal t, const QSizeF& canvas);
// Paints every piece at progress t.
void paint(QPainter& p, const QSizeF& canvas, qreal t, const std::vector<ConfettiPiece>& pieces);
}  // namespace Confetti

class ConfettiOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ConfettiOverlay(QWidget* parent);
    qreal progress() const { return m_progress; }
    bool running() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_progress = 0;
    QVariantAnimation* m_animation;
};
