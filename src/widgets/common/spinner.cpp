/*
 * Draws a turning arc driven by an endless animation that runs from showEvent() to hideEvent().
 * Each animation step asks for a repaint, and paintEvent() hands the current angle to the static
 * paintArc(). A clock shared by the spinners sets where in the turn each one starts.
 */
#include "widgets/common/spinner.h"

#include "widgets/theme/theme.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

Spinner* addFieldEndSpinner(QLineEdit* field, int size)
{
    constexpr int kEndGap = 10;  // from the field's end, and between the text and the ring
    auto* spinner = new Spinner(
        size, [] { return tokens().accent; }, field);
    // An explicit hide keeps the ring from appearing together with its parent field.
    spinner->hide();
    // A widget holds a single layout, so call this once per field and not on one that already has
    // a layout.
    auto* end = new QHBoxLayout(field);
    end->setContentsMargins(0, 0, kEndGap, 0);
    end->addStretch(1);
    end->addWidget(spinner, 0, Qt::AlignVCenter);
    field->setTextMargins(0, 0, size + kEndGap - 2, 0);
    return spinner;
}

Spinner::Spinner(int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), m_size(size), m_color(std::move(color)), m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool Spinner::spinning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void Spinner::setStroke(qreal width)
{
    m_stroke = width;
    update();
}

void Spinner::paintArc(QPainter& p, const QRectF& box, const QColor& color, qreal angle, qreal stroke)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Zero means the default width: a 16 pixel box gives 2, an 8 pixel box gives 1.5.
    if (stroke <= 0)
        stroke = std::max(1.5, box.width() / 8.0);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so half the stroke is taken off each side to keep the ring
    // inside the box.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts in sixteenths of a degree, counterclockwise; the minus sign makes the arc turn
    // clockwise.
    p.drawArc(r, int(-angle * 16), 270 * 16);
    p.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintArc(p, QRectF(rect()), m_color ? m_color() : palette().color(QPalette::WindowText),
             m_turn->currentValue().toReal(), m_stroke);
}

namespace {

// Every spinner turns on one shared beat: one shown later starts where the others are, so a
// spinner put in the place of another one does not jump back to the top.
int sharedPhaseMs()
{
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    // The span must equal the animation's duration. At 3250 ms the phase is 250, a quarter turn.
    return int(since.elapsed() % 1000);
}

}  // namespace

qreal Spinner::angle() const
{
    return m_turn->currentValue().toReal();
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_turn->state() != QAbstractAnimation::Running) {
        m_turn->start();
        // Must follow start(), which sets the time back to zero.
        m_turn->setCurrentTime(sharedPhaseMs());
    }
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}
