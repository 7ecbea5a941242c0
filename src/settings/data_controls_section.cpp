/*
 * Builds the page for the user's data: preferences, location, shared links, archived chats, bulk
 * clearing, export and marketing choices. The rows start coroutines that ask in a dialog where
 * needed, send a request and report a failure as a toast. Preferences are not kept here: they are
 * saved through AppState, and sync() redraws the page on settingsChanged. The list dialogs get a
 * function that builds a row and a reload callback, which a row's button calls after its request
 * succeeded. Since page, dialog and state can each go during a request, they are guarded
 * separately.
 */
#include "settings/data_controls_section.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "screens/frame/pages.h"
#include "settings/section_loaders.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_helpers.h"
#include "widgets/location/location_views.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kDots = QStringLiteral("\u2026");

// The icon buttons at the end of a list dialog's row.
QWidget* rowActions(std::initializer_list<QWidget*> buttons)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QWidget* b : buttons)
        row->addWidget(b);
    return box;
}

// A failed request of a row, told while its view is still shown.
void tell(const QPointer<QWidget>& where, std::exception_ptr error)
{
    // The request can end after its row or dialog has gone; its failure is then dropped, as there
    // is nowhere left to show it.
    if (where)
        toast(where, errText(error));
}

}  // namespace

// ---- pure parts ---------------------------------------------------------------------------------

QString DataControlsSection::exportFileName(const QDate& day)
{
    // The ISO form keeps file names in date order when sorted by name: 9 March 2025 gives
    // "velmotide-export-2025-03-09.json".
    return QStringLiteral("velmotide-export-") + day.toString(Qt::ISODate).left(10) + QStringLiteral(".json");
}

namespace {

// Appends the value as indented JSON, calling itself for nested values. It writes no indent before
// its own first character, because the caller has already placed that, after a key or at the start
// of an array line.
void writeJson(const boost::json::value& v, int depth, std::string& out)
{
    // Two blanks a level: at depth 1 the entries stand 4 blanks in and the closing bracket 2, in
    // line with the line that opened it.
    const std::string inner((depth + 1) * 2, ' ');
    const std::string outer(depth * 2, ' ');
    if (v.is_object()) {
        const auto& o = v.get_object();
        if (o.empty()) {
            // An empty object or array stays on one line instead of opening an indented block with
            // nothing in it.
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, value] : o) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            // The key goes through the serializer as a string to get its quotes and escapes; a
            // quote or line break inside a key would otherwise spoil the file.
            out += boost::json::serialize(boost::json::string(key));
            out += ": ";
            writeJson(value, depth + 1, out);
        }
        out += "\n" + outer + "}";
    } else if (v.is_array()) {
        const auto& a = v.get_array();
        if (a.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < a.size(); ++i) {
            if (i)
                out += ",\n";
            out += inner;
            writeJson(a[i], depth + 1, out);
        }
        out += "\n" + outer + "]";
    } else {
        // Strings, numbers, booleans and null have no inner layout, so the library writes them as
        // they are.
        out += boost::json::serialize(v);
    }
}

}  // namespace

QString DataControlsSection::exportText(const boost::json::value& value)
{
    std::string out;
    writeJson(value, 0, out);
    return QString::fromStdString(out);
}

QString DataControlsSection::locationText(const boost::json::value* location)
{
    // A missing setting, one that is not an object and one that is switched off are treated alike:
    // the text then explains what the location is for.
    const boost::json::object* o = location && location->is_object() ? &location->get_object() : nullptr;
    if (!o || !JsonRead::flag(*o, "enabled"))
        return QStringLiteral("When enabled, your location helps Orivel AI provide more relevant information, like "
                              "local recommendations, news, and weather. ");
    QString city = SettingsValues::text(*o, "city");
    // The location can be on without a known city; the sentence then reads "Using your location
    // for local recommendations".
    if (city.isEmpty())
        city = QStringLiteral("your location");
    return QStringLiteral("Using ") + city + QStringLiteral(" for local recommendations, news and weather. ");
}

