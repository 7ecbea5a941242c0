/*
 * Shows how the account signs in and lets the user change it: the password, the authenticator app
 * and the open sessions. sync() draws the rows from the account record and from the session list
 * kept on the page; it runs at the start, when the record changes and after the list loads.
 * Changes are made in dialogs, whose jobs send a request and then reload the record or the list,
 * so the rows follow the server's answer. Page, dialog and app state can each go away during a
 * wait, so guards are checked before they are used again.
 */
#include "settings/security_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// While no record is loaded each flag reads as false, so the page then offers "Add" for the
// password and shows the authenticator as off.
bool flagTrue(const AppState& state, const char* key)
{
    return state.me && JsonRead::flag(*state.me, key);
}

// Puts a secret on the clipboard marked so that clipboard histories leave it out.
void copySecret(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    // Clipboard managers that know this KDE hint skip the entry; others ignore it, and pasting
    // works as usual because the plain text is set beside it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(data);
    else
        delete data;
}

// The common frame of the two hand-built dialogs below. The column has no spacing of its own, so
// each caller sets the gaps between its parts.
QVBoxLayout* dialogColumn(QWidget* content, int width, const QString& title)
{
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);
    InWindowDialog::setContentWidth(content, width);
    auto* heading = new ToneLabel(title, &LumaqTokens::text, 18, QFont::DemiBold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addSpacing(14);
    return column;
}

// The authenticator set-up: the shared key with its copy buttons, then the first code.
class TotpSetupForm : public QWidget {
public:
    TotpSetupForm(AppState& state, const QString& secret, const QString& uri) : m_state(state)
    {
        setObjectName(QStringLiteral("totpSetupDialog"));
        auto* column = dialogColumn(this, 440, QStringLiteral("Set up your authenticator app"));
        auto* step1 = new ToneLabel(QStringLiteral("1. Open Google Authenticator, Authy, 1Password or any TOTP app and "
                                                   "add an account with this key:"),
                                    &LumaqTokens::mutedText, 13.5);
        step1->setWordWrap(true);
        column->addWidget(step1);
        column->addSpacing(8);
        auto* key = new ToneLabel(secret, &LumaqTokens::text, 18, QFont::DemiBold);
        key->setObjectName(QStringLiteral("totpSecret"));
        // The text comes from the server; as plain text it is shown letter by letter and not read
        // as markup.
        key->setTextFormat(Qt::PlainText);
        key->setWordWrap(true);
        key->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        key->setAccessibleName(QStringLiteral("Authenticator key"));
        QFont mono = key->font();
        mono.setFamilies({QStringLiteral("Menlo"), monospaceFamily()});
        mono.setStyleHint(QFont::Monospace);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        key->setFont(mono);
        column->addWidget(key);
        column->addSpacing(6);
        auto* copies = new QHBoxLayout;
        copies->setSpacing(8);
        auto* copyKey = toneButton(QStringLiteral("Copy key"), ButtonTone::Text);
        copyKey->setIcon(Icons::icon(Icon::Copy, tokens().accent, 16));
        auto* copyLink = toneButton(QStringLiteral("Copy setup link"), ButtonTone::Text);
        copyLink->setIcon(Icons::icon(Icon::QrCode, tokens().accent, 16));
        copies->addWidget(copyKey);
        copies->addWidget(copyLink);
        copies->addStretch(1);
        column->addLayout(copies);
        column->addSpacing(10);
        column->addWidget(new ToneLabel(QStringLiteral("2. Enter the 6-digit code the app shows now:"),
                                        &LumaqTokens::mutedText, 13.5));
        column->addSpacing(8);
        m_code = new QLineEdit;
        m_code->setObjectName(QStringLiteral("totpCode"));
        m_code->setAccessibleName(QStringLiteral("Authenticator code"));
        m_code->setPlaceholderText(QStringLiteral("123456"));
        // The length is the only limit on typing. The input hint merely asks an on-screen keyboard
        // for digits, and letters from a real keyboard still get in, so the server decides whether
        // the code is right.
        m_code->setMaxLength(6);
        m_code->setInputMethodHints(Qt::ImhDigitsOnly);
        QFont big = m_code->font();
        big.setPixelSize(22);
        big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        m_code->setFont(big);
        column->addWidget(m_code);
        m_error = new ToneLabel({}, &LumaqTokens::danger, 13);
        m_error->setObjectName(QStringLiteral("totpError"));
        m_error->setWordWrap(true);
        m_error->hide();
        column->addSpacing(8);
        column->addWidget(m_error);
        auto* footer = new DialogFooter;
        auto* cancel = footer->addButton(QStringLiteral("Cancel"), ButtonTone::Text);
        m_turnOn = new BusyButton(QStringLiteral("Turn on"), ButtonTone::Primary);
        footer->addButton(m_turnOn, ButtonTone::Primary, DialogFooter::Role::Action);
        column->addWidget(footer);

        const QPointer<TotpSetupForm> self(this);
        // The lambda holds its own copy of the key. The form keeps it in no member, so the copies
        // end with the label and the connections when the form is destroyed.
        connect(copyKey, &QPushButton::clicked, this, [this, secret] {
            copySecret(secret);
            toast(this, QStringLiteral("Key copied"));
        });
        connect(copyLink, &QPushButton::clicked, this, [this, uri] {
            copySecret(uri);
            toast(this, QStringLiteral("otpauth link copied"));
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_layer)
                m_layer->reject();
        });
        connect(m_turnOn, &QPushButton::clicked, this, [this] { m_turnOn->run([this] { return turnOn(); }); });
        // Return presses the button instead of calling turnOn(), so keyboard and mouse take the
        // same way through run().
        connect(m_code, &QLineEdit::returnPressed, m_turnOn, &QPushButton::click);
        // Focus given to the form lands in the code field; enableTotp() relies on this after
        // opening the dialog.
        setFocusProxy(m_code);
    }

    // The dialog exists only once open() has been given the finished form, so it cannot be passed
    // to the constructor. Until this is called "Cancel" does nothing.
    void setLayer(InWindowDialog* layer) { m_layer = layer; }

