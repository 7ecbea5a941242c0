/*
 * Takes a phone number, has a code sent to it and checks that code, or removes the number, each as
 * a coroutine over AppState. m_codeSent and m_busy hold the dialog's stage; the request methods
 * change them, and refresh() turns them into what is shown and enabled. A request starts with
 * setBusy(true) and ends either on its success path or in failed(), which keeps the dialog open.
 * The outcome leaves through the done signal, which showPhoneDialog turns into the dialog's result
 * before it reloads the phone record.
 */
#include "settings/phone_dialog.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/text_helpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

// Only an explicit "sent": false gives an empty text; a missing or non-boolean "sent" counts as
// sent. The minutes are cut, not rounded: {"expires_in_minutes": 10.9} gives "Code sent on
// WhatsApp · valid 10 min".
QString phoneCodeSentText(const boost::json::object& reply)
{
    if (const auto it = reply.find("sent"); it != reply.end() && it->value().is_bool() && !it->value().get_bool())
        return {};
    QString text = QStringLiteral("Code sent on WhatsApp");
    if (const auto it = reply.find("expires_in_minutes"); it != reply.end() && it->value().is_number()) {
        const double minutes = it->value().to_number<double>();
        // Converting an infinite or NaN double to an integer is undefined in C++, so such a value
        // leaves the validity out.
        if (std::isfinite(minutes))
            text += QStringLiteral(" \u00b7 valid ") + QString::number(qint64(std::trunc(minutes))) +
                    QStringLiteral(" min");
    }
    return text;
}

namespace {

// The visible label also becomes the field's accessible name, so screen readers announce the same
// words.
QWidget* labelled(const QString& label, QLineEdit* field)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ToneLabel(label, &LumaqTokens::mutedText, 13));
    column->addWidget(field);
    field->setAccessibleName(label);
    return box;
}

}  // namespace

