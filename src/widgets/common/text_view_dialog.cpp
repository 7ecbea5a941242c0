/*
 * Builds a read-only text box with a title and a "Close" button, opens it as an in-window dialog
 * and suspends the caller's coroutine until that dialog finishes. All content is set up before the
 * dialog opens; focus and the button's connection follow once there is a dialog.
 */
#include "widgets/common/text_view_dialog.h"

#include "widgets/common/await_emission.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

QCoro::Task<> textViewDialog(QWidget* anchor, TextViewOptions options)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("textViewDialog"));
    QVBoxLayout* column = dialogColumn(content);
    InWindowDialog::setContentWidth(content, options.width);

    auto* heading = new ToneLabel(options.title, &LumaqTokens::text, 18, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("textViewTitle"));
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto* view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("textView"));
    view->setAccessibleName(options.title);
    view->setReadOnly(true);
    // Must come after setReadOnly(), which replaces the interaction flags with its own.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (options.monospace) {
        QFont mono = view->font();
        mono.setFamily(monospaceFamily());
        mono.setStyleHint(QFont::TypeWriter);
        view->setFont(mono);
    }
    // Plain text keeps any markup in the content visible as characters instead of rendering it.
    view->setPlainText(options.text);
    // As high as the text, up to the bound; past it the box scrolls.
    const QFontMetrics fm(view->font());
    // With wrapping off each block takes one line, so the block count is the line count. The
    // metrics need the final font, so the font is set first.
    const int lines = std::max(1, view->document()->blockCount());
    // At a line spacing of 17, 10 lines give 170 + 40 = 210; 30 lines would give 550 and are held
    // at the default bound of 420.
    view->setFixedHeight(std::min(options.maxTextHeight, lines * fm.lineSpacing() + 2 * 4 + 2 * 8 + 16));
    column->addWidget(view);

    // The one action, in the kit's footer.
    auto* footer = new DialogFooter;
    QPushButton* close = footer->addButton(QStringLiteral("Close"), ButtonTone::Primary, DialogFooter::Role::Action);
    close->setObjectName(QStringLiteral("textViewClose"));
    addDialogFooter(content, footer);

    QPointer<InWindowDialog> dialog = InWindowDialog::open(anchor, content, true);
    // Nothing was opened, so there is no signal to wait for.
    if (!dialog)
        co_return;
    QObject::connect(close, &QPushButton::clicked, dialog, &InWindowDialog::accept);
    close->setFocus(Qt::OtherFocusReason);
    co_await awaitEmission(dialog.data(), &InWindowDialog::finished);
}
