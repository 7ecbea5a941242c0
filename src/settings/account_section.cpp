/*
 * Shows the signed-in user's record as a settings page and runs the requests that change it. The
 * values are drawn by sync() from the record in AppState, once at construction and again on
 * meChanged. The actions do not edit the rows themselves: they send a request and reload the
 * record, and the new values come back through sync(). The requests are coroutines that can
 * outlive the page or dialog that began them, so they check a guard after an await before touching
 * widgets or state again. The e-mail change has its own two-step form; deleting the account ends
 * with signing out.
 */
#include "settings/account_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "widgets/common/page_stack.h"
#include "settings/profile_dialog.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_helpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The ids that can be offered for adding, in the order of the Add buttons. An id added here needs
// a line in providerLabel() too, or its button shows the bare id.
const char* const kProviders[] = {"openai", "anthropic", "google"};

// Works on a copy of the record, so what a caller reads from it stays the same while the caller
// holds it. With no record loaded the copy is an empty object, and the callers fall back to their
// texts for missing values.
boost::json::object meOf(const AppState& state)
{
    return state.me.value_or(boost::json::object{});
}

QStringList storedProviders(const boost::json::object& me)
{
    // A record without the list gives no ids, which syncKeys() shows as no key rows and an Add
    // button for each provider in kProviders.
    QStringList ids;
    if (const auto* list = JsonRead::listOrNone(me, "byok_providers"))
        for (const auto& v : *list)
            ids << JsonRead::asText(v);
    return ids;
}

// The two-step dialog's content: the address, the code once sent, a notice and an error.
class ChangeEmailForm : public QWidget {
public:
    ChangeEmailForm(AppState& state) : m_state(state)
    {
        setObjectName(QStringLiteral("changeEmailDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(0);
        InWindowDialog::setContentWidth(this, 400);
        column->addWidget(new ToneLabel(QStringLiteral("Change email"), &LumaqTokens::text, 18, QFont::DemiBold));
        column->addSpacing(14);
        m_email = field(column, QStringLiteral("New email"));
        m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        m_codeBox = new QWidget;
        auto* codeColumn = new QVBoxLayout(m_codeBox);
        codeColumn->setContentsMargins(0, 10, 0, 0);
        codeColumn->setSpacing(0);
        m_code = field(codeColumn, QStringLiteral("Code we sent to the new address"));
        // Six characters match the 6-digit code the notice speaks of. The input hint below only
        // suggests a digit keyboard; it does not stop letters from being typed.
        m_code->setMaxLength(6);
        m_code->setInputMethodHints(Qt::ImhDigitsOnly);
        column->addWidget(m_codeBox);
        m_notice = new ToneLabel({}, &LumaqTokens::subtleText, 12.5);
        m_notice->setObjectName(QStringLiteral("emailNotice"));
        m_notice->setWordWrap(true);
        m_error = new ToneLabel({}, &LumaqTokens::danger, 13);
        m_error->setObjectName(QStringLiteral("emailError"));
        m_error->setWordWrap(true);
        column->addSpacing(8);
        column->addWidget(m_notice);
        column->addSpacing(8);
        column->addWidget(m_error);
        auto* footer = new DialogFooter;
        auto* cancel = footer->addButton(QStringLiteral("Cancel"), ButtonTone::Text);
        m_action = new BusyButton(QStringLiteral("Send code"), ButtonTone::Primary);
        footer->addButton(m_action, ButtonTone::Primary, DialogFooter::Role::Action);
        column->addWidget(footer);
        // m_layer is still null while the form is being built and is set by setLayer() once the
        // dialog exists, hence the test in the handler.
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_layer)
                m_layer->reject();
        });
        connect(m_action, &QPushButton::clicked, this, [this] { m_action->run([this] { return press(); }); });
        // Enter in either field presses the action button, so keyboard and mouse take the same
        // path through press(). QPushButton::click() does nothing on a disabled button, so Enter
        // cannot get past that state.
        connect(m_email, &QLineEdit::returnPressed, m_action, &QPushButton::click);
        connect(m_code, &QLineEdit::returnPressed, m_action, &QPushButton::click);
        // Needs every widget above to exist, since it touches both fields' boxes, both messages
        // and the button.
        refresh();
        // Lets showChangeEmail() focus the form as a whole and have the cursor land in the address
        // field.
        setFocusProxy(m_email);
    }

    void setLayer(InWindowDialog* layer) { m_layer = layer; }

