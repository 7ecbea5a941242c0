/*
 * Builds the notifications page from the app state and keeps it in step with that state. The
 * constructor creates the fixed controls once, runs the sync methods for a first fill, then ties
 * them to the settings and phone signals. Topic rows are the exception: they come from the
 * catalogue and are rebuilt when its topic list differs from the one last built. A pick in a
 * topic's menu goes through pickChannel, which works out the new channel list, asks for a verified
 * phone where the channel needs one, and saves. The pickers are redrawn from the stored
 * preferences, not from the pick itself.
 */
#include "settings/notifications_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "settings/phone_dialog.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stands in both for "nothing stored" and for a stored id the catalogue does not list.
const char* kNoLevel = "normal";

// The first entry with this id decides. An unknown id, or an entry with an empty title, falls back
// to the id, so a stored channel still has a name after the catalogue drops it.
QString channelTitle(const QString& id, const boost::json::array& channels)
{
    for (const auto& c : channels) {
        if (!c.is_object() || SettingsValues::text(c.get_object(), "id") != id)
            continue;
        const QString title = SettingsValues::text(c.get_object(), "title");
        return title.isEmpty() ? id : title;
    }
    return id;
}

// The record may be absent and its number may be absent or empty, so each is tested before the
// verified flag counts.
bool phoneReady(const AppState& state)
{
    return state.phone && state.phone->phone && !state.phone->phone->isEmpty() && state.phone->verified;
}

}  // namespace

// An id without a catalogue title appears as itself: with "push" titled "Push" and no entry for
// "call", the selection push, call gives "Push, call".
QString NotificationsSection::channelsLabel(const QStringList& selected, const boost::json::array& channels)
{
    if (selected.isEmpty())
        return QStringLiteral("Off");
    QStringList titles;
    for (const QString& id : selected)
        titles << channelTitle(id, channels);
    return titles.join(QStringLiteral(", "));
}

NotificationsSection::NotificationsSection(AppState& state, QWidget* parent)
    : SettingsSection(
          state, QStringLiteral("Notifications"),
          QStringLiteral("Reminders escalate: alarm \u2192 push \u2192 WhatsApp \u2192 call, until you tap Done."),
          parent)
{
    // Proactive messages: only while the catalogue offers levels; a stored id no level has shows
    // "normal".
    m_proactive = SettingsRows::choice(
        state, Prefs::proactivity, QStringLiteral("Proactive messages"),
        SettingsRows::ChoiceBinding{
            .options =
                [st = &state] {
                    // Read from the state on each call rather than copied here, because the
                    // catalogue may arrive after this page is built.
                    ChoiceButton::Options options;
                    for (const auto& level : SettingsValues::catalogueList(*st, "proactivity_levels"))
                        options.emplace_back(SettingsValues::text(level, "id"), SettingsValues::text(level, "title"));
                    return options;
                },
            .shown =
                [](const std::optional<QString>& stored, const ChoiceButton::Options& options) {
                    // With levels "low" and "normal", a stored "low" shows "low"; a stored "max"
                    // or no stored value shows "normal".
                    const QString wanted = stored.value_or(QString::fromUtf8(kNoLevel));
                    for (const auto& option : options)
                        if (option.first == wanted)
                            return wanted;
                    return QString::fromUtf8(kNoLevel);
                }});
    add(m_proactive);

    m_phoneRow = new SettingsRow(QStringLiteral("Phone for WhatsApp & calls"));
    m_phoneNote = new ToneLabel(QStringLiteral("WhatsApp delivery is not enabled on this server yet"),
                                &LumaqTokens::subtleText, 12.5);
    m_phoneNote->setObjectName(QStringLiteral("phoneNote"));
    m_phoneNote->setWordWrap(true);
    m_phoneRow->setBelow(m_phoneNote);
    m_phoneButton = new QPushButton;
    m_phoneButton->setObjectName(QStringLiteral("phoneButton"));
    m_phoneRow->setTrailing(m_phoneButton);
    // The constructor's parameter hides the state() accessor, hence this->state(); the lambda
    // captures this and not the parameter reference.
    connect(m_phoneButton, &QPushButton::clicked, this,
            [this] { detach(showPhoneDialog(this, this->state()), "the phone dialog"); });
    add(m_phoneRow);

    add(SettingsRows::toggle(state, Prefs::whatsappChat, QStringLiteral("Chat on WhatsApp"),
                             QStringLiteral("Write to the business number from your verified phone and the agent "
                                            "answers there \u2014 same tools, same approvals (as buttons).")));

    m_topics = new QWidget;
    m_topicColumn = new QVBoxLayout(m_topics);
    m_topicColumn->setContentsMargins(0, 0, 0, 0);
    m_topicColumn->setSpacing(0);
    add(m_topics);
    // Placed below the empty topic column and shown in its stead until the catalogue brings
    // topics; syncTopics switches it.
    m_loading = new EmptyBox(QStringLiteral("Loading\u2026"));
    add(m_loading);

    // The signals report later changes only, so what the state already holds is drawn here first.
    syncLevels();
    syncPhone();
    syncTopics();
    // syncTopics returns early when the topic list is unchanged, so syncPickers is called as well;
    // otherwise a newly saved channel would not show in its picker.
    connect(&state, &AppState::settingsChanged, this, [this] {
        syncLevels();
        syncTopics();
        syncPickers();
    });
    connect(&state, &AppState::phoneChanged, this, &NotificationsSection::syncPhone);
    if (!state.phoneLoaded)
        detach(state.loadPhone(), "loading the phone record");
}