PhoneDialog::PhoneDialog(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("phoneDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    InWindowDialog::setContentWidth(this, 400);
    auto* title = new ToneLabel(QStringLiteral("Phone for WhatsApp & calls"), &LumaqTokens::text, 18, QFont::DemiBold);
    column->addWidget(title);
    auto* intro =
        new ToneLabel(QStringLiteral("Chasing reminders reach you on WhatsApp and by call at this number. We send "
                                     "a 6-digit code on WhatsApp to verify it."),
                      &LumaqTokens::mutedText, 13);
    intro->setWordWrap(true);
    column->addWidget(intro);
    const auto& phone = state.phone;
    // Shown only when a loaded record says WhatsApp is off; with no record yet, nothing is
    // claimed.
    if (phone && !phone->whatsappEnabled) {
        auto* notYet =
            new ToneLabel(QStringLiteral("Not available yet on this server \u2014 the number is saved for when it is."),
                          &LumaqTokens::subtleText, 12.5);
        notYet->setWordWrap(true);
        column->addWidget(notYet);
    }
    // The stored number is put in before textChanged is connected below, because refresh() uses
    // widgets that do not exist yet at this point.
    m_phone = new QLineEdit(phone && phone->phone ? *phone->phone : QString());
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setPlaceholderText(QStringLiteral("+91 98765 43210"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setMaxLength(32);
    column->addWidget(labelled(QStringLiteral("Phone number"), m_phone));

    m_codeBox = new QWidget;
    auto* codeColumn = new QVBoxLayout(m_codeBox);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(6);
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setPlaceholderText(QStringLiteral("6 digits"));
    m_code->setMaxLength(6);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    codeColumn->addWidget(labelled(QStringLiteral("Code"), m_code));
    m_info = new ToneLabel({}, &LumaqTokens::mutedText, 12.5);
    m_info->setObjectName(QStringLiteral("phoneInfo"));
    codeColumn->addWidget(m_info);
    column->addWidget(m_codeBox);

    m_error = new ToneLabel({}, &LumaqTokens::danger, 13);
    m_error->setObjectName(QStringLiteral("phoneError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    auto* footer = new DialogFooter;
    m_remove = footer->addLeading(new QPushButton(QStringLiteral("Remove")));
    // Whether Remove is offered is settled here, from the record as it was on opening; refresh()
    // later changes only whether it is enabled.
    m_remove->setVisible(phone && phone->phone && !phone->phone->isEmpty());
    m_cancel = footer->addButton(QStringLiteral("Cancel"), ButtonTone::Text);
    m_send = new BusyButton(QStringLiteral("Send code"), ButtonTone::Primary);
    footer->addButton(m_send, ButtonTone::Primary, DialogFooter::Role::Action);
    m_verify = new BusyButton(QStringLiteral("Verify"), ButtonTone::Primary);
    footer->addButton(m_verify, ButtonTone::Primary, DialogFooter::Role::Action);
    column->addWidget(footer);

    connect(m_phone, &QLineEdit::textChanged, this, &PhoneDialog::refresh);
    // Enter goes through the button's click(), which does nothing on a disabled button, so the
    // keyboard obeys the same conditions as the mouse.
    connect(m_phone, &QLineEdit::returnPressed, m_send, &QPushButton::click);
    connect(m_code, &QLineEdit::returnPressed, m_verify, &QPushButton::click);
    // Cancel and a completed removal both report false; listeners learn only whether the number
    // was verified.
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit done(false); });
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (!m_busy && !m_phone->text().trimmed().isEmpty())
            sendCode(m_phone->text().trimmed());
    });
    connect(m_verify, &QPushButton::clicked, this, [this] {
        // The server judges the code, whatever the field holds (also nothing).
        if (!m_busy)
            verify(m_code->text().trimmed());
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            remove();
    });
    refresh();
    setFocusProxy(m_phone);
}

// isHidden() reflects what refresh() set on the label itself. isVisible() would also be false
// whenever the dialog as a whole is not on screen.
QString PhoneDialog::error() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString PhoneDialog::info() const
{
    return m_info->isHidden() ? QString() : m_info->text();
}

// Derives the widgets' state from m_codeSent, m_busy and the texts, so it has to run after a
// change to them; setBusy() ends with it for that reason. With a code sent and no request running,
// the number is locked, the code box and Verify are shown, and Send code is hidden.
void PhoneDialog::refresh()
{
    m_phone->setEnabled(!m_codeSent && !m_busy);
    m_codeBox->setVisible(m_codeSent);
    m_code->setEnabled(!m_busy);
    m_info->setVisible(m_codeSent && !m_info->text().isEmpty());
    m_error->setVisible(!m_error->text().isEmpty());
    m_remove->setEnabled(!m_busy);
    m_send->setVisible(!m_codeSent);
    m_send->setEnabled(!m_busy && !m_phone->text().trimmed().isEmpty());
    m_verify->setVisible(m_codeSent);
    m_verify->setEnabled(!m_busy);
}

void PhoneDialog::setBusy(bool busy)
{
    m_busy = busy;
    // A new request clears the previous error. Ending one does not, which lets failed() set its
    // text first.
    if (busy)
        m_error->clear();
    // The current stage picks the button that shows progress, also during a removal. With busy
    // false both calls pass false, so m_codeSent may change before the request is ended.
    m_send->setBusy(busy && !m_codeSent);
    m_verify->setBusy(busy && m_codeSent);
    refresh();
}

// The text must be set before setBusy(false), because the refresh() inside it shows the error
// label only if it has text.
void PhoneDialog::failed(const QString& text)
{
    m_error->setText(text);
    setBusy(false);
}

// The number is taken by value: the coroutine keeps its own copy, while a reference to the
// caller's trimmed temporary would dangle after the first wait.
QCoro::Task<> PhoneDialog::sendCode(QString phone)
{
    const Alive alive(this);
    setBusy(true);
    try {
        auto send = m_state.sendPhoneCode(phone);
        const boost::json::object reply = co_await std::move(send);
        if (!alive)
            co_return;
        // The stage and the info text are set before setBusy(false), whose refresh() reads both.
        // Focus comes last, since the code field has to be shown and enabled before it can take
        // it.
        m_codeSent = true;
        m_info->setText(phoneCodeSentText(reply));
        setBusy(false);
        m_code->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        // If the dialog went away during the request, the error is dropped, as there is no label
        // left to show it.
        if (alive)
            failed(errText(std::current_exception()));
    }
}

// Success does not end the busy state: done(true) is meant to close the dialog, and until then no
// second request can start. A wrong code arrives as an exception and leaves the dialog at the code
// stage.
QCoro::Task<> PhoneDialog::verify(QString code)
{
    const Alive alive(this);
    setBusy(true);
    try {
        auto check = m_state.verifyPhone(code);
        co_await std::move(check);
        if (alive)
            emit done(true);
    } catch (...) {
        if (alive)
            failed(errText(std::current_exception()));
    }
}

// Stays busy after success like verify(), but reports false because no number was verified.
QCoro::Task<> PhoneDialog::remove()
{
    const Alive alive(this);
    setBusy(true);
    try {
        auto removal = m_state.removePhone();
        co_await std::move(removal);
        if (alive)
            emit done(false);
    } catch (...) {
        if (alive)
            failed(errText(std::current_exception()));
    }
}

QCoro::Task<bool> showPhoneDialog(QWidget* anchor, AppState& state)
{
    if (!anchor)
        co_return false;
    // The anchor and the state are both held by guarded pointers, since either can be destroyed
    // while the dialog is open.
    const QPointer<QWidget> caller(anchor);
    auto* content = new PhoneDialog(state);
    InWindowDialog* dialog = InWindowDialog::open(anchor, content);
    if (!dialog)
        co_return false;
    // The verified flag travels as the result code 1; a dialog that finishes with another code
    // counts as not verified.
    QObject::connect(content, &PhoneDialog::done, dialog, [dialog](bool verified) { dialog->done(verified ? 1 : 0); });
    content->phoneField()->setFocus(Qt::OtherFocusReason);
    const QPointer<AppState> alive(&state);
    const int result = co_await awaitEmission(dialog, &InWindowDialog::finished);
    const bool verified = result == 1;
    // A code sent or a number removed changed the record on the server: the rows show it.
    if (alive)
        detach(alive->loadPhone(true), "loading the phone record");
    if (verified && caller)
        toast(caller, QStringLiteral("Phone verified"));
    co_return verified;
}
