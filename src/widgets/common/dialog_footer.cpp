/*
 * Builds the foot of a dialog as a column: an error line that starts hidden, then a row of
 * buttons. Both constructors share one layout, and buttons come in through addButton at the right
 * or addLeading at the left. dialogColumn frames the content, and addDialogFooter then puts the
 * footer below it.
 */
#include "widgets/common/dialog_footer.h"

#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/modal_layer.h"
#include "widgets/common/text_helpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DialogFooter::DialogFooter(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_error = new ElidedLabel(QString(), 4, &LumaqTokens::danger, 13);
    // The gap above the error goes with it, so a dialog without an error keeps its height.
    m_error->setContentsMargins(0, 10, 0, 0);
    m_error->hide();
    column->addWidget(m_error);
    column->addSpacing(20);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch takes the spare width: addButton appends after it, addLeading inserts before it.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}

DialogFooter::DialogFooter(const QString& action, ButtonTone tone, QWidget* parent) : DialogFooter(parent)
{
    m_cancel = addButton(QStringLiteral("Cancel"), ButtonTone::Text);
    m_action = new BusyButton(action, tone);
    // Set before addButton, so nameAfterLabel finds a name and leaves it alone.
    m_action->setAccessibleName(action);
    addButton(m_action, tone, Role::Action);

    // The dialog is looked up at the click, so the footer may be built before it is placed in one.
    // The nearest ModalLayer above is rejected; with none, the click does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* layer = qobject_cast<ModalLayer*>(w)) {
                layer->reject();
                return;
            }
        }
    });
}

namespace {
// A button without a name of its own is read by its label, as it shows ("&&" is one "&").
void nameAfterLabel(QPushButton* button)
{
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(button->text().replace(QLatin1String("&&"), QLatin1String("&")));
}
}  // namespace

QPushButton* DialogFooter::addButton(QPushButton* button, ButtonTone tone, Role role)
{
    setButtonTone(button, tone);
    button->setFlat(tone == ButtonTone::Danger);
    nameAfterLabel(button);
    // Enter in the dialog presses the action; a secondary button is pressed only on purpose.
    const bool action = role == Role::Action;
    button->setDefault(action);
    button->setAutoDefault(action);
    m_buttons->addWidget(button);
    return button;
}

QPushButton* DialogFooter::addButton(const QString& label, ButtonTone tone, Role role)
{
    return addButton(new QPushButton(literalAmpersands(label)), tone, role);
}

QPushButton* DialogFooter::addLeading(QPushButton* button)
{
    setButtonTone(button, ButtonTone::Danger);
    button->setFlat(true);
    button->setAutoDefault(false);
    nameAfterLabel(button);
    // Index 0 puts a later leading button to the left of an earlier one.
    m_buttons->insertWidget(0, button);
    return button;
}

QString DialogFooter::error() const
{
    // isHidden asks about the line itself, so an error set before the dialog is on screen is still
    // reported.
    return m_error->isHidden() ? QString() : m_error->text();
}

void DialogFooter::setError(const QString& error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QVBoxLayout* dialogColumn(QWidget* content, int spacing)
{
    auto* frame = new QVBoxLayout(content);
    frame->setContentsMargins(24, 22, 24, 18);
    frame->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    frame->addLayout(column);
    return column;
}

void addDialogFooter(QWidget* content, DialogFooter* footer)
{
    // The cast is unchecked: content must already have its layout from dialogColumn.
    static_cast<QVBoxLayout*>(content->layout())->addWidget(footer);
}
