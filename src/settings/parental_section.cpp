/*
 * Shows the family links of an account and lets the user invite, accept, remove and, for a teen,
 * set controls. The page keeps the last family reply in m_family, and redraw() rebuilds the lists
 * from it and from the settings; load() replaces the reply. Actions are coroutines that send their
 * request and then load again, so the lists show what the back end holds rather than a local
 * guess. The controls dialog works on its own copy of one member's values, merges each reply into
 * it and asks the page to reload. Since a page or dialog can close while a request is under way,
 * code after a wait checks that its widget still exists.
 */
#include "settings/parental_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/avatar.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Serves as the placeholder and also as the starting text when no span is stored.
const char* const kQuietHoursHint = "22:00-06:00";

// The id is encoded so that it stays one path segment: "a/b" becomes "a%2Fb". The tail is appended
// as it is, so it must bring its own slash, as "/accept" does.
QString familyPath(const QString& id, const QString& tail = {})
{
    return QStringLiteral("/api/me/family/") + QString::fromUtf8(QUrl::toPercentEncoding(id)) + tail;
}

// Returns copies of the object entries under the key. No reply yet, no list or entries of another
// type simply give fewer or no rows, so callers need no checks of their own.
std::vector<boost::json::object> objects(const std::optional<boost::json::object>& reply, const char* key)
{
    std::vector<boost::json::object> out;
    if (!reply)
        return out;
    if (const auto* list = JsonRead::listOrNone(*reply, key))
        for (const auto& item : *list)
            if (item.is_object())
                out.push_back(item.get_object());
    return out;
}

// The invitation: who is asked, and whether they are to be the teen or the parent.
QCoro::Task<> sendInvite(QPointer<AppState> st, QPointer<QWidget> page, FormDialog::Values v, QString role)
{
    // The dialog may be submitted after the state has gone; nothing can be sent then.
    if (!st)
        co_return;
    // Nothing is caught here: a failed request leaves this coroutine as an exception for the
    // dialog that runs it as its submit step.
    auto send = st->api().post(
        QStringLiteral("/api/me/family"),
        boost::json::object{{"email", JsonRead::toJsonString(v.value(QStringLiteral("email")).trimmed())},
                            {"name", JsonRead::toJsonString(v.value(QStringLiteral("name")).trimmed())},
                            {"role", JsonRead::toJsonString(role)}});
    const auto reply = co_await std::move(send);
    // A reply that is not an object counts as not emailed, so the message falls back to telling
    // the user where the invitation will appear.
    const bool emailed = reply && reply->is_object() && JsonRead::flag(reply->get_object(), "emailed");
    if (page)
        toast(page, emailed ? QStringLiteral("Invitation emailed")
                            : QStringLiteral("Invitation saved. They will see it under Parental controls after signing "
                                             "in with that email."));
}

// The quiet-hours dialog: the span as text, or none when cancelled. No format check: the back end
// stores what it is given, and the empty text turns quiet hours off.
QCoro::Task<std::optional<QString>> askQuietHours(QWidget* anchor, std::optional<QString> current)
{
    FormDialog* form = FormDialog::open(anchor, QStringLiteral("Quiet hours"),
                                        {{.key = QStringLiteral("span"),
                                          .label = QStringLiteral("Quiet hours"),
                                          .text = current.value_or(QString::fromLatin1(kQuietHoursHint)),
                                          .placeholder = QString::fromLatin1(kQuietHoursHint),
                                          .helper = QStringLiteral("Leave empty to turn off")}},
                                        QStringLiteral("Save"));
    // No value means "change nothing", both here and on cancel. An empty string is a real answer
    // and must stay distinct from it, because it is what turns quiet hours off.
    if (!form)
        co_return std::nullopt;
    const auto values = co_await form->result();
    if (!values)
        co_return std::nullopt;
    co_return values->value(QStringLiteral("span")).trimmed();
}