// The row is hidden, not removed, when the catalogue has no levels, so it can come back with a
// later settings change.
void NotificationsSection::syncLevels()
{
    const auto levels = SettingsValues::catalogueList(state(), "proactivity_levels");
    m_proactive->setVisible(!levels.empty());
    // The description is the stored level's own: a stored id that no level has shows "normal" in
    // the picker but describes nothing, so the row never explains a level the user did not pick.
    const QString stored = state().prefValue(Prefs::proactivity);
    QString description;
    for (const auto& level : levels)
        if (SettingsValues::text(level, "id") == stored)
            description = SettingsValues::text(level, "description");
    m_proactive->setDescription(description);
}

// A number that is not verified gives the description "number · Not verified" and the button
// "Verify"; without a number both read "Add number".
void NotificationsSection::syncPhone()
{
    const auto& phone = state().phone;
    const bool hasNumber = phone && phone->phone && !phone->phone->isEmpty();
    if (!hasNumber)
        m_phoneRow->setDescription(QStringLiteral("Add number"));
    else
        m_phoneRow->setDescription(*phone->phone + QStringLiteral(" \u00b7 ") +
                                   (phone->verified ? QStringLiteral("Verified") : QStringLiteral("Not verified")));
    // Needs a loaded record that says WhatsApp is off. Before the record arrives nothing is known,
    // so the note stays hidden.
    m_phoneNote->setVisible(phone && !phone->whatsappEnabled);
    const QString label = !hasNumber        ? QStringLiteral("Add number")
                          : phone->verified ? QStringLiteral("Verified")
                                            : QStringLiteral("Verify");
    m_phoneButton->setText(label);
    m_phoneButton->setAccessibleName(label);
}

// A missing or non-array value means the default, push. An empty array is a choice of its own: it
// gives an empty list, which the picker labels "Off".
QStringList NotificationsSection::storedChannels(const QString& topic) const
{
    const auto v = state().pref(QStringLiteral("notifications.") + topic);
    if (!v || !v->is_array())
        return {QStringLiteral("push")};
    QStringList ids;
    for (const auto& item : v->get_array())
        if (item.is_string())
            ids << JsonRead::toQString(item.get_string());
    return ids;
}