private:
    // Second half of the set-up: sends the typed code, and only a code the server takes closes the
    // dialog. After a refusal the reason appears under the field and the form stays open with its
    // key, so the user can try the next code.
    QCoro::Task<> turnOn()
    {
        const Alive alive(this);
        // Watches the app state on its own, since the reload is meant to run even if the form was
        // closed while the request was under way.
        const QPointer<AppState> state(&m_state);
        try {
            auto enable =
                m_state.api().post(QStringLiteral("/api/me/mfa/totp/enable"),
                                   boost::json::object{{"code", JsonRead::toJsonString(m_code->text().trimmed())}});
            co_await std::move(enable);
        } catch (...) {
            if (alive) {
                m_error->setText(errText(std::current_exception()));
                m_error->show();
            }
            co_return;
        }
        // The reload comes before the close, so the switch behind the dialog can already follow
        // the new record when the dialog disappears.
        if (state)
            co_await state->loadMe();
        if (alive && m_layer)
            m_layer->accept();
    }

    AppState& m_state;
    QPointer<InWindowDialog> m_layer;
    QLineEdit* m_code;
    ToneLabel* m_error;
    BusyButton* m_turnOn;
};

// Passwords go exactly as typed: blanks are part of them.
QCoro::Task<> sendPassword(QPointer<AppState> st, bool hasPassword, FormDialog::Values v)
{
    // Compared before anything is sent, so a typing slip costs no request and changes nothing on
    // the server.
    if (v.value(QStringLiteral("new")) != v.value(QStringLiteral("repeat")))
        throw std::runtime_error("The two passwords differ");
    if (!st)
        co_return;
    boost::json::object body{{"new_password", JsonRead::toJsonString(v.value(QStringLiteral("new")))}};
    // Sent only when the account already had a password as the dialog opened; the form has no such
    // field otherwise.
    if (hasPassword)
        body["current_password"] = JsonRead::toJsonString(v.value(QStringLiteral("current")));
    auto send = st->api().post(QStringLiteral("/api/me/password"), std::move(body));
    co_await std::move(send);
    if (st)
        co_await st->loadMe();
}

