/*
 * Draws a one-time code as a row of boxes and edits it from the keyboard, the clipboard and input
 * methods. The digits live in the TextController: edits are written there, and its changed signal
 * returns to controllerChanged(), which informs the screen reader, restarts the border fade and
 * reports a full code. The widget itself keeps the border strengths, which the animation moves and
 * painting reads. The controller is held by a plain pointer and has to outlive the widget.
 */
#include "screens/signin/code_boxes.h"

#include "screens/signin/signin_controls.h"
#include "screens/signin/text_controller.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {
constexpr qreal kBorderWidth = 1.6;
constexpr int kBorderAnimationMs = 120;
}  // namespace

CodeBoxes::CodeBoxes(TextController* controller, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_onComplete(std::move(onComplete)),
      m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setOwnFocusMark(this);  // the active box carries the accent border
    setAttribute(Qt::WA_InputMethodEnabled);
    setAccessibleName(QStringLiteral("6-digit code"));
    // A text entry to a screen reader, whose text is the digits typed so far.
    ScreenReader::setRole(this, QAccessible::EditableText);
    ScreenReader::setValue(this, controller->text());
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(kBorderAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The target is worked out again on each tick, so a move of the active box or the focus during
    // the fade is followed. A box that stood at 0.4 reaches 0.7 at t = 0.5 when active, and 0.2
    // when not.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        const int active = activeIndex();
        for (int i = 0; i < kLength; ++i) {
            const qreal target = (i == active && hasFocus()) ? 1.0 : 0.0;
            m_border[size_t(i)] = m_from[size_t(i)] + (target - m_from[size_t(i)]) * t;
        }
        update();
    });
    connect(controller, &TextController::changed, this, &CodeBoxes::controllerChanged);
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    // Ready to type as soon as the step is on screen.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

int CodeBoxes::activeIndex() const
{
    // Three digits make box 3 active, the next to fill; with six, the size 6 is cut to 5, which
    // keeps the last box marked.
    return std::min<int>(int(m_controller->text().size()), kLength - 1);
}

// Takes ASCII digits only, so digits of other scripts are dropped. With "12" present, "3a45678" is
// reduced to "345678" and cut to the four that fit, "3456". The lower bound of 0 matters because
// QString::left() returns the whole string for a negative count.
QString CodeBoxes::accepted(const QString& current, const QString& incoming)
{
    QString digits;
    for (const QChar c : incoming)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits.left(std::max<qsizetype>(0, kLength - current.size()));
}

qreal CodeBoxes::boxSide() const
{
    // Square boxes: as wide as the row allows, no taller than the widget.
    return std::clamp<qreal>((width() - kGap * (kLength - 1)) / qreal(kLength), 0.0, height());
}

QSize CodeBoxes::sizeHint() const
{
    return {6 * 64 + 5 * kGap, 64};
}

int CodeBoxes::heightForWidth(int width) const
{
    // The sum of boxSide() in whole pixels: 300 wide gives (300 - 50) / 6 = 41, and from 434 on
    // the height stays at 64.
    return std::clamp((width - kGap * (kLength - 1)) / kLength, 0, sizeHint().height());
}

void CodeBoxes::insert(const QString& incoming)
{
    const QString current = m_controller->text();
    const QString digits = accepted(current, incoming);
    if (!digits.isEmpty())
        m_controller->setText(current + digits);
}

void CodeBoxes::controllerChanged()
{
    ScreenReader::setValue(this, m_controller->text());
    animateBorders();
    update();
    if (m_controller->text().size() == kLength && m_onComplete)
        m_onComplete();
}

void CodeBoxes::animateBorders()
{
    // The fade starts from the strengths reached so far, so typing in mid-fade causes no jump.
    // start() has no effect on a running animation, hence stop() first.
    m_from = m_border;
    m_animation->stop();
    m_animation->start();
}

void CodeBoxes::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        if (const QClipboard* clipboard = QGuiApplication::clipboard())
            insert(clipboard->text());
        return;
    }
    // The key is consumed even when there is nothing to delete, so it does not travel on to a
    // parent.
    if (event->key() == Qt::Key_Backspace) {
        const QString current = m_controller->text();
        if (!current.isEmpty())
            m_controller->setText(current.left(current.size() - 1));
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insert(typed);  // letters and the like are dropped
        return;
    }
    QWidget::keyPressEvent(event);  // Tab, Enter and the rest go on to the parents
}

void CodeBoxes::inputMethodEvent(QInputMethodEvent* event)
{
    insert(event->commitString());
    event->accept();
}

QVariant CodeBoxes::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImHints)
        return int(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    if (query == Qt::ImEnabled)
        return true;
    return QWidget::inputMethodQuery(query);
}

void CodeBoxes::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CodeBoxes::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A focus change leaves the controller silent, so the fade has to be started here.
    animateBorders();
}

void CodeBoxes::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    animateBorders();
}

void CodeBoxes::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = boxSide();
    const QString text = m_controller->text();
    QFont digitFont = SignInLook::font(24, QFont::DemiBold);
    p.setFont(digitFont);
    const qreal top = (height() - side) / 2;
    // Centres the row when the height limits the boxes: 600 by 64 gives a side of 64, a row of 434
    // and a left of 83.
    const qreal left = (width() - (kLength * side + (kLength - 1) * kGap)) / 2;
    for (int i = 0; i < kLength; ++i) {
        const QRectF box(left + i * (side + kGap), top, side, side);
        const qreal strength = m_border[size_t(i)];
        p.setBrush(t.secondSurface);
        if (strength > 0.0) {
            QColor edge = t.accent;
            edge.setAlphaF(edge.alphaF() * strength);
            p.setPen(QPen(edge, kBorderWidth));
        } else {
            p.setPen(Qt::NoPen);
        }
        const QRectF inner = box.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
        p.drawRoundedRect(inner, SignInLook::fieldRadius, SignInLook::fieldRadius);
        if (i < text.size()) {
            p.setPen(t.text);
            p.drawText(box, Qt::AlignCenter, QString(text.at(i)));
        }
    }
}
