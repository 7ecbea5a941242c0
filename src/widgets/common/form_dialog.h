#pragma once
// The in-window dialog that asks for texts: a title, an optional message, its fields (a label
// above each, a hint, a helper line under it, a length limit, hidden or monospace text, one line
// or several), an error line under the fields in the danger colour, then "Cancel" and a filled
// action button. Enter in a one-line field presses the action. Two ways to use it:
//  - values: await result(); it gives the values when the action closed the dialog, none when
//    it was cancelled (Cancel, Escape, a click outside, the window gone);
//  - submit: setSubmit() makes the action send the values itself; the dialog stays open and busy
//    until the send ends, closes on success, and on failure shows the failure's text in the
//    error line and keeps everything that was typed.
//
// Usage:
//   const Alive alive(this);
//   const auto name = co_await textEditDialog(this, {.title = QStringLiteral("Rename chat"),
//                                                    .label = QStringLiteral("Name"), .text = title});
//   if (!alive || !name) co_return;
//
//   auto* form = FormDialog::open(this, QStringLiteral("New file"),
//                                 {{.key = "path", .label = QStringLiteral("Path"), .required = true}},
//                                 QStringLiteral("Create"));
//   form->setSubmit([api = &state.api()](FormDialog::Values v) -> QCoro::Task<> {
//       co_await api->post(...);              // throw (ApiException) to keep the dialog open
//   });
//   const auto created = co_await form->result();

#include "widgets/theme/lumaq_style.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class DialogFooter;
class InWindowDialog;
class QPushButton;
class QVBoxLayout;
class ToneLabel;

struct FormField {
    QString key;
    QString label;
    QString text;         // what the field holds at first
    QString placeholder;  // the hint inside the empty field
    QString helper;       // a muted line under the field
    int lines = 1;        // more than one: a text box that many lines high
    bool grow = false;    // a text box that grows with its text up to `lines`, then scrolls
    int maxLength = 0;    // 0: no limit (the field just stops taking characters, no counter)
    bool obscured = false;
    bool monospace = false;
    bool required = false;  // the action says "Required" while the field is blank
    // A checkbox with the label beside it in place of a text field; its value is "true" or
    // "false", and `text` "true" ticks it at first.
    bool checkbox = false;
    // A check of the text: the message to show, or none when it is fine.
    std::function<std::optional<QString>(const QString&)> validate;
};

class FormDialog : public QWidget {
    Q_OBJECT
public:
    using Values = QMap<QString, QString>;
    using Submit = std::function<QCoro::Task<>(Values)>;

    // Opens the dialog over the window of `anchor`; null without a window.
    static FormDialog* open(QWidget* anchor, const QString& title, std::vector<FormField> fields,
                            const QString& action = QStringLiteral("Save"), ButtonTone tone = ButtonTone::Primary);

    void setMessage(const QString& message);
    // Puts a widget of the caller's (a segmented choice) under the fields; the dialog owns it.
    void addContent(QWidget* widget);
    void setSubmit(Submit submit);
    // The width of the dialog's content, inside its padding (420 unless set).
    void setContentWidth(int width);

    // The values when the action closed the dialog; none otherwise. Safe to await after the
    // dialog is gone (the outcome outlives it).
    QCoro::Task<std::optional<Values>> result();

    Values values() const;
    QString error() const;
    void setError(const QString& error);
    bool isBusy() const;
    QWidget* field(const QString& key) const;
    QPushButton* actionButton() const;
    QPushButton* cancelButton() const;
    InWindowDialog* layer() const { return m_layer; }

private:
    FormDialog(const QString& title, std::vector<FormField> fields, const QString& action, ButtonTone tone);
    void press();
    // The dialog around it fits the content that was added or resized after it opened.
    void placeAgain();
    QCoro::Task<> submitValues(Values values);
    QString textOf(const FormField& field) const;
    // The first field whose text fails its check, and the message.
    struct Problem {
        size_t field;
        QString message;
    };
    std::optional<Problem> check() const;
    std::optional<QString> problemOf(const FormField& field) const;
    // Drops the error of the field at `index` once its text passes: what was typed since fixed it.
    void recheckField(size_t index);

    std::vector<FormField> m_fields;
    std::vector<QWidget*> m_edits;
    std::optional<size_t> m_failedField;  // the field the error line speaks of, when one does
    QVBoxLayout* m_column;
    ToneLabel* m_message;
    DialogFooter* m_footer;
    Submit m_submit;
    InWindowDialog* m_layer = nullptr;
    std::shared_ptr<std::optional<Values>> m_outcome = std::make_shared<std::optional<Values>>();
};

struct TextEditOptions {
    QString title;
    QString label;
    QString text;
    QString placeholder;
    QString action = QStringLiteral("Save");
    int lines = 1;
    bool monospace = false;
    bool required = true;
    std::function<std::optional<QString>(const QString&)> validate;
    // When given, the dialog sends the text itself and stays open on failure (see FormDialog).
    std::function<QCoro::Task<>(QString)> submit;
};

// Asks for one text; gives it when the action closed the dialog, none otherwise.
QCoro::Task<std::optional<QString>> textEditDialog(QWidget* anchor, TextEditOptions options);
