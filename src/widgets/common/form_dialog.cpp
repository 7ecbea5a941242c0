/*
 * Builds a dialog from field descriptions, checks what was typed and hands the values to a waiting
 * coroutine. m_fields and m_edits run in parallel, one control per field in the same order, and
 * that index ties texts, errors and keys to controls. Pressing the action validates first, then
 * closes at once or runs the submit handler, which closes the dialog only when it succeeds. The
 * values go into the shared m_outcome before the layer accepts, so result() can still read them
 * when the form is gone.
 */
#include "widgets/common/form_dialog.h"
#include "widgets/common/grow_with_lines.h"

#include "api/async.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Gives null when the layer could not be opened, so callers have to check before using the form.
FormDialog* FormDialog::open(QWidget* anchor, const QString& title, std::vector<FormField> fields,
                             const QString& action, ButtonTone tone)
{
    auto* form = new FormDialog(title, std::move(fields), action, tone);
    form->m_layer = InWindowDialog::open(anchor, form, true);
    if (!form->m_layer)
        return nullptr;  // open() deleted the form
    return form;
}

// The field list must keep its size and order from here on: the controls' handlers hold indexes
// into it, and textOf() compares addresses.
FormDialog::FormDialog(const QString& title, std::vector<FormField> fields, const QString& action, ButtonTone tone)
    : m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("formDialog"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 22, 24, 20);
    m_column->setSpacing(0);
    InWindowDialog::setContentWidth(this, 420);

    auto* heading = new ToneLabel(title, &LumaqTokens::text, 18, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("formTitle"));
    heading->setWordWrap(true);
    m_column->addWidget(heading);
    m_message = new ToneLabel({}, &LumaqTokens::mutedText, 14);
    m_message->setObjectName(QStringLiteral("formMessage"));
    m_message->setWordWrap(true);
    m_message->hide();
    // This gap stays while the message is hidden, so the first field starts 8 + 14 = 22 below the
    // title.
    m_column->addSpacing(8);
    m_column->addWidget(m_message);

    // The fields stand 10 apart, the first one a little further below the title.
    bool first = true;
    for (const FormField& f : m_fields) {
        m_column->addSpacing(first ? 14 : 10);
        first = false;
        if (f.checkbox) {
            auto* box = new QCheckBox(literalAmpersands(f.label));
            // Only the exact text "true" ticks the box, which is also what textOf() gives back for
            // a ticked one.
            box->setChecked(f.text == u"true");
            box->setObjectName(QStringLiteral("field-") + f.key);
            box->setAccessibleName(f.label.isEmpty() ? f.key : f.label);
            const size_t index = m_edits.size();
            connect(box, &QCheckBox::toggled, this, [this, index] { recheckField(index); });
            m_edits.push_back(box);
            m_column->addWidget(box);
            // A checkbox carries its own label and uses none of the text settings below, the
            // helper line included.
            continue;
        }
        if (!f.label.isEmpty()) {
            auto* label = new ToneLabel(f.label, &LumaqTokens::mutedText, 12.5, QFont::Medium);
            m_column->addWidget(label);
            m_column->addSpacing(6);
        }
        QWidget* edit = nullptr;
        if (f.lines > 1) {
            auto* box = new QPlainTextEdit;
            TypedText::fill(box, f.text);
            box->setPlaceholderText(f.placeholder);
            // Tab moves to the next field instead of typing a tab character.
            box->setTabChangesFocus(true);
            // QPlainTextEdit has no length limit of its own as QLineEdit does.
            if (f.maxLength > 0)
                limitLength(box, f.maxLength);
            edit = box;
        } else {
            auto* line = new QLineEdit(f.text);
            line->setPlaceholderText(f.placeholder);
            if (f.maxLength > 0)
                line->setMaxLength(f.maxLength);
            if (f.obscured) {
                // A secret: hidden as it is typed, kept out of input-method dictionaries.
                line->setEchoMode(QLineEdit::Password);
                line->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
            }
            // Enter submits from a one-line field; in a taller one it starts a new line.
            connect(line, &QLineEdit::returnPressed, this, &FormDialog::press);
            edit = line;
        }
        // The font has to be set before the height below, which is measured from it.
        if (f.monospace) {
            QFont mono = edit->font();
            mono.setFamily(monospaceFamily());
            mono.setStyleHint(QFont::TypeWriter);
            edit->setFont(mono);
        }
        // A field that doesn't grow gets a fixed height of its lines plus 20: 3 lines of 17 give
        // 71.
        if (f.lines > 1 && f.grow)
            growAsField(static_cast<QPlainTextEdit*>(edit), f.lines);  // one line: as tall as the others
        else if (f.lines > 1)
            edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * f.lines + 2 * 4 + 2 * 6);
        // Taken before the control is appended, so it is this field's own slot. The signals are
        // connected after the initial text is in, so filling a field triggers no recheck.
        const size_t index = m_edits.size();
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            connect(line, &QLineEdit::textChanged, this, [this, index] { recheckField(index); });
        else if (auto* box = qobject_cast<QPlainTextEdit*>(edit))
            connect(box, &QPlainTextEdit::textChanged, this, [this, index] { recheckField(index); });
        edit->setObjectName(QStringLiteral("field-") + f.key);
        edit->setAccessibleName(f.label.isEmpty() ? f.key : f.label);
        m_edits.push_back(edit);
        m_column->addWidget(edit);
        if (!f.helper.isEmpty()) {
            auto* helper = new ToneLabel(f.helper, &LumaqTokens::subtleText, 12);
            helper->setWordWrap(true);
            m_column->addSpacing(4);
            m_column->addWidget(helper);
        }
    }

    m_footer = new DialogFooter(action, tone);
    m_footer->errorLine()->setObjectName(QStringLiteral("formError"));
    m_footer->cancelButton()->setObjectName(QStringLiteral("formCancel"));
    m_footer->actionButton()->setObjectName(QStringLiteral("formAction"));
    m_column->addWidget(m_footer);
    connect(m_footer->actionButton(), &QPushButton::clicked, this, &FormDialog::press);
}

