/*
 * Asks for a statement password, sends it to the server for one bank source and shows the result
 * in the card. rebuild() draws the contents from m_busy, m_saved, m_obscured and m_error, so a
 * change of state sets these first and rebuilds after. save() checks that there is a source and a
 * password, locks the card and hands both to store(). That makes the request and, on success,
 * posts a chat message that names the source but not the password. After a failure the field comes
 * back with its text and the error below it.
 */
#include "widgets/cards/ask/secret_request_card.h"

#include "api/api_exception.h"
#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "state/app_state.h"
#include "widgets/cards/ask/ask_parts.h"
#include "widgets/chat/chat_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace AskCards {

namespace {

std::optional<QString> textKey(const boost::json::object& o, std::string_view key)
{
    // Takes a JSON string and nothing else: a number such as 1234 under the key gives no value,
    // just as a missing key does.
    const auto* v = JsonRead::present(o, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return JsonRead::toQString(v->get_string());
}

std::optional<QString> sourceOf(const boost::json::object& p)
{
    // The first key present decides: with both set, source_id is used and account_id is not looked
    // at. With neither, save() does not start.
    for (const char* key : {"source_id", "account_id"})
        if (JsonRead::present(p, key))
            return JsonRead::optAsText(p, key);
    return std::nullopt;
}

// Overwrites the characters before the text is let go, so no copy lingers in freed memory.
void wipe(QString& s)
{
    s.fill(QChar(0));
    s.clear();
}

}  // namespace

SecretRequestCard::SecretRequestCard(AppState* state, boost::json::object payload, QWidget* parent)
    : QWidget(parent), m_state(state), m_payload(std::move(payload))
{
    setObjectName(QStringLiteral("secretRequestCard"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void SecretRequestCard::rebuild()
{
    // The typed text moves into the new field without passing through anything else.
    QString typed;
    if (m_field) {
        typed = m_field->text();
        m_field->clear();
    }
    // Once the password is saved no new field is made, so m_field stays null and there is nothing
    // left for save() to read.
    m_field = nullptr;
    m_button = nullptr;
    ContentSwap swap(m_content, this, static_cast<QBoxLayout*>(layout()));
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QStringList parts;
    // The institution is read only when no issuer is present. Issuer "Example Bank" with last4
    // "1234" gives "Password for Example Bank ••1234 statements".
    if (auto issuer =
            JsonRead::present(m_payload, "issuer") ? textKey(m_payload, "issuer") : textKey(m_payload, "institution"))
        parts << *issuer;
    if (auto last4 = textKey(m_payload, "last4"))
        parts << QStringLiteral("••") + *last4;
    auto* title = chatLabel(QStringLiteral("Password for ") + parts.join(u' ') + QStringLiteral(" statements"), 14,
                            &LumaqTokens::text, m_content, QFont::DemiBold);
    title->setObjectName(QStringLiteral("secretTitle"));
    v->addWidget(title);
    if (JsonRead::present(m_payload, "hint")) {
        v->addSpacing(4);
        v->addWidget(chatLabel(JsonRead::optAsText(m_payload, "hint").value_or(QString()), 12.5,
                               &LumaqTokens::mutedText, m_content));
    }
    v->addSpacing(10);
    if (m_saved) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new IconView(Icon::Lock, 16, &LumaqTokens::success, m_content));
        auto* done = chatLabel(QStringLiteral("Saved securely. It is remembered for next month too."), 13,
                               &LumaqTokens::success, m_content);
        done->setObjectName(QStringLiteral("secretSaved"));
        row->addWidget(done, 1);
        v->addLayout(row);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        m_field = new QLineEdit(m_content);
        m_field->setObjectName(QStringLiteral("secretField"));
        m_field->setPlaceholderText(QStringLiteral("Statement password"));
        m_field->setAccessibleName(m_field->placeholderText());
        // m_obscured outlives the field, so a rebuild for saving or for an error does not change
        // whether the password shows.
        m_field->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
        // Asks an input method or on-screen keyboard not to store the text, predict words from it
        // or capitalise it.
        m_field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                     Qt::ImhHiddenText);
        // The secret never leaves through the clipboard or a drag, shown or not.
        m_field->setContextMenuPolicy(Qt::NoContextMenu);
        m_field->setDragEnabled(false);
        m_field->installEventFilter(this);
        m_field->setText(typed);
        m_field->setEnabled(!m_busy);
        // An open eye while the password is hidden, a struck-out one while it shows.
        auto* eye =
            iconButton(m_obscured ? Icon::Eye : Icon::EyeOff, &LumaqTokens::subtleText, 18,
                       m_obscured ? QStringLiteral("Show the password") : QStringLiteral("Hide the password"), m_field);
        eye->setObjectName(QStringLiteral("secretEye"));
        connect(eye, &QToolButton::clicked, this, [this] {
            m_obscured = !m_obscured;
            // The rebuild replaces the very button that was clicked, so it is queued until the
            // click has been handled. With the card as context, the queued call is dropped if the
            // card goes first.
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        auto* fieldRow = new QHBoxLayout(m_field);
        fieldRow->setContentsMargins(0, 0, 4, 0);
        fieldRow->addStretch(1);
        fieldRow->addWidget(eye);
        // Keeps the typed text from running under the eye, which lies on top of the field: an eye
        // 26 wide reserves 30 at the right.
        m_field->setTextMargins(0, 0, eye->sizeHint().width() + 4, 0);
        row->addWidget(m_field, 1);
        m_button = askButton(m_busy ? QStringLiteral("Saving…") : QStringLiteral("Save"), true, m_content);
        m_button->setObjectName(QStringLiteral("secretSave"));
        m_button->setEnabled(!m_busy);
        connect(m_button, &QPushButton::clicked, this, &SecretRequestCard::save);
        row->addWidget(m_button);
        v->addLayout(row);
    }
    // Comes after setText() above, since typed is empty from here on.
    wipe(typed);
    if (!m_error.isEmpty()) {
        v->addSpacing(6);
        auto* e = chatLabel(m_error, 12.5, &LumaqTokens::danger, m_content);
        e->setObjectName(QStringLiteral("secretError"));
        v->addWidget(e);
    }
    v->addSpacing(6);
    v->addWidget(
        chatLabel(QStringLiteral("Stored encrypted on the server and used only to open this account's statement "
                                 "PDFs. It never appears in the chat."),
                  11.5, &LumaqTokens::subtleText, m_content));
}

bool SecretRequestCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Matched as the platform's own shortcuts and swallowed here, before the field can act on
        // them.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            save();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString SecretRequestCard::followUpName() const
{
    // The first key present gives the name, and the phrase is cut off with whatever follows it:
    // "Example Bank Statement Password" becomes "Example Bank". Without one of these keys the name
    // is empty.
    for (const char* key : {"title", "label", "issuer", "institution"}) {
        if (!JsonRead::present(m_payload, key))
            continue;
        QString name = JsonRead::optAsText(m_payload, key).value_or(QString());
        const qsizetype cut = name.indexOf(QStringLiteral(" statement password"), 0, Qt::CaseInsensitive);
        if (cut >= 0)
            name.truncate(cut);
        return name;
    }
    return {};
}

void SecretRequestCard::save()
{
    if (m_busy || m_saved || !m_field || !m_state)
        return;
    // The request path is built from the source, so without one nothing is sent and the card stays
    // as it is.
    const auto source = sourceOf(m_payload);
    if (!source)
        return;
    // Read before rebuild() replaces the field. An empty field is refused, but blanks are kept, as
    // they may be part of a password.
    QString password = m_field->text();
    if (password.isEmpty())
        return;
    m_busy = true;
    // An error from an earlier try would otherwise stay on show while the new one runs.
    m_error.clear();
    rebuild();
    detach(store(*source, std::move(password)), "storing a statement password");
}

QCoro::Task<> SecretRequestCard::store(QString sourceId, QString password)
{
    // Card and state are watched separately, as either may go during a wait. The chat message
    // needs only the state, so it is still sent when the card is gone.
    QPointer<SecretRequestCard> self(this);
    QPointer<AppState> state(m_state);
    // Taken before the first wait, because it reads m_payload, which goes with the card.
    const QString name = followUpName();
    QString error;
    bool stored = false;
    try {
        boost::json::object body;
        body["password"] = JsonRead::toJsonString(password);
        wipe(password);
        const QString path =
            QStringLiteral("/api/banking/sources/") + pathSegment(sourceId) + QStringLiteral("/password");
        auto put = state->api().put(path, LumaqApi::Json(std::move(body)));
        co_await std::move(put);
        // Reached only when the PUT did not throw; after either catch, stored is still false.
        stored = true;
    } catch (const ApiException& e) {
        error = e.text();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Also covers an exception thrown before the wipe inside the try block.
    wipe(password);
    if (stored) {
        if (self) {
            // The confirmation is shown before the chat message is sent, so it does not wait for
            // it.
            self->m_saved = true;
            self->rebuild();  // the field, with the secret, goes
        }
        // While a reply is streaming the message is left out; the password is stored all the same.
        // For source 7 the text reads "Password saved for Example Bank (source 7). Run
        // banking_sync for source_id 7 now."
        if (state && !state->streaming()) {
            const QString text = QStringLiteral("Password saved for ") + name + QStringLiteral(" (source ") + sourceId +
                                 QStringLiteral("). Run banking_sync for source_id ") + sourceId +
                                 QStringLiteral(" now.");
            auto sending = state->send(text);
            const bool sent = co_await std::move(sending);
            Q_UNUSED(sent);
        }
    }
    // Checked again, since the card may have gone during either wait.
    if (!self)
        co_return;
    static const QRegularExpression status(QStringLiteral("^HTTP \\d+: "));
    // The status in front is cut off: "HTTP 409: Locked" is shown as "Locked". A text without such
    // a start is shown whole.
    if (!error.isEmpty())
        m_error = error.remove(status);
    m_busy = false;
    rebuild();
}

}  // namespace AskCards