private:
    static QLineEdit* field(QVBoxLayout* column, const QString& label)
    {
        column->addWidget(new ToneLabel(label, &LumaqTokens::mutedText, 12.5, QFont::Medium));
        column->addSpacing(6);
        auto* edit = new QLineEdit;
        edit->setAccessibleName(label);
        column->addWidget(edit);
        return edit;
    }

    // Derives the look of the form from m_sent and the two message texts, so it has to be called
    // after any of these change. Before the code is sent, the address is editable, the code box
    // hidden and the button says "Send code"; afterwards it is the reverse, with "Verify".
    void refresh()
    {
        // Locked after sending because press() reads the field again for the verify request: an
        // edit in between would pair the code with an address it was not sent to.
        m_email->setEnabled(!m_sent);
        m_codeBox->setVisible(m_sent);
        // An empty message is hidden instead of leaving a blank line in the dialog.
        m_notice->setVisible(!m_notice->text().isEmpty());
        m_error->setVisible(!m_error->text().isEmpty());
        const QString label = m_sent ? QStringLiteral("Verify") : QStringLiteral("Send code");
        m_action->setText(label);
        m_action->setAccessibleName(label);
    }

    // The back end judges the address and the code; the client sends what was typed, trimmed.
    QCoro::Task<> press()
    {
        // The dialog can be closed while a request is under way, which may destroy the form; after
        // each await this guard is asked before a member is touched.
        const Alive alive(this);
        // A separate guard for the state, held in the coroutine itself: the reload after verifying
        // must still be possible when the form, and m_state with it, is gone.
        const QPointer<AppState> state(&m_state);
        const QString email = m_email->text().trimmed();
        try {
            if (!m_sent) {
                auto send = m_state.api().post(QStringLiteral("/api/me/email/change"),
                                               boost::json::object{{"email", JsonRead::toJsonString(email)}});
                co_await std::move(send);
                if (!alive)
                    co_return;
                // Reached only when the request did not throw, so a refused address keeps the form
                // at the first step with the field editable. Nothing sets m_sent back: another
                // address needs a newly opened dialog.
                m_sent = true;
                // Takes away the message of an earlier failed try, which would otherwise stand
                // beside the notice of success.
                m_error->clear();
                m_notice->setText(QStringLiteral("Check the new inbox for a 6-digit code."));
                refresh();
                // Comes after refresh(), which has just made the code box visible; a hidden field
                // could not take the keyboard.
                m_code->setFocus(Qt::OtherFocusReason);
                co_return;
            }
            auto verify =
                m_state.api().post(QStringLiteral("/api/me/email/verify"),
                                   boost::json::object{{"email", JsonRead::toJsonString(email)},
                                                       {"code", JsonRead::toJsonString(m_code->text().trimmed())}});
            co_await std::move(verify);
            // Asks for the state and not for the form: once the address has changed, the record is
            // reloaded even if the dialog was closed meanwhile.
            if (state)
                co_await state->loadMe();
            // Closes after the reload has ended, so the new address can already be on the page
            // behind when the dialog goes.
            if (alive && m_layer)
                m_layer->accept();
        } catch (...) {
            if (!alive)
                co_return;
            // m_sent is left as it was, so the next press repeats the same step: a wrong code can
            // be corrected without asking for a new one. refresh() is what makes the message
            // visible.
            m_error->setText(errText(std::current_exception()));
            refresh();
        }
    }

    AppState& m_state;
    // The dialog around the form, not owned here. The pointer clears itself when the dialog is
    // destroyed, so a late answer does not reach a closed one.
    QPointer<InWindowDialog> m_layer;
    QLineEdit* m_email;
    QWidget* m_codeBox;
    QLineEdit* m_code;
    ToneLabel* m_notice;
    ToneLabel* m_error;
    BusyButton* m_action;
    // Which step the form is at: false asks for the address, true for the code.
    bool m_sent = false;
};

// Stores a key and reloads the record; a blank key sends nothing.
QCoro::Task<> sendKey(QPointer<AppState> st, QString provider, QString key)
{
    // The parameters are taken by value, so they live in the coroutine and stay valid across the
    // awaits after the caller has returned. A failed request throws out of here to whoever awaits
    // the task.
    if (key.isEmpty() || !st)
        co_return;
    auto send = st->api().post(
        QStringLiteral("/api/me/keys"),
        boost::json::object{{"provider", JsonRead::toJsonString(provider)}, {"key", JsonRead::toJsonString(key)}});
    co_await std::move(send);
    // Asked again because the state may have gone while the key was being sent.
    if (st)
        co_await st->loadMe();
}

}  // namespace

// Puts the form into a dialog and waits until that dialog is finished. The requests themselves run
// in the form's press(), so the result reaches the page through the reloaded record and nothing is
// returned.
QCoro::Task<> showChangeEmail(QWidget* anchor, AppState& state)
{
    if (!anchor)
        co_return;
    auto* form = new ChangeEmailForm(state);
    InWindowDialog* dialog = InWindowDialog::open(anchor, form);
    if (!dialog)
        co_return;
    // Only possible now: the dialog is made around the form, so the form cannot know it earlier.
    // Without this call neither Cancel nor a verified code would close it.
    form->setLayer(dialog);
    form->setFocus(Qt::OtherFocusReason);
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}