void FormDialog::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void FormDialog::addContent(QWidget* widget)
{
    // Under the fields, above the error line.
    const int at = m_column->indexOf(m_footer);
    m_column->insertWidget(at, widget);
    // Inserted at the same index, the gap pushes the widget down: the order becomes gap, widget,
    // footer.
    m_column->insertSpacing(at, 10);
    // A layout shows a widget added to a shown parent only on the next turn of the event loop,
    // and until then leaves it out of its size.
    widget->show();
    placeAgain();
}

// Without a handler, pressing the action closes the dialog with the values. With one, the dialog
// stays open while it runs, and an exception from it becomes the error text.
void FormDialog::setSubmit(Submit submit)
{
    m_submit = std::move(submit);
}

void FormDialog::setContentWidth(int width)
{
    InWindowDialog::setContentWidth(this, width);
    placeAgain();
}

void FormDialog::placeAgain()
{
    // Does nothing unless the form's parent is a modal layer.
    if (auto* layer = qobject_cast<ModalLayer*>(parentWidget()))
        layer->relayout();
}

QString FormDialog::textOf(const FormField& f) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        // Found by address, so `f` must refer to an element of m_fields; a copy would give an
        // empty text.
        if (&m_fields[i] != &f)
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(m_edits[i]))
            return line->text();
        if (auto* box = qobject_cast<QPlainTextEdit*>(m_edits[i]))
            return box->toPlainText();
        if (auto* box = qobject_cast<QCheckBox*>(m_edits[i]))
            return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

FormDialog::Values FormDialog::values() const
{
    Values v;
    for (const FormField& f : m_fields)
        v.insert(f.key, textOf(f));
    return v;
}

std::optional<QString> FormDialog::problemOf(const FormField& f) const
{
    const QString text = textOf(f);
    // Spaces alone count as empty, though the validator and the submit handler get the text
    // untrimmed. A checkbox always passes this test, since its text is "true" or "false".
    if (f.required && text.trimmed().isEmpty())
        return f.label.isEmpty() ? QStringLiteral("Required") : f.label + QStringLiteral(": required");
    if (f.validate)
        return f.validate(text);
    return std::nullopt;
}