// The controls of one teen, on the dialog's own copy; each change is saved at once and shows
// what the back end stored.
class ControlsForm : public QWidget {
public:
    // Takes what it needs from the member, its id and its controls, so the form does not depend on
    // the page's list, which may be rebuilt while the dialog is open. Without a controls object
    // the copy stays empty and the defaults show.
    ControlsForm(ParentalSection* page, AppState& state, const boost::json::object& member)
        : m_page(page), m_state(state), m_id(JsonRead::optAsText(member, "id").value_or(QString()))
    {
        if (const auto* controls = JsonRead::objectOrNone(member, "controls"))
            m_copy = *controls;
        setObjectName(QStringLiteral("controlsDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(0);
        InWindowDialog::setContentWidth(this, 460);
        auto* title = new ToneLabel(QStringLiteral("Controls for ") + ParentalSection::memberName(member),
                                    &LumaqTokens::text, 18, QFont::DemiBold);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        column->addWidget(title);
        column->addSpacing(8);
        m_quiet = new SettingsRow(QStringLiteral("Quiet hours"));
        auto* set = toneButton(QStringLiteral("Set"), ButtonTone::Text);
        set->setAccessibleName(QStringLiteral("Set quiet hours"));
        connect(set, &QPushButton::clicked, this, [this] { detach(setQuietHours(), "setting quiet hours"); });
        m_quiet->setTrailing(set);
        column->addWidget(m_quiet);
        // The first text of each pair is the key sent to the back end and also the one redraw()
        // matches on, so the two places must agree.
        const std::pair<const char*, const char*> switches[] = {{"reduce_sensitive", "Reduce sensitive content"},
                                                                {"voice", "Voice"},
                                                                {"image_search", "Image search"},
                                                                {"memory", "Memory"}};
        for (const auto& [key, label] : switches) {
            auto* row = new SettingsRow(QString::fromLatin1(label));
            auto* sw = new Switch;
            sw->setAccessibleName(QString::fromLatin1(label));
            const std::string k = key;
            // The handler only asks for the save; redraw() sets the switch from the merged reply.
            connect(sw, &Switch::requested, this, [this, k](bool on) { detach(save(k, on), "saving a control"); });
            row->setTrailing(sw);
            m_switches.emplace_back(key, sw);
            column->addWidget(row);
        }
        column->addSpacing(12);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* done = toneButton(QStringLiteral("Done"), ButtonTone::Primary);
        actions->addWidget(done);
        column->addLayout(actions);
        // Each change was saved when it was made, so Done just closes the dialog.
        connect(done, &QPushButton::clicked, this, [this] {
            if (m_layer)
                m_layer->accept();
        });
        redraw();
    }

    // Called once the dialog is open, because the dialog is created around an already built form.
    // Until then m_layer is null and Done does nothing.
    void setLayer(InWindowDialog* layer) { m_layer = layer; }

private:
    // Reads the copy through FamilyControls, so absent keys show the same defaults here as on the
    // teen's own page.
    void redraw()
    {
        const FamilyControls shown = FamilyControls::from(m_copy);
        m_quiet->setDescription(shown.quietHoursText());
        for (const auto& [key, sw] : m_switches) {
            const std::string_view k = key;
            // Memory is the fallthrough: a further switch needs a branch of its own here, or it
            // would show memory's value.
            sw->setChecked(k == "reduce_sensitive" ? shown.reduceSensitive
                           : k == "voice"          ? shown.voice
                           : k == "image_search"   ? shown.imageSearch
                                                   : shown.memory);
        }
    }

    // The stored span, if there is one, fills the dialog. An empty answer is still saved, whereas
    // a cancelled dialog saves nothing.
    QCoro::Task<> setQuietHours()
    {
        const Alive alive(this);
        auto ask = askQuietHours(this, JsonRead::optAsText(m_copy, "quiet_hours"));
        const auto span = co_await std::move(ask);
        if (alive && span)
            co_await save("quiet_hours", boost::json::value(JsonRead::toJsonString(*span)));
    }

    // Sends one key, merges the answer into the copy, then reloads the page. Key and value are
    // taken by value so that they last across the wait.
    QCoro::Task<> save(std::string key, boost::json::value value)
    {
        const Alive alive(this);
        // Copied to a local because the form, and m_page with it, may be gone after the wait,
        // while the page still has to show an error or reload.
        const QPointer<ParentalSection> page = m_page;
        boost::json::object reply;
        try {
            auto patch = m_state.api().patch(familyPath(m_id), boost::json::object{{key, value}});
            const auto answer = co_await std::move(patch);
            if (answer && answer->is_object())
                reply = answer->get_object();
        } catch (...) {
            // The copy is left untouched on failure, so it still holds the values last known to be
            // stored.
            if (page)
                toast(page, errText(std::current_exception()));
            co_return;
        }
        if (alive) {
            // Merges key by key: with voice true and memory true in the copy, a reply holding only
            // voice false leaves memory true. A reply without controls changes nothing.
            if (const auto* controls = JsonRead::objectOrNone(reply, "controls"))
                for (const auto& [k, v] : *controls)
                    m_copy[k] = v;
            redraw();
        }
        // Runs even if the dialog has closed: the page's member list is what the next controls
        // dialog is filled from, so it must pick up the new values.
        if (page)
            co_await page->load();
    }

    QPointer<ParentalSection> m_page;
    AppState& m_state;
    QString m_id;
    // The controls as last reported by the back end, in their JSON form; redraw() draws from this
    // and not from the widgets.
    boost::json::object m_copy;
    QPointer<InWindowDialog> m_layer;
    SettingsRow* m_quiet;
    // The keys are plain pointers, which is sound because they point at string literals.
    std::vector<std::pair<const char*, Switch*>> m_switches;
};

}  // namespace

FamilyControls FamilyControls::from(const boost::json::object& controls)
{
    FamilyControls c;
    // An absent key and an explicit null both leave quietHours empty, which reads as "Off".
    if (const auto* quiet = JsonRead::present(controls, "quiet_hours"); quiet && !quiet->is_null())
        c.quietHours = JsonRead::asText(*quiet);
    c.reduceSensitive = JsonRead::flag(controls, "reduce_sensitive");
    c.voice = !JsonRead::isFalse(controls, "voice");
    c.imageSearch = !JsonRead::isFalse(controls, "image_search");
    c.memory = !JsonRead::isFalse(controls, "memory");
    return c;
}

// The invitation's role is the one the invited person takes, so the sender is named with the
// opposite one: role "teen" from Ana gives "Ana wants to link as your parent". Any role other than
// "teen" names the sender as the teen. The name falls back to the address, then to "Someone".
QString ParentalSection::invitationTitle(const boost::json::object& invitation)
{
    QString from = JsonRead::optAsText(invitation, "from_name").value_or(QString());
    if (from.isEmpty())
        from = JsonRead::optAsText(invitation, "from_email").value_or(QString());
    if (from.isEmpty())
        from = QStringLiteral("Someone");
    const bool asTeen = JsonRead::textEquals(invitation, "role", "teen");
    return from + QStringLiteral(" wants to link as your ") +
           (asTeen ? QStringLiteral("parent") : QStringLiteral("teen"));
}

// Can be empty when the member has neither a name nor an address, so callers must cope with an
// empty text.
QString ParentalSection::memberName(const boost::json::object& member)
{
    const QString name = JsonRead::optAsText(member, "name").value_or(QString());
    return name.isEmpty() ? JsonRead::optAsText(member, "email").value_or(QString()) : name;
}

ParentalSection::ParentalSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Parental controls"), {}, parent)
{
    addSpacing(14);
    auto* intro =
        new ElidedLabel(QStringLiteral("Parents and teens can link accounts, giving parents tools to adjust certain "
                                       "features, set limits, and add safeguards that work for their family."),
                        0, &LumaqTokens::text, 15);
    intro->setLineHeight(1.5);
    add(intro);
    addSpacing(16);
    auto* inviteButton = toneButton(QStringLiteral("Add family member"), ButtonTone::Outlined);
    inviteButton->setIcon(Icons::icon(Icon::Add, tokens().text, 16));
    connect(inviteButton, &QPushButton::clicked, this, [this] { detach(invite(), "the family invitation"); });
    add(inviteButton);
    column()->setAlignment(inviteButton, Qt::AlignLeft);
    // The lists have a container of their own, so redraw() can empty it without touching the
    // introduction and the invite button above.
    m_lists = new QWidget;
    m_listColumn = new QVBoxLayout(m_lists);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    add(m_lists);
    // No family reply exists yet, so this first pass can show only the locked account's values;
    // load() below brings the rest.
    redraw();
    // The lock and the parent's values come with the settings.
    connect(&state, &AppState::settingsChanged, this, &ParentalSection::redraw);
    detach(load(), "loading the family");
}

// Rebuilds everything in three blocks: invitations, the read-only values of a locked account, and
// the family members. It runs after each good load and on each settings change, so nothing in the
// lists may hold state of its own.
void ParentalSection::redraw()
{
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from view now, deleted once the event loop is back
            w->deleteLater();
        }
        delete item;
    }
    const auto invitations = objects(m_family, "invitations");
    if (!invitations.empty()) {
        m_listColumn->addWidget(new SettingsSubHeader(QStringLiteral("Invitations for you")));
        for (const auto& inv : invitations) {
            auto* row =
                new SettingsRow(invitationTitle(inv), JsonRead::optAsText(inv, "from_email").value_or(QString()));
            auto* acceptButton = toneButton(QStringLiteral("Accept"), ButtonTone::Inverse);
            const QString id = JsonRead::optAsText(inv, "id").value_or(QString());
            // The id is captured by value, because the invitation it came from is a local copy
            // that ends with this call.
            connect(acceptButton, &QPushButton::clicked, this,
                    [this, id] { detach(accept(id), "accepting an invitation"); });
            row->setTrailing(acceptButton);
            m_listColumn->addWidget(row);
        }
    }
    if (state().locked) {
        m_listColumn->addWidget(
            new SettingsSubHeader(QStringLiteral("Controls on this account"),
                                  QStringLiteral("Set by your linked parent. Ask them to change these.")));
        // These values come from the account's own settings, not from the family reply, which is
        // why the page also redraws on settingsChanged.
        const FamilyControls shown = FamilyControls::from(state().section(QStringLiteral("parental")));
        auto onOff = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
        const std::pair<QString, QString> values[] = {
            {QStringLiteral("Quiet hours"), shown.quietHoursText()},
            {QStringLiteral("Reduce sensitive content"), onOff(shown.reduceSensitive)},
            {QStringLiteral("Voice"), onOff(shown.voice)},
            {QStringLiteral("Image search"), onOff(shown.imageSearch)},
            {QStringLiteral("Memory"), onOff(shown.memory)}};
        for (const auto& [title, value] : values) {
            auto* row = new SettingsRow(title);
            auto* label = new ToneLabel(value, &LumaqTokens::mutedText, 14);
            label->setTextFormat(Qt::PlainText);
            label->setAccessibleName(title + QStringLiteral(": ") + value);
            row->setTrailing(label);
            // The last row has no divider. It is recognised by its title, so renaming or
            // reordering the entries means changing this test too.
            row->setDivider(title != u"Memory");
            m_listColumn->addWidget(row);
        }
    }
    const auto members = objects(m_family, "members");
    // Leaves before the "Your family" heading, so an empty family shows no bare heading. Blocks
    // added below this point would be skipped as well.
    if (members.empty())
        return;
    m_listColumn->addWidget(new SettingsSubHeader(QStringLiteral("Your family")));
    for (const auto& member : members) {
        const QString name = memberName(member);
        const QString role = JsonRead::optAsText(member, "role").value_or(QString());
        // Any status other than "linked", a missing one included, is shown as a waiting
        // invitation.
        const bool linked = JsonRead::textEquals(member, "status", "linked");
        auto* row = new SettingsRow(name, JsonRead::optAsText(member, "email").value_or(QString()) +
                                              QStringLiteral(" \u00b7 ") + role + QStringLiteral(" \u00b7 ") +
                                              (linked ? QStringLiteral("linked") : QStringLiteral("invited, waiting")));
        // (A member with neither a name nor an address still gets a circle.)
        auto* initial = new Avatar(name, 2 * 18);
        initial->setObjectName(QStringLiteral("memberInitial"));
        initial->setColors(&LumaqTokens::secondSurface, &LumaqTokens::text);
        row->setLeading(initial);
        auto* end = new QWidget;
        auto* endRow = new QHBoxLayout(end);
        endRow->setContentsMargins(0, 0, 0, 0);
        endRow->setSpacing(4);
        const QString id = JsonRead::optAsText(member, "id").value_or(QString());
        // Controls are offered for teens only, by the button and by a tap on the row. Both lambdas
        // hold a full copy of the member, since the list they came from ends with this call.
        if (role == u"teen") {
            auto* controlsButton = toneButton(QStringLiteral("Controls"), ButtonTone::Text);
            controlsButton->setAccessibleName(QStringLiteral("Controls for ") + name);
            connect(controlsButton, &QPushButton::clicked, this,
                    [this, member] { detach(controls(member), "the controls dialog"); });
            endRow->addWidget(controlsButton);
            row->setOnTap([this, member] { detach(controls(member), "the controls dialog"); });
        }
        // Stands on each member's row, linked or still waiting; the same request withdraws either.
        auto* removeButton = new IconButton(Icon::Trash, QStringLiteral("Remove ") + name, &LumaqTokens::danger, 18);
        connect(removeButton, &QPushButton::clicked, this,
                [this, id] { detach(remove(id), "removing a family member"); });
        endRow->addWidget(removeButton);
        row->setTrailing(end);
        m_listColumn->addWidget(row);
    }
}

