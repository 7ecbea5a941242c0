/*
 * Builds a confirmation from a heading, a message, an optional field and a footer, opens it over
 * the anchor's window and suspends until it closes. The widgets and their states are settled
 * before the dialog opens, while whatever closes it is connected afterwards, because the dialog
 * exists only then. The result is true for one outcome alone, Accepted.
 */
#include "widgets/common/confirm_dialog.h"

#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The strings and options come by value so that the coroutine owns them past its suspension; the
// anchor is used only before it.
QCoro::Task<bool> confirmDialog(QWidget* anchor, QString message, QString title, ConfirmOptions options)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDialog"));
    QVBoxLayout* column = dialogColumn(content);
    InWindowDialog::setContentWidth(content, 400, InWindowDialog::Width::AtMost);

    auto* heading = new QLabel(title);
    // Without this QLabel guesses the format, and a title holding tags would be drawn as markup.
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

    // The kit's footer: "Cancel" rejects the dialog, the action is filled (red when it destroys).
    auto* footer = new DialogFooter(literalAmpersands(options.action),
                                    options.danger ? ButtonTone::DangerFilled : ButtonTone::Primary);
    QPushButton* confirm = footer->actionButton();
    confirm->setObjectName(QStringLiteral("confirmAction"));
    confirm->setAccessibleName(options.action);
    footer->cancelButton()->setObjectName(QStringLiteral("confirmCancel"));
    QLineEdit* field = nullptr;
    if (options.typeToConfirm) {
        const QString word = *options.typeToConfirm;
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("confirmField"));
        field->setPlaceholderText(QStringLiteral("Type ") + word + QStringLiteral(" to confirm"));
        field->setAccessibleName(field->placeholderText());
        column->addWidget(field);
        // textChanged comes only with an edit, so the button has to start disabled. For the word
        // DELETE, " DELETE " enables it and "delete" does not.
        confirm->setEnabled(false);
        QObject::connect(field, &QLineEdit::textChanged, confirm,
                         [confirm, word](const QString& text) { confirm->setEnabled(text.trimmed() == word); });
    }

    addDialogFooter(content, footer);

    QPointer<InWindowDialog> dialog = InWindowDialog::open(anchor, content, true);
    // No dialog was opened, so this answers without suspending.
    if (!dialog)
        co_return false;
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
