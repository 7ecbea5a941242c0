/*
 * Builds a titled dialog whose buttons each carry a string value, and hands the pressed value to
 * the coroutine that opened it. The caller fills the body and footer first, then awaits run(),
 * which puts this widget into an in-window dialog and sleeps until that dialog finishes. A click
 * goes through choose(), which writes the shared result and accepts the dialog, and so wakes
 * run(). The pill button at the end is painted by hand and borrows only the dialog's style names.
 */
#include "widgets/connect/action_dialog.h"

#include "widgets/common/await_emission.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/focus_visible.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

ActionDialog::ActionDialog(const QString& title, int contentWidth, InWindowDialog::Width rule, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("actionDialog"));
    QVBoxLayout* outer = dialogColumn(this, 14);
    InWindowDialog::setContentWidth(this, contentWidth, rule);
    // maximumWidth() is read here, so the content width has to be set first. A narrower maximum
    // wins over the floor: with a maximum of 280 the minimum is 280, with 472 it is 320.
    if (rule == InWindowDialog::Width::AtMost)
        setMinimumWidth(std::min(maximumWidth(), 320));
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    outer->addWidget(heading);
    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    outer->addLayout(m_body);
    // The kit's footer: the way out first, in the text tone; the action that goes ahead filled.
    m_footer = new DialogFooter;
    addDialogFooter(this, m_footer);
}

// Plain text format keeps markup in a caller's string, such as a connector's notes, from being
// rendered.
QLabel* ActionDialog::addText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tokens().mutedText);
    label->setPalette(pal);
    m_body->addWidget(label);
    return label;
}

QPushButton* ActionDialog::addAction(const QString& label, const QString& value, Style style)
{
    // Each style is the footer's button of that kind. The filled and the danger action go ahead
    // on Enter; a tonal choice ("Try anyway") is offered, not urged, and is pressed only on purpose.
    const auto tone = [style] {
        switch (style) {
        case Style::Filled: return ButtonTone::Primary;
        case Style::Tonal: return ButtonTone::Tonal;
        case Style::Danger: return ButtonTone::Danger;
        case Style::Text: break;
        }
        // Reached by the Text style, whose case only leaves the switch.
        return ButtonTone::Text;
    }();
    const bool action = style == Style::Filled || style == Style::Danger;
    auto* button = m_footer->addButton(label, tone,
                                       action ? DialogFooter::Role::Action : DialogFooter::Role::Secondary);
    // The value is kept twice: as a property for action() to look up, and in the click handler,
    // which needs no lookup.
    button->setProperty("actionValue", value);
    connect(button, &QPushButton::clicked, this, [this, value] { choose(value); });
    return button;
}

// Searches the whole widget tree and returns the first match, so two actions with the same value
// cannot be told apart here. A button without the property reads as an empty string.
QPushButton* ActionDialog::action(const QString& value) const
{
    for (auto* b : findChildren<QPushButton*>())
        if (b->property("actionValue").toString() == value)
            return b;
    return nullptr;
}

// The value is stored before the dialog is accepted, because run() reads it as soon as the dialog
// has finished. Before run() has opened a dialog, only the value is stored.
void ActionDialog::choose(const QString& value)
{
    *m_result = value;
    if (m_dialog)
        m_dialog->accept();
}

QCoro::Task<std::optional<QString>> ActionDialog::run(QWidget* anchor, bool dismissible)
{
    // The result outlives the dialog, which deletes itself (and this content) once finished.
    const auto result = m_result;
    QPointer<InWindowDialog> dialog = InWindowDialog::open(anchor, this, dismissible);
    m_dialog = dialog;
    // Without a dialog there is no finished signal to wait for, so the answer is none at once.
    if (!dialog)
        co_return std::nullopt;
    co_await awaitEmission(dialog.data(), &InWindowDialog::finished);
    // After the wait only locals may be used, since this object may be gone. A dismissal never
    // passes through choose(), so the result is still empty then.
    co_return *result;
}

void ActionDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawRoundedRect(rect(), ThemeMetrics::dialogRadius, ThemeMetrics::dialogRadius);
}

ActionButton::ActionButton(const QString& text, ActionDialog::Style style, int height, QWidget* parent)
    : QPushButton(text, parent), m_style(style), m_height(height)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    // Heights up to 30 count as small: 12 px text here and 20 px of side padding in sizeHint(),
    // against 14 and 28 above that.
    f.setPixelSize(height <= 30 ? 12 : 14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

QSize ActionButton::sizeHint() const
{
    // 22 is the 16 px icon plus a 6 px gap, and paintEvent() uses the same number. At height 36, a
    // 60 px label with an icon asks for 60 + 22 + 28 = 110.
    const int iconWidth = icon().isNull() ? 0 : 22;
    return {fontMetrics().horizontalAdvance(text()) + iconWidth + (m_height <= 30 ? 20 : 28), m_height};
}

void ActionButton::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QColor bg = Qt::transparent, fg = t.accent;
    switch (m_style) {
    case ActionDialog::Style::Filled:
        bg = t.accent;
        fg = Qt::white;
        break;
    case ActionDialog::Style::Tonal: bg = t.softAccent; break;
    case ActionDialog::Style::Danger: fg = t.danger; break;
    case ActionDialog::Style::Text: break;
    }
    // Text and danger buttons have no fill to darken, so hover or keyboard focus gives them a
    // faint wash of their own text colour; filled and tonal ones darken slightly.
    if (underMouse() || FocusVisible::shows(this))
        bg = bg.alpha() == 0 ? QColor(fg.red(), fg.green(), fg.blue(), 28) : bg.darker(108);
    // Faded only after the hover wash was derived from this colour, so only the label is dimmed.
    if (!isEnabled())
        fg.setAlphaF(0.45f);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    QRect area = rect();
    // In a button's text a literal ampersand is written doubled. The label is drawn without
    // mnemonic handling, so the pair has to be folded by hand, and before measuring, or the text
    // would sit off centre.
    const QString label = QString(text()).replace(QLatin1String("&&"), QLatin1String("&"));
    const int textWidth = fontMetrics().horizontalAdvance(label);
    // Icon, gap and label are centred as one block: in a 110 px button with a 60 px label, x is
    // 14, the icon ends at 30 and the label runs from 36 to 96.
    int x = (width() - textWidth - (icon().isNull() ? 0 : 22)) / 2;
    if (!icon().isNull()) {
        icon().paint(&p, QRect(x, (height() - 16) / 2, 16, 16));
        x += 22;
    }
    p.setPen(fg);
    p.setFont(font());
    p.drawText(QRect(x, area.top(), textWidth + 2, area.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}