// A DELETE whose body carries one text, then the record reloaded.
QCoro::Task<> deleteWithBody(QPointer<AppState> st, QString path, QString key, QString value)
{
    if (!st)
        co_return;
    auto removal =
        st->api().deleteWithBody(path, boost::json::object{{JsonRead::toUtf8(key), JsonRead::toJsonString(value)}});
    co_await std::move(removal);
    if (st)
        co_await st->loadMe();
}

}  // namespace

QString SecuritySection::deviceLabel(const QString& userAgent)
{
    const QString ua = userAgent.toLower();
    // The order decides, as the first match wins: Edge also names Chrome and Safari in its text,
    // and Chrome also names Safari. Text with "Chrome", "Safari" and "Edg/" must therefore meet
    // "edg/" first, or it would be labelled Chrome.
    static const std::pair<const char*, const char*> browsers[] = {{"edg/", "Edge"},         {"chrome", "Chrome"},
                                                                   {"safari", "Safari"},     {"firefox", "Firefox"},
                                                                   {"python", "API client"}, {"curl", "API client"}};
    // Order matters here too: an iPhone describes itself as "like Mac OS X" and Android names
    // Linux, so the narrower names stand before the wider ones.
    static const std::pair<const char*, const char*> systems[] = {
        {"iphone", "iPhone"}, {"android", "Android"}, {"mac", "Mac"}, {"windows", "Windows"}, {"linux", "Linux"}};
    QString browser = QStringLiteral("Browser");
    for (const auto& [needle, label] : browsers)
        if (ua.contains(QLatin1String(needle))) {
            browser = QString::fromLatin1(label);
            break;
        }
    // Text with "Windows" and "Firefox" gives "Firefox on Windows". Without a known system the
    // browser stands alone, so "curl" gives "API client" and empty text gives "Browser".
    for (const auto& [needle, label] : systems)
        if (ua.contains(QLatin1String(needle)))
            return browser + QStringLiteral(" on ") + QString::fromLatin1(label);
    return browser;
}

// Chooses only the icon of a session row. An Android tablet counts as a phone, and a device that
// names neither word gets the laptop.
bool SecuritySection::isPhone(const QString& userAgent)
{
    const QString ua = userAgent.toLower();
    return ua.contains(u"iphone") || ua.contains(u"android");
}