// The serialized list serves as a fingerprint: a changed title, description or order rebuilds the
// rows, while a settings change that leaves the topics alone keeps the existing widgets.
void NotificationsSection::syncTopics()
{
    const auto topics = SettingsValues::catalogueList(state(), "notification_topics");
    boost::json::array list;
    for (const auto& t : topics)
        list.push_back(t);
    const std::string shown = boost::json::serialize(list);
    m_loading->setVisible(topics.empty());
    if (shown == m_topicsShown)
        return;
    // The catalogue brought another list of topics: its rows are built anew (nothing else is).
    m_topicsShown = shown;
    // takeAt hands the layout item to the caller, and deleting the item does not delete its
    // widget, so the two are released separately.
    while (QLayoutItem* item = m_topicColumn->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The map holds plain pointers into the rows just scheduled for deletion, so it must be
    // emptied before syncPickers walks it.
    m_pickers.clear();
    for (size_t i = 0; i < topics.size(); ++i) {
        const QString id = SettingsValues::text(topics[i], "id");
        const QString title = SettingsValues::text(topics[i], "title");
        auto* row = new SettingsRow(title, SettingsValues::text(topics[i], "description"));
        row->setDivider(i + 1 < topics.size());
        auto* picker = new ChoiceButton;
        picker->setObjectName(QStringLiteral("channels_") + id);
        picker->setAccessibleName(title + QStringLiteral(" channels"));
        picker->setMenuEntryHeight(48);
        row->setTrailing(picker);
        connect(picker, &ChoiceButton::requested, this,
                [this, id](const QString& channel) { detach(pickChannel(id, channel), "choosing a channel"); });
        m_pickers.insert(id, picker);
        m_topicColumn->addWidget(row);
    }
    // The new pickers have neither options nor a selection until this call.
    syncPickers();
}

void NotificationsSection::syncPickers()
{
    const boost::json::array channels = state().notificationChannels();
    ChoiceButton::Options options;
    for (const auto& c : channels) {
        if (!c.is_object())
            continue;
        const QString id = SettingsValues::text(c.get_object(), "id");
        options.emplace_back(id, channelTitle(id, channels));
    }
    for (auto it = m_pickers.cbegin(); it != m_pickers.cend(); ++it) {
        if (it.value()->options() != options)
            it.value()->setOptions(options);
        const QStringList selected = storedChannels(it.key());
        it.value()->setSelection(selected, channelsLabel(selected, channels));
    }
}

// Toggles one channel of one topic. With push stored, picking "call" saves push, call; picking
// "push" after that saves call alone. The arguments are taken by value because the coroutine may
// still run after the signal's own arguments are gone.
QCoro::Task<> NotificationsSection::pickChannel(QString topic, QString channel)
{
    const Alive alive(this);
    QStringList next = storedChannels(topic);
    if (next.contains(channel)) {
        next.removeAll(channel);
    } else {
        // Stays false when the channel is not in the catalogue or its needs_phone is missing or
        // not a boolean.
        bool needsPhone = false;
        for (const auto& c : state().notificationChannels())
            if (c.is_object() && SettingsValues::text(c.get_object(), "id") == channel) {
                const auto it = c.get_object().find("needs_phone");
                needsPhone = it != c.get_object().end() && it->value().is_bool() && it->value().get_bool();
                break;
            }
        if (needsPhone && !phoneReady(state())) {
            // A channel that reaches the phone is added only once the number is verified.
            auto ask = showPhoneDialog(this, state());
            const bool verified = co_await std::move(ask);
            if (!alive || !verified)
                co_return;
        }
        next << channel;
    }
    boost::json::array ids;
    for (const QString& id : next)
        ids.push_back(JsonRead::toJsonString(id));
    // Names this topic only, but with its complete channel list, since the array stands for the
    // whole selection.
    boost::json::object change{
        {"notifications", boost::json::object{{JsonRead::toUtf8(topic), boost::json::value(std::move(ids))}}}};
    auto save = state().savePrefs(std::move(change));
    const bool taken = co_await std::move(save);
    // The page may have gone during the save, so it is tested before it is used to anchor the
    // message.
    if (!taken && alive)
        toast(this, state().banner.value_or(QStringLiteral("Could not save the setting")));
}
