#include "widgets/common/dialog_footer.h"

#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/modal_layer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DialogFooter::DialogFooter(const QString& action, ButtonTone tone, QWidget* parent) : QWidget(parent)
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

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    setButtonTone(m_cancel, ButtonTone::Text);
    m_action = new BusyButton(action, tone);
    m_action->setAccessibleName(action);
    m_action->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* layer = qobject_cast<ModalLayer*>(w)) {
                layer->reject();
                return;
            }
        }
    });
}

QString DialogFooter::error() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void DialogFooter::setError(const QString& error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
