/*
 * Provides the text field, drop-down and two buttons of the sign-in screens, each painted from the
 * theme's tokens, and the two-way link between a line edit and a TextController. A theme change
 * repaints them; the field also rebuilds its palette, because the stock QLineEdit painting it
 * builds on takes its colours from there. Fonts are sized in pixels through one helper.
 */
#include "screens/signin/signin_controls.h"

#include "screens/signin/text_controller.h"
#include "widgets/common/icons.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QtMath>

#include <algorithm>

// The controller's text goes in first, before either connection exists, so linking a field does
// not overwrite the controller.
void bindText(QLineEdit* edit, TextController* controller)
{
    edit->setText(controller->text());
    QObject::connect(edit, &QLineEdit::textChanged, controller, &TextController::setText);
    QObject::connect(controller, &TextController::changed, edit, [edit, controller] {
        // QLineEdit::setText() moves the cursor to the end and clears the undo history, so the
        // field's own edit must not be written back when it returns through the controller.
        if (edit->text() != controller->text())
            edit->setText(controller->text());
    });
}

namespace SignInLook {

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // Qt rejects pixel sizes of 0 or less: 14.6 becomes 15, and 0.4 rounds to 0 and is raised to
    // 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

}  // namespace SignInLook

using namespace SignInLook;

// ---- FieldEdit

FieldEdit::FieldEdit(const QString& hint, QWidget* parent) : QLineEdit(parent)
{
    setHint(hint);
    setFrame(false);
    setFont(SignInLook::font(16));
    // The stock field insets its text by another 2, so the text begins at fieldPadding.
    setTextMargins(fieldPadding - 2, 0, 8, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, &FieldEdit::applyColors);
}

void FieldEdit::setHint(const QString& hint)
{
    // Kept apart from QLineEdit's own placeholder, so the base class draws none and paintHint()
    // does. As painted text says nothing to a screen reader, the hint serves as the accessible
    // name too.
    m_hint = hint;
    setAccessibleName(hint);
    update();
}

void FieldEdit::applyColors()
{
    const LumaqTokens& t = tokens();
    QPalette pal = palette();
    // The base class paints over the box drawn in paintEvent(); an opaque Base would cover it.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::PlaceholderText, t.subtleText);
    pal.setColor(QPalette::Highlight, t.softAccent);
    pal.setColor(QPalette::HighlightedText, t.text);
    setPalette(pal);
    update();
}

void FieldEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
}

QSize FieldEdit::sizeHint() const
{
    return {240, fieldHeight};
}

// Box, then text and cursor, then hint: each is painted over the one before. The inner scope ends
// the first painter before the base class opens its own, as two may not be active on one widget.
void FieldEdit::paintEvent(QPaintEvent* event)
{
    {
        const LumaqTokens& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(focusWidth / 2, focusWidth / 2, -focusWidth / 2, -focusWidth / 2);
        p.setBrush(t.secondSurface);
        p.setPen(hasFocus() ? QPen(t.accent, focusWidth) : Qt::NoPen);
        p.drawRoundedRect(box, fieldRadius, fieldRadius);
    }
    QLineEdit::paintEvent(event);
    if (text().isEmpty() && !m_hint.isEmpty())
        paintHint();
}

void FieldEdit::paintHint()
{
    // Where the stock field draws its placeholder: its contents less the text margins and the
    // icons at its end, 2 in from the sides, centred on one line.
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    // Icons added as actions are QToolButton children. Each visible one limits the right edge to
    // the pixel before it, so they are taken to sit at the end of the field.
    for (const QObject* child : children())
        if (const auto* icon = qobject_cast<const QToolButton*>(child); icon && icon->isVisible())
            r.setRight(std::min(r.right(), icon->x() - 1));
    const QFontMetrics fm = fontMetrics();
    // The added 1 rounds an odd gap up: 55 high with a 20 high font starts 18 down.
    const QRect line(r.x() + 2, r.y() + (r.height() - fm.height() + 1) / 2, r.width() - 4, fm.height());
    QPainter p(this);
    p.setClipRect(r);
    p.setPen(palette().placeholderText().color());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_hint, Qt::ElideRight, line.width()));
}

// ---- FieldCombo

FieldCombo::FieldCombo(const QString& label, QWidget* parent) : QComboBox(parent), m_label(label)
{
    setAccessibleName(label);
    setFont(SignInLook::font(16));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Leaves out the wheel, which a combo box takes focus from by default.
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(12);
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize FieldCombo::sizeHint() const
{
    return {90, fieldHeight};
}

void FieldCombo::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(focusWidth / 2, focusWidth / 2, -focusWidth / 2, -focusWidth / 2);
    // Applies to what is drawn from here on, so a disabled box fades as a whole.
    p.setOpacity(isEnabled() ? 1.0 : 0.55);
    p.setBrush(t.secondSurface);
    p.setPen(hasFocus() ? QPen(t.accent, focusWidth) : Qt::NoPen);
    p.drawRoundedRect(box, fieldRadius, fieldRadius);

    const qreal right = width() - 16;
    // The chevron.
    p.setPen(QPen(t.mutedText, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal cy = height() / 2.0;
    p.drawPolyline(QPolygonF{QPointF(right - 10, cy - 2.5), QPointF(right - 5, cy + 2.5), QPointF(right, cy - 2.5)});

    // At a width of 90, right is 74 and the chevron starts at 64; the text runs from 16 to 60,
    // which leaves 4 between them.
    const QRectF textArea(16, 0, right - 16 - 14, height());
    if (currentIndex() < 0) {
        p.setFont(SignInLook::font(16));
        p.setPen(t.mutedText);
        p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(m_label, Qt::ElideRight, int(textArea.width())));
        return;
    }
    p.setFont(SignInLook::font(12));
    p.setPen(hasFocus() ? t.accent : t.mutedText);
    p.drawText(QRectF(textArea.left(), 8, textArea.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    p.setFont(SignInLook::font(16));
    p.setPen(t.text);
    const QFontMetrics fm(SignInLook::font(16));
    p.drawText(QRectF(textArea.left(), 26, textArea.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(currentText(), Qt::ElideRight, int(textArea.width())));
}

// ---- PillButton

PillButton::PillButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFont(SignInLook::font(16, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize PillButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 48, primaryHeight};
}

void PillButton::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = t.accent;
    if (!isEnabled())
        fill.setAlphaF(0.35);
    else if (isDown())
        fill = fill.darker(112);
    p.setPen(Qt::NoPen);  // the focus shows as the style's ring around it
    p.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height as radius makes the ends semicircles: a button 50 high has a box of 48 and a
    // radius of 24.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- TextButton

TextButton::TextButton(const QString& text, qreal pixelSize, QWidget* parent)
    : QPushButton(text, parent), m_pixelSize(pixelSize)
{
    setFont(SignInLook::font(pixelSize, QFont::DemiBold));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Matches the radius of the hover fill in paintEvent(); change both together.
    setFocusMarkRadius(this, 10);
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 8 on each side of the text and 7 above and below.
    return {fm.horizontalAdvance(text()) + 16, fm.height() + 14};
}

void TextButton::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.softAccent);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    p.setFont(font());
    p.setPen(isEnabled() ? t.accent : t.subtleText);
    p.drawText(rect(), Qt::AlignCenter, text());
}