// Push stands in both lists, so switching the e-mail off leaves ["push"] and not an empty list.
boost::json::array DataControlsSection::channelList(bool emailOn)
{
    return emailOn ? boost::json::array{"push", "email"} : boost::json::array{"push"};
}

// ---- the page -----------------------------------------------------------------------------------

DataControlsSection::DataControlsSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Data controls"), {}, parent)
{
    auto* improveRow = new SettingsRow(QStringLiteral("Improve the model for everyone"));
    m_improve = new ValueLink;
    m_improve->setAccessibleName(QStringLiteral("Model improvement"));
    connect(m_improve, &ValueLink::clicked, this, [this] { detach(improve(), "the model-improvement choice"); });
    improveRow->setTrailing(m_improve);
    // A tap on the row does the same as the link at its end, which makes the whole row a target.
    improveRow->setOnTap([this] { detach(improve(), "the model-improvement choice"); });
    add(improveRow);

    m_location = new SettingsRow(QStringLiteral("Location"), QStringLiteral(" "));
    m_locationButton = toneButton(QStringLiteral("Turn on"), ButtonTone::Outlined, QStringLiteral("Turn on location"));
    connect(m_locationButton, &QPushButton::clicked, this, [this] {
        // A second request for the position must not start while one is running; sync() also
        // disables the button for that time.
        if (m_locating)
            return;
        // Read from the settings at the moment of the click and not from the button's label, so
        // the choice follows what is stored.
        if (locationEnabled())
            detach(turnOffLocation(), "turning the location off");
        else
            detach(turnOnLocation(), "turning the location on");
    });
    m_location->setTrailing(m_locationButton);
    add(m_location);

    auto* apps = new SettingsRow(QStringLiteral("Information shared with apps"),
                                 QStringLiteral("Connected accounts and what each app can do."));
    apps->setOnTap(
        [this] { openAbove(Pages::integrations(this->state(), QString(), QStringLiteral("connected"), QString())); });
    add(apps);

    // Adds a row with one button that starts a task. The description is kept as a bare pointer in
    // the click handler, so callers must pass a string literal or something else that lives as
    // long as the button.
    auto buttonRow = [this](const QString& title, const QString& label, const QString& name, ButtonTone tone,
                            std::function<QCoro::Task<>()> run, const char* what) {
        auto* row = new SettingsRow(title);
        auto* button = toneButton(label, tone, name);
        connect(button, &QPushButton::clicked, this, [run, what] { detach(run(), what); });
        row->setTrailing(button);
        add(row);
    };
    // The lambdas passed here only return the member's task and are not coroutines themselves, so
    // nothing captured in them has to outlast the call.
    buttonRow(
        QStringLiteral("Shared links"), QStringLiteral("Manage"), QStringLiteral("Manage shared links"),
        ButtonTone::Outlined, [this] { return sharedLinks(); }, "the shared links");
    buttonRow(
        QStringLiteral("Archived chats"), QStringLiteral("Manage"), QStringLiteral("Manage archived chats"),
        ButtonTone::Outlined, [this] { return archivedChats(); }, "the archived chats");
    buttonRow(
        QStringLiteral("Archive all chats"), QStringLiteral("Archive all"), QStringLiteral("Archive all"),
        ButtonTone::Outlined, [this] { return archiveAll(); }, "archiving every chat");
    buttonRow(
        QStringLiteral("Delete all chats"), QStringLiteral("Delete all"), QStringLiteral("Delete all"),
        ButtonTone::Danger, [this] { return deleteAll(); }, "deleting every chat");
    buttonRow(
        QStringLiteral("Export data"), QStringLiteral("Export"), QStringLiteral("Export"), ButtonTone::Outlined,
        [this] { return exportData(); }, "exporting the account");

    auto* marketingRow = new SettingsRow(QStringLiteral("Marketing privacy"),
                                         QStringLiteral("Choose which emails and pushes you get from us."));
    marketingRow->setOnTap([this] { detach(marketing(), "the marketing choices"); });
    marketingRow->setDivider(false);
    add(marketingRow);

    connect(&state, &AppState::settingsChanged, this, &DataControlsSection::sync);
    // Fills in the improvement link and the location row, which were made with placeholder texts;
    // the connection above only reports later changes.
    sync();
}

