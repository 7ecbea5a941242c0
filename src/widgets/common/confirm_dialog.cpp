#include "widgets/common/confirm_dialog.h"

#include "widgets/common/await_emission.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton* actionButton(const QString& label, bool danger)
{
    auto* button = new QPushButton(literalAmpersands(label));
    button->setObjectName(QStringLiteral("confirmAction"));
    button->setDefault(true);
    setButtonTone(button, danger ? ButtonTone::DangerFilled : ButtonTone::Primary);
    return button;
}
}  // namespace

QCoro::Task<bool> confirmDialog(QWidget* anchor, QString message, QString title, ConfirmOptions options)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDialog"));
    content->setMaximumWidth(440);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);

    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);

    auto* body = new QLabel(message);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);

    auto* confirm = actionButton(options.action, options.danger);
    confirm->setAccessibleName(options.action);
    QLineEdit* field = nullptr;
    if (options.typeToConfirm) {
        const QString word = *options.typeToConfirm;
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("confirmField"));
        field->setPlaceholderText(QStringLiteral("Type ") + word + QStringLiteral(" to confirm"));
        field->setAccessibleName(field->placeholderText());
        column->addWidget(field);
        confirm->setEnabled(false);
        QObject::connect(field, &QLineEdit::textChanged, confirm,
                         [confirm, word](const QString& text) { confirm->setEnabled(text.trimmed() == word); });
    }

    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setAutoDefault(false);
    setButtonTone(cancel, ButtonTone::Text);  // as the kit's dialog footer
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);

    QPointer<InWindowDialog> dialog = InWindowDialog::open(anchor, content, true);
    if (!dialog)
        co_return false;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &InWindowDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &InWindowDialog::accept);
    if (field) {
        // Enter confirms only when the word is right.
        QObject::connect(field, &QLineEdit::returnPressed, dialog, [confirm, d = dialog.data()] {
            if (confirm->isEnabled())
                d->accept();
        });
        field->setFocus(Qt::OtherFocusReason);
    }
    const int result = co_await awaitEmission(dialog.data(), &InWindowDialog::finished);
    co_return result == InWindowDialog::Accepted;
}
