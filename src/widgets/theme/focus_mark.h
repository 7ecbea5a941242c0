#pragma once
// The keyboard focus shows as one mark: an accent ring around the focused control, a pixel off
// its edge, drawn by the application style on a QFocusFrame that follows the focus from control
// to control. It shows while the focus shows (focus_visible.h: the keyboard moved it, a click did
// not). Painted controls need nothing of their own; they may give the ring's corner radius.
//
// Only a control Tab stops at takes the ring: a container the program gave the keyboard (a page
// with no control yet) takes none. Controls that mark the focus themselves take no ring either:
// fields one types into (their accent border, or the caret alone where the field has no border),
// combo boxes (the field's accent border), tab bars (the current tab) and lists (the current
// entry), and whatever asks for it with setOwnFocusMark (a carousel rings its current orb, not
// the whole strip).
//
// Usage:
//   setFocusMarkRadius(tile, 14);        // the tile's own corners
//   setFocusMarkRadius(pill, kPillMark); // rounded at half the height, whatever the height
//   setOwnFocusMark(carousel);

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace FocusVisible {
class Tracker;
}

// A radius that rounds the ring's ends at half its height (pills, round buttons, switches).
inline constexpr qreal kPillMark = -1;

void setFocusMarkRadius(QWidget* widget, qreal radius);
void setOwnFocusMark(QWidget* widget);

namespace FocusMark {

// The ring's gap from the control and its width; the frame reaches this far around the control.
inline constexpr int kGap = 1;
inline constexpr qreal kWidth = 2;
inline constexpr int kMargin = 3;  // kGap + kWidth

// Whether the ring shows around `widget` when it has the focus (the rules above).
bool takesRing(const QWidget* widget);
// The corner radius of the ring around `widget`, measured on the ring itself.
qreal ringRadius(const QWidget* widget, const QRectF& ring);

// Moves the one frame to whatever control has the keyboard focus (see the file comment).
class Follower : public QObject {
    Q_OBJECT
public:
    // Follows the focus as `visibility` settles it.
    explicit Follower(FocusVisible::Tracker* visibility, QObject* parent = nullptr);
    ~Follower() override;
    // The control the ring is around now (null when none shows).
    QWidget* marked() const;

private:
    void follow(QWidget* now);

    QPointer<QFocusFrame> m_frame;
};

}  // namespace FocusMark