std::optional<FormDialog::Problem> FormDialog::check() const
{
    // Stops at the first field that fails, so one problem is reported at a time, in field order.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (auto message = problemOf(m_fields[i]))
            return Problem{i, *message};
    return std::nullopt;
}

// An unset m_failedField equals no index, so an error from submitting, which belongs to no field,
// stays while the person types.
void FormDialog::recheckField(size_t index)
{
    // Nothing new is reported while typing: only the error about this field goes once it passes.
    if (m_failedField != index || problemOf(m_fields[index]))
        return;
    setError({});
}

QString FormDialog::error() const
{
    return m_footer->error();
}

void FormDialog::setError(const QString& error)
{
    // Any new error text drops the link to a field; a caller that has one sets it afterwards.
    m_failedField.reset();
    m_footer->setError(error);
}

bool FormDialog::isBusy() const
{
    return m_footer->actionButton()->isBusy();
}

QWidget* FormDialog::field(const QString& key) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].key == key)
            return m_edits[i];
    return nullptr;
}

QPushButton* FormDialog::actionButton() const
{
    return m_footer->actionButton();
}

QPushButton* FormDialog::cancelButton() const
{
    return m_footer->cancelButton();
}

void FormDialog::press()
{
    // Enter in a field comes here without going through the button, so a second submit during a
    // running one has to be stopped here.
    if (isBusy())
        return;
    if (const auto problem = check()) {
        setError(problem->message);
        // Has to follow setError(), which clears it.
        m_failedField = problem->field;
        return;
    }
    setError({});
    // A snapshot: typing while the submit runs changes neither what is sent nor what result()
    // returns.
    Values v = values();
    if (!m_submit) {
        *m_outcome = v;
        if (m_layer)
            m_layer->accept();
        return;
    }
    m_footer->actionButton()->run([this, v] { return submitValues(v); });
}

QCoro::Task<> FormDialog::submitValues(Values v)
{
    // The dialog can be destroyed while the handler is awaited, so no member may be touched after
    // that until this has been checked.
    const QPointer<FormDialog> alive(this);
    std::optional<QString> failure;
    try {
        auto send = m_submit(v);
        co_await std::move(send);
    } catch (...) {
        // Only kept here; showing it waits for the check that the form still exists.
        failure = errText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (failure) {
        // An empty text would look like no error at all, so a general one stands in.
        setError(failure->isEmpty() ? QStringLiteral("Something went wrong") : *failure);
        co_return;
    }
    *m_outcome = v;
    if (m_layer)
        m_layer->accept();
}

QCoro::Task<std::optional<FormDialog::Values>> FormDialog::result()
{
    // Read everything needed before waiting: the dialog is gone once it has finished.
    const std::shared_ptr<std::optional<Values>> outcome = m_outcome;
    const QPointer<InWindowDialog> layer(m_layer);
    // The signal of a layer that has already finished will not come again, so waiting for it would
    // never end.
    if (layer && !layer->isFinished())
        co_await awaitEmission(layer.data(), &ModalLayer::finished);
    // Still empty when the dialog closed without its action going through, as on cancel.
    co_return *outcome;
}

// A form with a single field under the key "text". Null means it could not open or was closed
// without the action; an emptied text, where allowed, comes back as an empty string.
QCoro::Task<std::optional<QString>> textEditDialog(QWidget* anchor, TextEditOptions options)
{
    FormField field;
    field.key = QStringLiteral("text");
    field.label = options.label;
    field.text = options.text;
    field.placeholder = options.placeholder;
    field.lines = options.lines;
    field.monospace = options.monospace;
    field.required = options.required;
    field.validate = options.validate;
    FormDialog* form = FormDialog::open(anchor, options.title, {field}, options.action);
    if (!form)
        co_return std::nullopt;
    // Set before the first wait, so the handler is in place before the person can press the
    // action.
    if (options.submit) {
        form->setSubmit(
            [submit = options.submit](FormDialog::Values v) { return submit(v.value(QStringLiteral("text"))); });
    }
    auto waiting = form->result();
    const auto values = co_await std::move(waiting);
    if (!values)
        co_return std::nullopt;
    co_return values->value(QStringLiteral("text"));
}