QString AccountSection::providerLabel(const QString& id)
{
    if (id == u"openai")
        return QStringLiteral("OpenAI");
    if (id == u"anthropic")
        return QStringLiteral("Anthropic");
    if (id == u"google")
        return QStringLiteral("Google");
    // A stored key of a provider outside this table still gets a row with a usable name and a
    // Remove button.
    return id;
}

AccountSection::AccountSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Account"), {}, parent)
{
    // Makes a row whose value is a link and returns that link, so that sync() can fill in its text
    // later. The accessible name is the action ("Edit name"), since the visible text is only the
    // current value.
    auto linkRow = [this](const QString& title, const QString& linkName, std::function<void()> onTap) {
        auto* row = new SettingsRow(title);
        auto* link = new ValueLink;
        link->setAccessibleName(linkName);
        connect(link, &ValueLink::clicked, this, std::move(onTap));
        row->setTrailing(link);
        add(row);
        return link;
    };
    // Name and username lead to the same dialog. this->state() is spelled out because the
    // constructor's parameter of the same name hides the member function.
    auto profile = [this] { detach(showEditProfile(this, this->state()), "the profile dialog"); };
    m_name = linkRow(QStringLiteral("Name"), QStringLiteral("Edit name"), profile);
    m_username = linkRow(QStringLiteral("Username"), QStringLiteral("Edit username"), profile);
    m_email = linkRow(QStringLiteral("Email"), QStringLiteral("Change email"),
                      [this] { detach(showChangeEmail(this, this->state()), "the change-email dialog"); });
    add(SettingsRows::action(
        QStringLiteral("Delete account"), QStringLiteral("Delete"),
        [this] { detach(deleteAccount(), "deleting the account"); }, {}, true));

    add(new SettingsSubHeader(QStringLiteral("Model keys"),
                              QStringLiteral("Bring your own OpenAI, Anthropic or Google key: your bill, your privacy "
                                             "terms, no Orivel AI turn limit.")));
    // The key rows have a container of their own, so syncKeys() can empty its layout without
    // disturbing the other rows of the page.
    m_keyRows = new QWidget;
    m_keyColumn = new QVBoxLayout(m_keyRows);
    m_keyColumn->setContentsMargins(0, 0, 0, 0);
    m_keyColumn->setSpacing(0);
    add(m_keyRows);
    m_addButtons = new QWidget;
    auto* addColumn = new QVBoxLayout(m_addButtons);
    addColumn->setContentsMargins(0, 10, 0, 0);
    m_addFlow = new FlowBox(8, 8);
    addColumn->addWidget(m_addFlow);
    add(m_addButtons);

    add(new SettingsSubHeader(QStringLiteral("About")));
    auto* idRow = new SettingsRow(QStringLiteral("Account id"));
    m_id = new ToneLabel({}, &LumaqTokens::subtleText, 13);
    m_id->setObjectName(QStringLiteral("accountId"));
    // A QLabel guesses by default whether its text is rich text; plain text shows the id exactly
    // as the back end sent it.
    m_id->setTextFormat(Qt::PlainText);
    m_id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_id->setAccessibleName(QStringLiteral("Account id"));
    idRow->setTrailing(m_id);
    add(idRow);
    auto* sinceRow = new SettingsRow(QStringLiteral("Member since"));
    sinceRow->setDivider(false);
    m_since = new ToneLabel({}, &LumaqTokens::mutedText, 14);
    m_since->setObjectName(QStringLiteral("memberSince"));
    m_since->setTextFormat(Qt::PlainText);
    sinceRow->setTrailing(m_since);
    add(sinceRow);

    // Comes last because it writes to the widgets made above. The connection below only brings
    // later changes, so the record already loaded has to be drawn here.
    sync();
    connect(&state, &AppState::meChanged, this, &AccountSection::sync);
}

void AccountSection::sync()
{
    const boost::json::object me = meOf(state());
    const QString name = JsonRead::optAsText(me, "display_name").value_or(QString());
    // A missing and an empty name both show "Add", an invitation to tap the link.
    m_name->setText(name.isEmpty() ? QStringLiteral("Add") : name);
    const auto username = JsonRead::optAsText(me, "username");
    m_username->setText(username ? QStringLiteral("@") + *username : QStringLiteral("Add"));
    const auto email = JsonRead::optAsText(me, "email");
    // An em dash stands for a missing or empty address.
    m_email->setText(email && !email->isEmpty() ? *email : QStringLiteral("\u2014"));
    const auto* id = JsonRead::present(me, "id");
    m_id->setText(id ? JsonRead::asText(*id) : QString());
    m_since->setText(agoText(JsonRead::optAsText(me, "created_at")));
    syncKeys(storedProviders(me));
}

