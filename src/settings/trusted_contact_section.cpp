/*
 * Shows the one contact stored at /api/me/trusted-contact and lets the user add, edit or remove
 * it. The constructor draws a loading box and starts load(), which fills m_contact and sets
 * m_loaded; redraw() rebuilds the body from those two members alone. Saving and removing go to the
 * server first and then run load() again instead of changing m_contact directly, so the card shows
 * what the server returned. The member coroutines may resume after the section is gone, so each
 * takes an Alive before it suspends and tests it before touching the section again.
 */
#include "settings/trusted_contact_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/avatar.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

ElidedLabel* paragraph(const QString& text)
{
    auto* label = new ElidedLabel(text, 0, &LumaqTokens::text, 15);
    label->setLineHeight(1.5);
    return label;
}

// The contact as it is sent: texts trimmed, an empty e-mail or phone as null.
boost::json::object contactBody(const FormDialog::Values& v)
{
    // Trimming comes before the test, so an e-mail of two spaces is sent as null. Name and
    // relationship do not pass through here and are sent as "" when blank.
    auto optional = [&](const char* key) -> boost::json::value {
        const QString text = v.value(QString::fromLatin1(key)).trimmed();
        return text.isEmpty() ? boost::json::value(nullptr) : boost::json::value(JsonRead::toJsonString(text));
    };
    // The form hands every value over as text, so the checkbox becomes a JSON boolean here:
    // exactly "true" gives true, anything else false.
    return boost::json::object{
        {"name", JsonRead::toJsonString(v.value(QStringLiteral("name")).trimmed())},
        {"relationship", JsonRead::toJsonString(v.value(QStringLiteral("relationship")).trimmed())},
        {"email", optional("email")},
        {"phone", optional("phone")},
        {"over_18", v.value(QStringLiteral("over18")) == u"true"}};
}

// Takes its arguments by value because a coroutine can outlive the call that started it. It has no
// catch, so a failed request passes to whoever awaits the task, which is how the dialog learns of
// a refusal.
QCoro::Task<> putContact(QPointer<AppState> st, FormDialog::Values v)
{
    // The QPointer is null once the state has been destroyed; there is no client left to send
    // through, so no request is made.
    if (!st)
        co_return;
    auto put = st->api().put(QStringLiteral("/api/me/trusted-contact"), contactBody(v));
    co_await std::move(put);
}

}  // namespace