SecuritySection::SecuritySection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Security and login"), {}, parent)
{
    m_passwordRow = new SettingsRow(QStringLiteral("Password"));
    m_passwordLink = new ValueLink;
    connect(m_passwordLink, &ValueLink::clicked, this, [this] { detach(editPassword(), "the password dialog"); });
    m_passwordRow->setTrailing(m_passwordLink);
    add(m_passwordRow);
    m_removeRow = SettingsRows::action(
        QStringLiteral("Remove password"), QStringLiteral("Remove"),
        [this] { detach(removePassword(), "removing the password"); }, QStringLiteral("Go back to email codes only."));
    m_removeRow->trailing()->setAccessibleName(QStringLiteral("Remove password"));
    add(m_removeRow);
    auto* keys =
        new SettingsRow(QStringLiteral("Security keys & passkeys"),
                        QStringLiteral("Use hardware security keys or passkeys to sign in. These phishing-resistant "
                                       "methods provide stronger protection than passwords."));
    keys->setTrailing(new ComingSoonTag);
    add(keys);

    add(new SettingsSubHeader(QStringLiteral("Multi-factor authentication (MFA)")));
    m_totpRow = new SettingsRow(QStringLiteral("Authenticator app"));
    m_totp = new Switch;
    m_totp->setAccessibleName(QStringLiteral("Authenticator app"));
    // The signal carries the position asked for. Both ways need a code from the app before the
    // server changes anything, and it is sync() that sets the switch from the record.
    connect(m_totp, &Switch::requested, this, [this](bool on) {
        if (on)
            detach(enableTotp(), "setting up the authenticator app");
        else
            detach(disableTotp(), "turning the authenticator app off");
    });
    m_totpRow->setTrailing(m_totp);
    add(m_totpRow);
    auto* sms = new SettingsRow(
        QStringLiteral("Text message"),
        QStringLiteral("Get 6-digit verification codes by SMS or WhatsApp based on your country code."));
    sms->setTrailing(new ComingSoonTag);
    add(sms);

    add(new SettingsSubHeader(QStringLiteral("Sessions")));
    auto* sessionsRow = new SettingsRow(
        QStringLiteral("Active sessions"),
        QStringLiteral("View all devices that have accessed your account. You can review active sessions, remove "
                       "trusted devices, or use Log out all to end all sessions."));
    m_sessionsLink = new ValueLink(QStringLiteral("0"));
    m_sessionsLink->setAccessibleName(QStringLiteral("Show active sessions"));
    connect(m_sessionsLink, &ValueLink::clicked, this, [this] { detach(showSessions(), "the sessions dialog"); });
    sessionsRow->setTrailing(m_sessionsLink);
    add(sessionsRow);

    add(new SettingsSubHeader(QStringLiteral("Login connections")));
    m_emailRow = new SettingsRow(QStringLiteral("Email code"));
    m_emailRow->setTrailing(new IconView(Icon::CheckCircle, 20, &LumaqTokens::success));
    add(m_emailRow);
    auto* passwordMethod = new SettingsRow(QStringLiteral("Password"));
    auto* methodEnd = new QWidget;
    auto* methodLayout = new QHBoxLayout(methodEnd);
    methodLayout->setContentsMargins(0, 0, 0, 0);
    // Tick and "Not set" share the end of the row; sync() shows exactly one of them.
    m_passwordSet = new IconView(Icon::CheckCircle, 20, &LumaqTokens::success);
    m_passwordSet->setObjectName(QStringLiteral("passwordMethodSet"));
    m_passwordNotSet = new ToneLabel(QStringLiteral("Not set"), &LumaqTokens::subtleText, 14);
    m_passwordNotSet->setObjectName(QStringLiteral("passwordMethodNotSet"));
    methodLayout->addWidget(m_passwordSet);
    methodLayout->addWidget(m_passwordNotSet);
    passwordMethod->setTrailing(methodEnd);
    add(passwordMethod);
    auto* google = new SettingsRow(QStringLiteral("Google"));
    google->setTrailing(new ComingSoonTag);
    google->setDivider(false);
    add(google);

    // Draws the page from the record at hand, with a session count of 0, before the list is
    // requested. The count is corrected when loadSessions() gets its answer.
    sync();
    connect(&state, &AppState::meChanged, this, &SecuritySection::sync);
    detach(loadSessions(), "loading the sessions");
}