bool DataControlsSection::locationEnabled() const
{
    const auto location = state().pref(QStringLiteral("data_controls.location"));
    // A setting that is missing or has another shape counts as off.
    return location && location->is_object() && JsonRead::flag(location->get_object(), "enabled");
}

bool DataControlsSection::emailChosen(const AppState& state, const char* key)
{
    // Reads the list of channels stored for one kind of message: ["push", "email"] gives true;
    // ["push"], a missing setting or a value that is no list gives false.
    const auto list = state.pref(QStringLiteral("notifications.") + QString::fromLatin1(key));
    if (!list || !list->is_array())
        return false;
    // The type is tested before the text is read, so an entry that is not a string is passed over.
    for (const auto& item : list->get_array())
        if (item.is_string() && item.get_string() == "email")
            return true;
    return false;
}

void DataControlsSection::sync()
{
    m_improve->setText(state().prefValue(Prefs::improveModel) ? QStringLiteral("On") : QStringLiteral("Off"));
    const auto location = state().pref(QStringLiteral("data_controls.location"));
    // The pointer refers to the local copy of the setting, which lives until the end of this
    // method; null stands for a setting that was never stored.
    m_location->setDescription(locationText(location ? &*location : nullptr));
    const bool enabled = locationEnabled();
    // Locating takes precedence over the stored value: while the position is being looked up the
    // button says so, whether the location was on or off before.
    const QString label = m_locating ? QStringLiteral("Locating") + kDots
                          : enabled  ? QStringLiteral("Turn off")
                                     : QStringLiteral("Turn on");
    m_locationButton->setText(label);
    // The visible "Turn on" says nothing about its subject when read aloud on its own, so the
    // accessible name adds it.
    m_locationButton->setAccessibleName(m_locating ? label
                                        : enabled  ? QStringLiteral("Turn off location")
                                                   : QStringLiteral("Turn on location"));
    m_locationButton->setEnabled(!m_locating);
}

QCoro::Task<> DataControlsSection::improve()
{
    const Alive alive(this);
    // Remembered before the dialog opens, to tell afterwards whether the choice changes anything.
    const bool current = state().prefValue(Prefs::improveModel);
    SettingsDialogBody body = settingsDialogBody(QStringLiteral("Improve the model for everyone"), 420);
    auto* text = new ToneLabel(QStringLiteral("Allow anonymised transcripts to be reviewed when improving skills and "
                                              "prompts. Your connected-account data, files and memory are never used."),
                               &LumaqTokens::mutedText, 14);
    text->setWordWrap(true);
    body.column->addWidget(text);
    // Shared by the two buttons and this coroutine, so it exists as long as any of them needs it.
    // It has three states: on, off, and empty for a dialog closed without a choice.
    auto choice = std::make_shared<std::optional<bool>>();
    auto* off = toneButton(QStringLiteral("Off"), ButtonTone::Text);
    auto* on = toneButton(QStringLiteral("On"), ButtonTone::Primary);
    // Each button is the context of its own connection, so the handler ends with the button.
    for (auto [button, value] : {std::pair{off, false}, std::pair{on, true}})
        connect(button, &QPushButton::clicked, button, [button, value, choice] {
            *choice = value;
            // The value is stored first, because closing the dialog ends the wait below, and the
            // code after it reads the choice.
            closeDialogOf(button);
        });
    body.footer->addButton(off, ButtonTone::Text);
    body.footer->addButton(on, ButtonTone::Primary, DialogFooter::Role::Action);
    body.placeActions();
    InWindowDialog* dialog = InWindowDialog::open(this, body.widget);
    if (!dialog)
        co_return;
    co_await awaitEmission(dialog, &InWindowDialog::finished);
    // The first star reaches the shared optional, the second its value, so the emptiness test has
    // to come before the comparison. Picking the value already in force sends nothing.
    if (!alive || !*choice || **choice == current)
        co_return;
    auto save = state().savePref(Prefs::improveModel, **choice);
    const bool taken = co_await std::move(save);
    if (alive && !taken)
        tellRefused();
}