// The key list fixes the order, and empty parts are dropped before joining, so no separator is
// left dangling: relationship "Sister" and phone "555" without an e-mail give "Sister · 555".
QString TrustedContactSection::detailLine(const boost::json::object& contact)
{
    QStringList parts;
    for (const char* key : {"relationship", "email", "phone"}) {
        const QString text = JsonRead::optAsText(contact, key).value_or(QString());
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

TrustedContactSection::TrustedContactSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Trusted contact"), {}, parent)
{
    addSpacing(14);
    add(paragraph(
        QStringLiteral("Having a trusted contact can make it easier to get support from someone who knows you well.")));
    addSpacing(12);
    add(paragraph(
        QStringLiteral("If you discuss suicide with Orivel AI in a way that indicates a serious safety concern, it "
                       "will offer helplines and, with your OK, email your trusted contact so they can check in "
                       "with you. They must be 18+ to participate.")));
    addSpacing(18);
    // Only the contents of m_body change later, so the paragraphs above it stay in place through
    // every redraw.
    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    add(m_body);
    // Drawn before the request starts, while m_loaded is still false, so the loading box fills the
    // wait.
    redraw();
    detach(load(), "loading the trusted contact");
}

// Empties the column and builds one of three bodies: the loading box, the add button, or the card
// with the contact. It must run after each change of m_contact or m_loaded, as nothing else
// refreshes the view.
void TrustedContactSection::redraw()
{
    while (QLayoutItem* item = m_bodyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from view now, deleted once the event loop is back
            w->deleteLater();
        }
        // Deleting a layout item does not delete its widget, which is a child of m_body; that is
        // why the widget is hidden and scheduled for deletion separately.
        delete item;
    }
    // Tested before m_contact, because an unset contact means "none stored" only after a load has
    // finished. The other way round, the add button would show during the first request.
    if (!m_loaded) {
        m_bodyColumn->addWidget(new EmptyBox(QStringLiteral("Loading\u2026")));
        return;
    }
    if (!m_contact) {
        auto* add = toneButton(QStringLiteral("Add contact"), ButtonTone::Outlined);
        add->setIcon(Icons::icon(Icon::Add, tokens().text, 16));
        connect(add, &QPushButton::clicked, this, [this] { detach(edit(), "the trusted-contact dialog"); });
        m_bodyColumn->addWidget(add, 0, Qt::AlignLeft);
        return;
    }
    const QString name = JsonRead::optAsText(*m_contact, "name").value_or(QString());
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // (A contact stored without a name still gets a circle: a question mark stands in.)
    auto* initial = new Avatar(name, 2 * 22);
    initial->setObjectName(QStringLiteral("contactInitial"));
    initial->setColors(&LumaqTokens::secondSurface, &LumaqTokens::text);
    row->addWidget(initial, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ToneLabel(name.isEmpty() ? QStringLiteral("Unnamed contact") : name, &LumaqTokens::text, 16,
                                QFont::DemiBold);
    title->setObjectName(QStringLiteral("contactName"));
    // Stored text is shown literally: a name typed as "<b>Ana</b>" appears with its tags instead
    // of in bold.
    title->setTextFormat(Qt::PlainText);
    auto* details = new ToneLabel(detailLine(*m_contact), &LumaqTokens::mutedText, 13.5);
    details->setObjectName(QStringLiteral("contactDetails"));
    details->setTextFormat(Qt::PlainText);
    details->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(details);
    row->addLayout(texts, 1);
    auto* editButton = toneButton(QStringLiteral("Edit"), ButtonTone::Text);
    auto* removeButton = toneButton(QStringLiteral("Remove"), ButtonTone::Danger);
    removeButton->setFlat(true);
    connect(editButton, &QPushButton::clicked, this, [this] { detach(edit(), "the trusted-contact dialog"); });
    connect(removeButton, &QPushButton::clicked, this, [this] { detach(remove(), "removing the trusted contact"); });
    row->addWidget(editButton);
    row->addWidget(removeButton);
    m_bodyColumn->addWidget(settingsCard(content));
}

// Fetches the contact and redraws. It also runs after each successful save or removal, and the old
// card stays up until the new reply arrives.
QCoro::Task<> TrustedContactSection::load()
{
    const Alive alive(this);
    try {
        auto get = state().api().get(QStringLiteral("/api/me/trusted-contact"));
        const auto reply = co_await std::move(get);
        if (!alive)
            co_return;
        // No reply, a reply that is not an object, and one without a contact object all end as a
        // null pointer here, which clears m_contact and leads to the add button.
        const boost::json::object* contact =
            reply && reply->is_object() ? JsonRead::optObject(reply->get_object(), "contact") : nullptr;
        // Copied because the pointer leads into reply, which is destroyed at the end of the try
        // block.
        m_contact = contact ? std::optional<boost::json::object>(*contact) : std::nullopt;
    } catch (...) {
        if (!alive)
            co_return;
        // A failed load keeps what was known (nothing at first): "Add contact" stays usable.
    }
    // Reached after a failure as well, so the loading box cannot stay up forever.
    m_loaded = true;
    redraw();
}

// One dialog serves both adding and editing; whether m_contact is set decides the title and the
// starting texts.
QCoro::Task<> TrustedContactSection::edit()
{
    const Alive alive(this);
    // With no contact stored this is an empty object, so the text fields start blank.
    const boost::json::object current = m_contact.value_or(boost::json::object{});
    auto text = [&](const char* key) { return JsonRead::optAsText(current, key).value_or(QString()); };
    std::vector<FormField> fields{
        {.key = QStringLiteral("name"), .label = QStringLiteral("Name"), .text = text("name")},
        {.key = QStringLiteral("relationship"),
         .label = QStringLiteral("Relationship"),
         .text = text("relationship"),
         .placeholder = QStringLiteral("Sister, friend, partner")},
        {.key = QStringLiteral("email"), .label = QStringLiteral("Email"), .text = text("email")},
        {.key = QStringLiteral("phone"), .label = QStringLiteral("Phone (optional)"), .text = text("phone")},
        // Asked afresh each time, whatever was stored before.
        {.key = QStringLiteral("over18"),
         .label = QStringLiteral("They are 18 or older"),
         .text = QStringLiteral("true"),
         .checkbox = true},
    };
    FormDialog* form = FormDialog::open(
        this, m_contact ? QStringLiteral("Edit trusted contact") : QStringLiteral("Add trusted contact"),
        std::move(fields), QStringLiteral("Save"));
    if (!form)
        co_return;
    // The back end judges the form; a refusal leaves the dialog open with what was typed.
    form->setSubmit([st = QPointer<AppState>(&state())](FormDialog::Values v) { return putContact(st, v); });
    // Suspends until the dialog is finished. Without a saved result nothing is reloaded and the
    // card stays as it was.
    const auto saved = co_await form->result();
    if (alive && saved)
        co_await load();
}

QCoro::Task<> TrustedContactSection::remove()
{
    const Alive alive(this);
    try {
        auto removal = state().api().del(QStringLiteral("/api/me/trusted-contact"));
        co_await std::move(removal);
    } catch (...) {
        // The message needs the section as its anchor, so a failure that arrives after the section
        // is gone is dropped.
        if (alive)
            toast(this, errText(std::current_exception()));
        // m_contact has not been touched, so after a failed removal the card still shows the
        // contact.
        co_return;
    }
    if (alive)
        co_await load();
}