// Fetches the family and redraws. It reports no error: on a failure, or a reply that is not an
// object, m_family and the lists stay as they were. This makes it fit to call after any action.
QCoro::Task<> ParentalSection::load()
{
    // Set up before the first wait, while the page surely exists; after a wait it tells whether
    // members may still be touched.
    const Alive alive(this);
    std::optional<LumaqApi::Json> reply;
    try {
        auto get = state().api().get(QStringLiteral("/api/me/family"));
        reply = co_await std::move(get);
    } catch (...) {
        co_return;  // the last reply stays
    }
    if (!alive || !reply || !reply->is_object())
        co_return;
    m_family = reply->get_object();
    redraw();
}

QCoro::Task<> ParentalSection::invite()
{
    const Alive alive(this);
    FormDialog* form = FormDialog::open(this, QStringLiteral("Add family member"),
                                        {{.key = QStringLiteral("name"), .label = QStringLiteral("Name")},
                                         {.key = QStringLiteral("email"), .label = QStringLiteral("Their email")}},
                                        QStringLiteral("Send invitation"));
    if (!form)
        co_return;
    // Added after the form has opened, because the role is a choice and not one of its text
    // fields. 0 stands for "teen" and 1 for "parent", which the submit step below turns into the
    // role's text.
    auto* role = new SegmentedControl({{0, QStringLiteral("My teen")}, {1, QStringLiteral("My parent")}});
    role->setAccessibleName(QStringLiteral("Role"));
    role->setValue(0);
    // The control only requests a new value; this connection applies it.
    QObject::connect(role, &SegmentedControl::requested, role, &SegmentedControl::setValue);
    form->addContent(role);
    // The invitation is sent from the dialog: a refusal leaves it open with what was typed.
    form->setSubmit([st = QPointer<AppState>(&state()), page = QPointer<QWidget>(this), role](FormDialog::Values v) {
        return sendInvite(st, page, v, role->value() == 0 ? QStringLiteral("teen") : QStringLiteral("parent"));
    });
    // An empty result means the dialog was closed without an invitation, so there is nothing new
    // to fetch.
    const auto sent = co_await form->result();
    if (alive && sent)
        co_await load();
}