void SecuritySection::sync()
{
    const bool hasPassword = flagTrue(state(), "has_password");
    const bool totp = flagTrue(state(), "totp_enabled");
    m_passwordRow->setDescription(hasPassword ? QStringLiteral("Set. You can sign in with email + password or a code.")
                                              : QString());
    m_passwordLink->setText(hasPassword ? QStringLiteral("Change") : QStringLiteral("Add"));
    m_passwordLink->setAccessibleName(hasPassword ? QStringLiteral("Change password") : QStringLiteral("Add password"));
    m_removeRow->setVisible(hasPassword);
    m_totp->setChecked(totp);
    m_totpRow->setDescription(totp ? QStringLiteral("On. Every sign-in asks for a 6-digit code from your app.")
                                   : QStringLiteral("Use one-time codes from an authenticator app."));
    const QString email = state().me ? JsonRead::optAsText(*state().me, "email").value_or(QString()) : QString();
    m_emailRow->setDescription(email.isEmpty() ? QStringLiteral("Your email") : email);
    m_passwordSet->setVisible(hasPassword);
    m_passwordNotSet->setVisible(!hasPassword);
    // The one value here that does not come from the record: it counts the list last loaded, this
    // being why loadSessions() calls sync() as well.
    m_sessionsLink->setText(QString::number(m_sessions.size()));
}

// Fills the list that both the count and the sessions dialog read. It runs when the page is built
// and again after a session was ended from the dialog; a failure is silent and keeps the earlier
// list.
QCoro::Task<> SecuritySection::loadSessions()
{
    const Alive alive(this);
    std::optional<LumaqApi::Json> reply;
    try {
        auto load = state().api().get(QStringLiteral("/api/me/sessions"));
        reply = co_await std::move(load);
    } catch (...) {
        co_return;  // the list stays as it was
    }
    if (!alive || !reply || !reply->is_array())
        co_return;
    std::vector<boost::json::object> sessions;
    // An element that is not an object becomes an empty one instead of being dropped, so the count
    // still equals the number the server sent. Its row then reads "Browser".
    for (const auto& item : reply->get_array())
        sessions.push_back(item.is_object() ? item.get_object() : boost::json::object{});
    m_sessions = std::move(sessions);
    sync();
}

QCoro::Task<> SecuritySection::editPassword()
{
    // Read once and used throughout: it picks the title and the fields, and the submit step
    // captures it. A record reloaded while the dialog is open thus cannot make the request
    // disagree with the fields on screen.
    const bool hasPassword = flagTrue(state(), "has_password");
    std::vector<FormField> fields;
    if (hasPassword)
        fields.push_back(
            {.key = QStringLiteral("current"), .label = QStringLiteral("Current password"), .obscured = true});
    fields.push_back({.key = QStringLiteral("new"),
                      .label = QStringLiteral("New password"),
                      .helper = QStringLiteral("At least 8 characters, letters plus numbers or symbols"),
                      .obscured = true});
    fields.push_back(
        {.key = QStringLiteral("repeat"), .label = QStringLiteral("Repeat new password"), .obscured = true});
    FormDialog* form =
        FormDialog::open(this, hasPassword ? QStringLiteral("Change password") : QStringLiteral("Add a password"),
                         std::move(fields), QStringLiteral("Save"));
    if (!form)
        co_return;
    form->setContentWidth(400);
    // Passwords go exactly as typed: blanks are part of them.
    form->setSubmit([st = QPointer<AppState>(&state()), hasPassword](FormDialog::Values v) {
        return sendPassword(st, hasPassword, v);
    });
    co_await form->result();
}

QCoro::Task<> SecuritySection::removePassword()
{
    FormDialog* form = FormDialog::open(
        this, QStringLiteral("Remove password?"),
        {{.key = QStringLiteral("current"), .label = QStringLiteral("Current password"), .obscured = true}},
        QStringLiteral("Remove"));
    if (!form)
        co_return;
    if (auto* field = form->field(QStringLiteral("current")))
        field->setFocus(Qt::OtherFocusReason);
    form->setSubmit([st = QPointer<AppState>(&state())](FormDialog::Values v) {
        // The password goes in the body of the DELETE and not in the address. The reload that
        // follows lets sync() hide this action and show "Not set".
        return deleteWithBody(st, QStringLiteral("/api/me/password"), QStringLiteral("current_password"),
                              v.value(QStringLiteral("current")));
    });
    co_await form->result();
}