QCoro::Task<> DataControlsSection::turnOnLocation()
{
    const Alive alive(this);
    // Set before the request so that sync() shows "Locating" and disables the button at once.
    // Every way out with the section alive has to clear it again, or the button would stay
    // disabled.
    m_locating = true;
    sync();
    bool shared = false;
    try {
        auto locate = state().useCurrentLocation();
        shared = co_await std::move(locate);
    } catch (...) {
        // Reported by the state; the button only comes back.
        if (alive) {
            m_locating = false;
            sync();
        }
        co_return;
    }
    // m_locating belongs to the section, so it must not be written once the section is gone.
    if (!alive)
        co_return;
    // No error was thrown, yet no position was shared; the user is told why the button goes back
    // to its former label.
    if (!shared)
        toast(this, locationNotSharedText(LocationFallback::None, state()));
    m_locating = false;
    sync();
}

QCoro::Task<> DataControlsSection::turnOffLocation()
{
    // Position and city are named as null beside the flag, so the value that is saved holds no
    // place at all. The nesting below, data_controls then location, is the same setting that
    // sync() reads by its dotted name.
    boost::json::object off{{"enabled", false}, {"lat", nullptr}, {"lon", nullptr}, {"city", nullptr}};
    const Alive alive(this);
    auto save = state().savePrefs(boost::json::object{{"data_controls", boost::json::object{{"location", off}}}});
    const bool taken = co_await std::move(save);
    if (alive && !taken)
        tellRefused();
}

QCoro::Task<> DataControlsSection::sharedLinks()
{
    // The rows' handlers capture this guarded pointer and not the section, so they do not depend
    // on the page being alive.
    QPointer<AppState> st(&state());
    ListDialogSpec spec{
        .title = QStringLiteral("Shared links"),
        .url = QStringLiteral("/api/me/shares"),
        .emptyText = QStringLiteral("You have no shared links. Share a chat from its \u00b7\u00b7\u00b7 menu."),
        .row = [st](const boost::json::object& link, std::function<void()> reload) -> QWidget* {
            const QString title = SettingsValues::text(link, "title");
            const QString url = SettingsValues::text(link, "url");
            const QString token = SettingsValues::text(link, "token");
            auto* row =
                new SettingsRow(title.isEmpty() ? QStringLiteral("Shared chat") : title,
                                url + QStringLiteral(" \u00b7 ") + agoText(JsonRead::optAsText(link, "created_at")));
            auto* copy = new IconButton(Icon::Link, QStringLiteral("Copy link"));
            auto* remove = new IconButton(Icon::Trash, QStringLiteral("Delete link"), &LumaqTokens::danger);
            // The button is the context as well as the sender: the handler disappears with the row
            // when the list is built again.
            QObject::connect(copy, &QToolButton::clicked, copy, [st, url, copy] {
                if (!st)
                    return;
                detach(st->copyText(url), "copying a link");
                toast(copy, QStringLiteral("Link copied"));
            });
            QObject::connect(remove, &QToolButton::clicked, remove, [st, token, reload, remove] {
                // The inner lambda is a coroutine, so it captures nothing and takes what it needs
                // as parameters. Captures would live in the temporary lambda object, which is
                // destroyed as soon as detach() has been called, while parameters are kept in the
                // coroutine until it ends.
                detach(
                    [](QPointer<AppState> st, QString token, std::function<void()> reload,
                       QPointer<QWidget> where) -> QCoro::Task<> {
                        if (!st)
                            co_return;
                        try {
                            // The token is made into a path segment first, since it is data from
                            // the reply and not a fixed part of the address.
                            auto del = st->api().del(QStringLiteral("/api/me/shares/") + pathSegment(token));
                            co_await std::move(del);
                        } catch (...) {
                            tell(where, std::current_exception());
                            co_return;
                        }
                        // The button stands for the dialog it sits in: if it has gone, there is no
                        // list left to reload. A failure returns before this point, so the row
                        // stays in the list.
                        if (where)
                            reload();
                    }(st, token, reload, QPointer<QWidget>(remove)),
                    "deleting a shared link");
            });
            row->setTrailing(rowActions({copy, remove}));
            return row;
        }};
    auto dialog = showListDialog(this, state(), std::move(spec));
    co_await std::move(dialog);
}