// Accepts, then refreshes the settings and the family in that order. A failure shows its message
// and skips both, leaving the invitation in the list to be tried again.
QCoro::Task<> ParentalSection::accept(QString id)
{
    const Alive alive(this);
    try {
        auto post = state().api().post(familyPath(id, QStringLiteral("/accept")));
        co_await std::move(post);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
        co_return;
    }
    if (!alive)
        co_return;
    // A lock the link now sets on this account, and its values, show at once.
    co_await state().loadPrefs();
    // Tested again because loading the settings is another wait during which the page may close.
    if (alive)
        co_await load();
}

// Asks first, and sends the deletion only on a clear yes. The row disappears through the reload,
// not here, so a refused deletion leaves it in place.
QCoro::Task<> ParentalSection::remove(QString id)
{
    const Alive alive(this);
    auto ask =
        confirmDialog(this, QStringLiteral("The link and any controls are removed."),
                      QStringLiteral("Remove family member?"), ConfirmOptions{.action = QStringLiteral("Remove")});
    const bool confirmed = co_await std::move(ask);
    if (!alive || !confirmed)
        co_return;
    try {
        auto removal = state().api().del(familyPath(id));
        co_await std::move(removal);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
        co_return;
    }
    if (alive)
        co_await load();
}

// The member is taken by value, because the row that opened the dialog may be rebuilt while it is
// open: each saved control reloads the page's lists.
QCoro::Task<> ParentalSection::controls(boost::json::object member)
{
    auto* form = new ControlsForm(this, state(), member);
    InWindowDialog* dialog = InWindowDialog::open(this, form);
    if (!dialog)
        co_return;
    // Must follow open(), which yields the layer that the Done button closes.
    form->setLayer(dialog);
    // Keeps this coroutine going until the dialog has finished. No reload is needed afterwards, as
    // each save in the form already asks for one.
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}