// First half of the set-up: asks the server for a key and shows it. The authenticator is not
// turned on by this; TotpSetupForm sends the first code for that, so closing the dialog early
// sends no enable request.
QCoro::Task<> SecuritySection::enableTotp()
{
    const Alive alive(this);
    boost::json::object reply;
    try {
        auto setup = state().api().post(QStringLiteral("/api/me/mfa/totp/setup"));
        const auto answer = co_await std::move(setup);
        if (answer && answer->is_object())
            reply = answer->get_object();
    } catch (...) {
        // No dialog is open yet at this point, so the error appears as a message over the page.
        if (alive)
            toast(this, errText(std::current_exception()));
        co_return;
    }
    if (!alive)
        co_return;
    // The key lives only in the dialog; nothing here keeps it once the dialog is gone.
    auto* form = new TotpSetupForm(state(), JsonRead::optAsText(reply, "secret").value_or(QString()),
                                   JsonRead::optAsText(reply, "otpauth_uri").value_or(QString()));
    InWindowDialog* dialog = InWindowDialog::open(this, form);
    if (!dialog)
        co_return;
    // Has to follow open(): without the layer, neither "Cancel" nor an accepted code could close
    // the dialog.
    form->setLayer(dialog);
    form->setFocus(Qt::OtherFocusReason);
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}

// Turning off asks for a current code, which the DELETE carries. Unlike a password the code is
// trimmed, since blanks are no part of it.
QCoro::Task<> SecuritySection::disableTotp()
{
    FormDialog* form = FormDialog::open(
        this, QStringLiteral("Turn off authenticator app?"),
        {{.key = QStringLiteral("code"), .label = QStringLiteral("Current 6-digit code"), .maxLength = 6}},
        QStringLiteral("Turn off"));
    if (!form)
        co_return;
    if (auto* field = form->field(QStringLiteral("code")))
        field->setFocus(Qt::OtherFocusReason);
    form->setSubmit([st = QPointer<AppState>(&state())](FormDialog::Values v) {
        return deleteWithBody(st, QStringLiteral("/api/me/mfa/totp"), QStringLiteral("code"),
                              v.value(QStringLiteral("code")).trimmed());
    });
    co_await form->result();
}

namespace {

// The sessions dialog's content: one row per session of the page's list, drawn again after each
// sign-out, with "Log out all" and "Done".
class SessionsForm : public QWidget {
public:
    SessionsForm(SecuritySection* page, AppState& state) : m_page(page), m_state(state)
    {
        setObjectName(QStringLiteral("sessionsDialog"));
        auto* column = dialogColumn(this, 560, QStringLiteral("Active sessions"));
        m_list = new QVBoxLayout;
        m_list->setContentsMargins(0, 0, 0, 0);
        m_list->setSpacing(0);
        column->addLayout(m_list);
        column->addSpacing(14);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        auto* logOutAll = toneButton(QStringLiteral("Log out all"), ButtonTone::Danger);
        logOutAll->setFlat(true);
        auto* done = toneButton(QStringLiteral("Done"), ButtonTone::Primary);
        actions->addWidget(logOutAll);
        actions->addStretch(1);
        actions->addWidget(done);
        column->addLayout(actions);
        connect(done, &QPushButton::clicked, this, [this] {
            if (m_layer)
                m_layer->accept();
        });
        connect(logOutAll, &QPushButton::clicked, this,
                [this] { detach(logOutEverywhere(), "logging out everywhere"); });
        // Draws from the list the page already holds, so the dialog opens with its rows and sends
        // no request of its own.
        redraw();
    }