QCoro::Task<> DataControlsSection::archivedChats()
{
    QPointer<AppState> st(&state());
    // Each row has two actions with different care: unarchiving runs at once as it can be undone,
    // while deleting asks first.
    ListDialogSpec spec{
        .title = QStringLiteral("Archived chats"),
        .url = QStringLiteral("/api/threads/archived"),
        .emptyText = QStringLiteral("No archived chats."),
        .row = [st](const boost::json::object& chat, std::function<void()> reload) -> QWidget* {
            const QString title = SettingsValues::text(chat, "title");
            const QString id = SettingsValues::text(chat, "id");
            auto* row =
                new SettingsRow(title.isEmpty() ? QStringLiteral("Untitled") : title,
                                QStringLiteral("Archived ") + agoText(JsonRead::optAsText(chat, "archived_at")));
            auto* unarchive = new IconButton(Icon::Upload, QStringLiteral("Unarchive"));
            auto* remove = new IconButton(Icon::Trash, QStringLiteral("Delete forever"), &LumaqTokens::danger);
            QObject::connect(unarchive, &QToolButton::clicked, unarchive, [st, id, reload, unarchive] {
                // Like the handlers of the shared links, this coroutine gets its values as
                // parameters so that they outlive the temporary lambda.
                detach(
                    [](QPointer<AppState> st, QString id, std::function<void()> reload,
                       QPointer<QWidget> where) -> QCoro::Task<> {
                        if (!st)
                            co_return;
                        try {
                            auto post = st->api().post(QStringLiteral("/api/threads/") + pathSegment(id) +
                                                       QStringLiteral("/unarchive"));
                            co_await std::move(post);
                        } catch (...) {
                            tell(where, std::current_exception());
                            co_return;
                        }
                        // The request may have outlasted the state, which is needed for reloading
                        // the recent chats.
                        if (!st)
                            co_return;
                        // The chat is listed again among the recent chats before the dialog's list changes.
                        auto threads = st->loadThreads();
                        co_await std::move(threads);
                        // Closing the dialog meanwhile skips only the reload of its list; the
                        // recent chats have been refreshed by then either way.
                        if (where)
                            reload();
                    }(st, id, reload, QPointer<QWidget>(unarchive)),
                    "unarchiving a chat");
            });
            QObject::connect(remove, &QToolButton::clicked, remove, [st, id, reload, remove] {
                detach(
                    [](QPointer<AppState> st, QString id, std::function<void()> reload,
                       QPointer<QWidget> where) -> QCoro::Task<> {
                        // Asked before the first use of the state, because the question can stay
                        // open for any length of time.
                        auto ask = confirmDialog(where, QStringLiteral("Its messages and files cannot be recovered."),
                                                 QStringLiteral("Delete this chat forever?"),
                                                 {.action = QStringLiteral("Delete"), .danger = true});
                        const bool sure = co_await std::move(ask);
                        // Covers all that may have changed during the question: a refusal, a state
                        // that has gone, or a list that was closed or rebuilt. In each case
                        // nothing is deleted.
                        if (!sure || !st || !where)
                            co_return;
                        try {
                            auto del =
                                st->api().del(QStringLiteral("/api/threads/") + pathSegment(id),
                                              LumaqApi::Query{{QStringLiteral("permanent"), QStringLiteral("true")}});
                            co_await std::move(del);
                        } catch (...) {
                            tell(where, std::current_exception());
                            co_return;
                        }
                        if (where)
                            reload();
                    }(st, id, reload, QPointer<QWidget>(remove)),
                    "deleting a chat forever");
            });
            row->setTrailing(rowActions({unarchive, remove}));
            return row;
        }};
    auto dialog = showListDialog(this, state(), std::move(spec));
    co_await std::move(dialog);
}