void AccountSection::syncKeys(const QStringList& stored)
{
    // A change of the name or address also runs sync(), and the key rows are then left alone.
    // m_keysBuilt is needed because m_keysShown starts empty: without it, an account with no keys
    // would count as unchanged on the first call and never get its Add buttons.
    if (m_keysBuilt && stored == m_keysShown)
        return;
    m_keysBuilt = true;
    m_keysShown = stored;
    // takeAt() hands the layout item to the caller, so it is deleted here; deleting the item does
    // not delete its widget, which is disposed of separately.
    while (QLayoutItem* item = m_keyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from view now, deleted once the event loop is back
            w->deleteLater();
        }
        delete item;
    }
    for (const QString& id : stored) {
        auto* row = new SettingsRow(providerLabel(id) + QStringLiteral(" key added"));
        row->setLeading(new IconView(Icon::Key, 18, &LumaqTokens::mutedText));
        auto* remove = toneButton(QStringLiteral("Remove"), ButtonTone::Outlined);
        remove->setAccessibleName(QStringLiteral("Remove ") + providerLabel(id) + QStringLiteral(" key"));
        connect(remove, &QPushButton::clicked, this, [this, id] { detach(removeKey(id), "removing a model key"); });
        row->setTrailing(remove);
        m_keyColumn->addWidget(row);
    }
    // The flow's buttons are made again: the set of providers without a key changed.
    for (QWidget* old : m_addFlow->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // With "openai" stored, one row appears above and two buttons are made here, for Anthropic and
    // Google. With all three stored no button is made, and the box is hidden together with its
    // margin.
    bool any = false;
    for (const char* raw : kProviders) {
        const QString id = QString::fromLatin1(raw);
        if (stored.contains(id))
            continue;
        auto* button =
            toneButton(QStringLiteral("Add ") + providerLabel(id) + QStringLiteral(" key"), ButtonTone::Outlined);
        connect(button, &QPushButton::clicked, this, [this, id] { detach(addKey(id), "adding a model key"); });
        m_addFlow->add(button);
        any = true;
    }
    m_addButtons->setVisible(any);
}

QCoro::Task<> AccountSection::addKey(QString provider)
{
    const Alive alive(this);
    const QString label = providerLabel(provider);
    FormDialog* form = FormDialog::open(
        this, QStringLiteral("Add ") + label + QStringLiteral(" key"),
        {{.key = QStringLiteral("key"), .label = QStringLiteral("API key"), .obscured = true}}, QStringLiteral("Save"));
    if (!form)
        co_return;
    // The dialog sends the key itself, so that a refused key leaves it open with what was typed.
    form->setSubmit([st = QPointer<AppState>(&state()), provider](FormDialog::Values values) {
        return sendKey(st, provider, values.value(QStringLiteral("key")).trimmed());
    });
    co_await form->result();
}

QCoro::Task<> AccountSection::removeKey(QString provider)
{
    const Alive alive(this);
    try {
        // The id becomes part of the path, so it is percent-encoded: an id such as "a/b" is sent
        // as "a%2Fb" and stays one segment.
        auto removal =
            state().api().del(QStringLiteral("/api/me/keys/") + QString::fromUtf8(QUrl::toPercentEncoding(provider)));
        co_await std::move(removal);
        if (!alive)
            co_return;
        // The row is not removed by hand; it goes when the reloaded record no longer lists the
        // provider.
        co_await state().loadMe();
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
    }
}

QCoro::Task<> AccountSection::deleteAccount()
{
    const Alive alive(this);
    auto ask = confirmDialog(this,
                             QStringLiteral("Conversations, memory, files, tasks, connections and keys are removed. "
                                            "This cannot be undone."),
                             QStringLiteral("Delete your account?"),
                             ConfirmOptions{.typeToConfirm = QStringLiteral("DELETE")});
    const bool confirmed = co_await std::move(ask);
    // The page may have been closed while the question was open; state() below may only be called
    // on a living section.
    if (!alive || !confirmed)
        co_return;
    AppState& st = state();
    // From here on the coroutine relies on its own guards for the state and the page stack, taken
    // while the section still exists, because the section can be gone when the request returns.
    const QPointer<AppState> stateAlive(&st);
    QPointer<PageStack> stack = PageStack::of(this);
    try {
        auto removal = st.api().del(QStringLiteral("/api/me"));
        co_await std::move(removal);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
        // A failed deletion stops here, so the user stays signed in to the account that still
        // exists.
        co_return;
    }
    // Looks at the state and not at the section: the account is gone by now, so the sign-out must
    // follow even if the page was closed during the request.
    if (!stateAlive)
        co_return;
    co_await st.logout();
    // The window goes back to its first page (the sign-in screen), the settings closed with it.
    if (stack)
        stack->popToHome();
}