    void setLayer(InWindowDialog* layer) { m_layer = layer; }

private:
    void redraw()
    {
        // takeAt() hands over the layout item but not the widget in it, so the item is deleted
        // here and the widget separately. Taking index 0 each time empties the list without
        // skipping entries.
        while (QLayoutItem* item = m_list->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();  // gone from view now, deleted once the event loop is back
                w->deleteLater();
            }
            delete item;
        }
        // A vanished page and an empty list look the same: one box with the empty text.
        if (!m_page || m_page->sessions().empty()) {
            m_list->addWidget(new EmptyBox(QStringLiteral("No other sessions")));
            return;
        }
        for (const auto& session : m_page->sessions()) {
            const QString device = JsonRead::optAsText(session, "device").value_or(QString());
            QString subtitle = QStringLiteral("Last active ") + agoText(JsonRead::optAsText(session, "last_used_at"));
            if (const auto ip = JsonRead::optAsText(session, "ip"))
                subtitle += QStringLiteral(" \u00b7 ") + *ip;
            const QString label = SecuritySection::deviceLabel(device);
            auto* row = new SettingsRow(label, subtitle);
            row->setLeading(new IconView(SecuritySection::isPhone(device) ? Icon::Phone : Icon::Laptop, 20,
                                         &LumaqTokens::mutedText));
            auto* out = toneButton(QStringLiteral("Sign out"), ButtonTone::Text);
            out->setAccessibleName(QStringLiteral("Sign out ") + label);
            // Copied into the lambda below, because loadSessions() replaces the list and would
            // leave a reference to this session dangling.
            const QString id = JsonRead::optAsText(session, "id").value_or(QString());
            connect(out, &QPushButton::clicked, this, [this, id] { detach(signOut(id), "ending a session"); });
            row->setTrailing(out);
            m_list->addWidget(row);
        }
    }

    // Ends one session, has the page load its list again and then draws the rows from it. If that
    // second load fails, the page keeps its earlier list and the same rows are drawn again.
    QCoro::Task<> signOut(QString id)
    {
        const Alive alive(this);
        // A copy on the coroutine's frame: m_page belongs to the form, which may be gone after the
        // wait while the page is still there to show an error.
        const QPointer<SecuritySection> page = m_page;
        try {
            auto end =
                m_state.api().del(QStringLiteral("/api/me/sessions/") + QString::fromUtf8(QUrl::toPercentEncoding(id)));
            co_await std::move(end);
        } catch (...) {
            if (page)
                toast(page, errText(std::current_exception()));
            co_return;
        }
        if (!page)
            co_return;
        co_await page->loadSessions();
        if (alive)
            redraw();
    }

    // Ends the sessions on the server first and signs this device out only after that succeeded.
    // On a failure the user stays signed in here, the dialog stays open and the page shows the
    // reason.
    QCoro::Task<> logOutEverywhere()
    {
        const Alive alive(this);
        const QPointer<SecuritySection> page = m_page;
        const QPointer<AppState> state(&m_state);
        try {
            auto end = m_state.api().del(QStringLiteral("/api/me/sessions"));
            co_await std::move(end);
        } catch (...) {
            if (page)
                toast(page, errText(std::current_exception()));
            co_return;
        }
        // The dialog is closed before the sign-out, while its layer is still known to exist. The
        // sign-out itself depends only on the app state, so it runs even if the form has gone.
        if (alive && m_layer)
            m_layer->accept();
        // Every session ended on the server: this device signs out without asking it again.
        if (state)
            co_await state->logout(false);
    }

    // Guarded, since the page may be destroyed while a request of this dialog is still waiting;
    // each use checks it first.
    QPointer<SecuritySection> m_page;
    AppState& m_state;
    QPointer<InWindowDialog> m_layer;
    QVBoxLayout* m_list;
};

}  // namespace

QCoro::Task<> SecuritySection::showSessions()
{
    auto* form = new SessionsForm(this, state());
    InWindowDialog* dialog = InWindowDialog::open(this, form);
    if (!dialog)
        co_return;
    // Given only now because open() creates the layer; "Done" and "Log out all" close the dialog
    // through it.
    form->setLayer(dialog);
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}