QCoro::Task<> DataControlsSection::archiveAll()
{
    const Alive alive(this);
    auto ask =
        confirmDialog(this,
                      QStringLiteral("Every chat leaves your history. You can bring any of them back from "
                                     "Archived chats."),
                      QStringLiteral("Archive all chats?"), {.action = QStringLiteral("Archive all"), .danger = false});
    const bool sure = co_await std::move(ask);
    // The section is tested first, since clearHistory() is one of its members and reads its state.
    if (!alive || !sure)
        co_return;
    // Sends no body. "archived" is the field of the reply that holds the number, and %1 is where
    // that number goes in the message.
    auto clear = clearHistory(QStringLiteral("/api/threads/archive-all"), std::nullopt, "archived",
                              QStringLiteral("Archived %1 chats"));
    co_await std::move(clear);
}

QCoro::Task<> DataControlsSection::deleteAll()
{
    const Alive alive(this);
    auto ask =
        confirmDialog(this,
                      QStringLiteral("Every chat, archived or not, is deleted for good with its files. Memory "
                                     "notes stay."),
                      QStringLiteral("Delete all chats?"),
                      {.action = QStringLiteral("Delete"), .danger = true, .typeToConfirm = QStringLiteral("DELETE")});
    const bool sure = co_await std::move(ask);
    if (!alive || !sure)
        co_return;
    // The body carries the same word the user had to type, but as a constant: the dialog has
    // already compared the input, and its text is not passed on.
    auto clear = clearHistory(QStringLiteral("/api/threads/delete-all"),
                              boost::json::value(boost::json::object{{"confirm", "DELETE"}}), "deleted",
                              QStringLiteral("Deleted %1 chats"));
    co_await std::move(clear);
}

// Sends one request that empties the chat history, then reloads the chat list, opens a new chat
// and says how many chats the back end reports under `countKey`.
QCoro::Task<> DataControlsSection::clearHistory(QString path, std::optional<boost::json::value> body,
                                                std::string countKey, QString done)
{
    // Used for the messages only. Reloading and opening the new chat depend on the state, so they
    // go on when the page is closed after the history was cleared.
    const Alive alive(this);
    QPointer<AppState> st(&state());
    // Stays 0 when the reply is missing or is not an object; the steps after it run all the same.
    qint64 count = 0;
    try {
        auto post = st->api().post(std::move(path), std::move(body));
        const auto reply = co_await std::move(post);
        // countKey is a string owned by the coroutine and not a pointer from the caller, so it is
        // still valid here after the await.
        if (reply && reply->is_object())
            count = SettingsValues::whole(reply->get_object(), countKey.c_str());
    } catch (...) {
        tell(alive.get(), std::current_exception());
        co_return;
    }
    // The state is tested after each await that precedes a use of it, as signing out or closing
    // the program can come in between.
    if (!st)
        co_return;
    auto threads = st->loadThreads();
    co_await std::move(threads);
    if (!st)
        co_return;
    // Follows the reload, so the chat opened here comes on top of a list that no longer holds the
    // cleared chats.
    auto fresh = st->newThread();
    co_await std::move(fresh);
    // With "Deleted %1 chats" and a count of 12 the message reads "Deleted 12 chats".
    if (alive)
        toast(this, done.arg(count));
}

QCoro::Task<> DataControlsSection::exportData()
{
    const Alive alive(this);
    QPointer<AppState> st(&state());
    boost::json::value everything;
    try {
        auto get = st->api().get(QStringLiteral("/api/me/export"));
        const auto reply = co_await std::move(get);
        everything = reply.value_or(boost::json::value(nullptr));
    } catch (...) {
        tell(alive.get(), std::current_exception());
        co_return;
    }
    // Unlike clearing the history, an export is given up when the page has gone: nothing has been
    // changed yet, and the save dialog would open without its context.
    if (!alive || !st)
        co_return;
    // The local day, so that a file saved shortly after midnight bears the date on the user's
    // calendar and not the one in UTC.
    const QString name = exportFileName(Clock::now().toLocalTime().date());
    // Shown while the save dialog is open: the file is ready to be saved, not saved yet.
    toast(this, QStringLiteral("Export ready to save"));
    // The whole account: written atomically and readable by its owner only; a file that could not
    // be written is said, never passed over.
    auto save = st->saveText(name, exportText(everything), true);
    const SaveOutcome outcome = co_await std::move(save);
    // Only a failed write is reported here; other outcomes, such as a dialog that was cancelled,
    // end without a message.
    if (alive && outcome.kind == SaveOutcome::Failed)
        toast(this, outcome.error);
}

