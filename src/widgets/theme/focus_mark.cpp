#include "widgets/theme/focus_mark.h"

#include "widgets/theme/focus_visible.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {
const char* const kRadiusProperty = "lumaqFocusRadius";
const char* const kOwnMarkProperty = "lumaqOwnFocusMark";
// The corners of hover tints and item boxes, which most painted controls share.
constexpr qreal kDefaultCorner = 8;
}  // namespace

void setFocusMarkRadius(QWidget* widget, qreal radius)
{
    widget->setProperty(kRadiusProperty, radius);
}

void setOwnFocusMark(QWidget* widget)
{
    widget->setProperty(kOwnMarkProperty, true);
}

namespace FocusMark {

bool takesRing(const QWidget* w)
{
    if (!w || w->isWindow() || w->property(kOwnMarkProperty).toBool())
        return false;
    // A container the program gave the keyboard (a page that holds no control yet) is no control:
    // Tab never stops there, and a ring round it would mark nothing a key acts on.
    if (!(w->focusPolicy() & Qt::TabFocus))
        return false;
    if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w))
        return false;
    // A field one types into shows its border (or its caret); a text only read is a control like
    // any other.
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w))
        return edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(w))
        return edit->isReadOnly();
    return true;
}

qreal ringRadius(const QWidget* w, const QRectF& ring)
{
    const qreal half = std::min(ring.width(), ring.height()) / 2;
    // Concentric with the control's own corners: the ring stands this far out from its edge.
    const qreal out = kGap + kWidth / 2;
    qreal radius = kDefaultCorner + out;
    const QVariant asked = w ? w->property(kRadiusProperty) : QVariant();
    if (asked.isValid())
        radius = asked.toReal() < 0 ? half : asked.toReal() + out;
    else if (qobject_cast<const QPushButton*>(w))
        radius = half;  // pills
    else if (qobject_cast<const QToolButton*>(w) && std::abs(w->width() - w->height()) <= 4)
        radius = half;  // round icon buttons
    return std::clamp(radius, qreal(0), half);
}

Follower::Follower(FocusVisible::Tracker* visibility, QObject* parent) : QObject(parent)
{
    connect(visibility, &FocusVisible::Tracker::settled, this, &Follower::follow);
    follow(QApplication::focusWidget());
}

Follower::~Follower()
{
    delete m_frame.data();
}

QWidget* Follower::marked() const
{
    return m_frame && m_frame->isVisible() ? m_frame->widget() : nullptr;
}

void Follower::follow(QWidget* now)
{
    const bool rings = takesRing(now) && FocusVisible::shows(now);
    if (!rings) {
        if (m_frame)
            m_frame->setWidget(nullptr);
        return;
    }
    // Made beside the first control it rings; it moves itself next to each one after that. It
    // goes with the window it was last in, and is made again then.
    if (!m_frame)
        m_frame = new QFocusFrame(now);
    m_frame->setWidget(now);
}

}  // namespace FocusMark