QCoro::Task<> DataControlsSection::marketing()
{
    const Alive alive(this);
    SettingsDialogBody body = settingsDialogBody(QStringLiteral("Marketing privacy"), 420);
    // One line of the dialog: the name of the setting under "notifications", its title and its
    // switch. The switch belongs to the row, so the pointer is good only while the dialog's
    // content exists.
    struct Choice {
        const char* key;
        QString title;
        Switch* control;
    };
    // Shared because the refresh function is copied into several handlers, and these run after the
    // loop that fills the list.
    auto choices = std::make_shared<std::vector<Choice>>();
    for (auto [key, title] : {std::pair{"marketing", QStringLiteral("Product news by email")},
                              std::pair{"tips", QStringLiteral("Personalized tips by email")}}) {
        auto* row = new SettingsRow(title);
        auto* control = new Switch;
        control->setAccessibleName(title);
        row->setTrailing(control);
        body.column->addWidget(row);
        choices->push_back({key, title, control});
    }
    QWidget* content = body.widget;
    // Sets both switches from the stored settings and keeps no value of its own, so a switch
    // cannot drift away from what was saved.
    auto refresh = [st = QPointer<AppState>(&state()), choices] {
        if (st)
            for (const auto& c : *choices)
                c.control->setChecked(emailChosen(*st, c.key));
    };
    refresh();
    // The content is the context of the connection, so it ends with the dialog; otherwise a later
    // change of settings would write to switches that no longer exist.
    connect(&state(), &AppState::settingsChanged, content, refresh);
    for (const auto& c : *choices) {
        // A copy of its own, as the handler and the coroutine it starts both outlive this loop.
        const QByteArray key = c.key;
        connect(c.control, &Switch::requested, content,
                [st = QPointer<AppState>(&state()), key, refresh, guard = QPointer<QWidget>(content)](bool on) {
                    // The coroutine again takes everything by parameter and captures nothing. The
                    // guard on the content comes along because refresh() uses the switches' plain
                    // pointers.
                    detach(
                        [](QPointer<AppState> st, QByteArray key, bool on, QPointer<QWidget> guard,
                           std::function<void()> refresh) -> QCoro::Task<> {
                            if (!st)
                                co_return;
                            // Turning on "marketing" sends {"notifications": {"marketing":
                            // ["push", "email"]}}; the other key is not part of the request.
                            auto save = st->savePrefs(boost::json::object{
                                {"notifications", boost::json::object{{key.toStdString(), channelList(on)}}}});
                            const bool taken = co_await std::move(save);
                            // The switches show what the settings hold now: the new value, or the old one
                            // after a refused save, whose reason is told.
                            if (!guard || !st)
                                co_return;
                            refresh();
                            // The state's banner holds the reason for the refusal; the fixed text
                            // is for a refusal that left none.
                            if (!taken)
                                toast(guard, st->banner.value_or(QStringLiteral("Could not save the setting")));
                        }(st, key, on, guard, refresh),
                        "saving a marketing choice");
                });
    }
    auto* done = toneButton(QStringLiteral("Done"), ButtonTone::Text);
    // Only closes the dialog: each switch has already sent its change when it was flipped, so
    // there is nothing left to save or to take back.
    connect(done, &QPushButton::clicked, done, [done] { closeDialogOf(done); });
    body.footer->addButton(done, ButtonTone::Text, DialogFooter::Role::Action);
    body.placeActions();
    InWindowDialog* dialog = InWindowDialog::open(this, content);
    if (!dialog)
        co_return;
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}
