/*
 * Builds the plugins page and carries out its actions on the permission mode, the Zapier link and
 * the user's MCP servers. Two refresh paths run apart: sync() updates the rows that depend on
 * AppState when its signals fire, and drawServers() redraws the server list from m_servers, which
 * load() fills. Adding or removing a server sends the request and then calls load(), so the list
 * shows what the back end holds and not a local guess. Network work runs in detached coroutines
 * that check, after a wait, that the page or the state still exists before using it.
 */
#include "settings/plugins_section.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "screens/frame/pages.h"
#include "settings/section_loaders.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/icon_tile.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QPushButton>
#include <QVBoxLayout>

// ---- pure parts ---------------------------------------------------------------------------------

QString PluginsSection::modeTitle(const std::vector<boost::json::object>& modes, const QString& id)
{
    for (const auto& mode : modes)
        if (SettingsValues::text(mode, "id") == id)
            return SettingsValues::text(mode, "title");
    // Reached when no mode has the id or the catalogue list is empty, so the link on the page
    // still has a text to show and to click.
    return QStringLiteral("Allow low-risk actions");
}

int PluginsSection::connectedCount(const AppState& state)
{
    int n = 0;
    for (const auto& category : state.categories)
        for (const auto& connector : category.connectors)
            if (connector.connected)
                ++n;
    return n;
}

boost::json::object PluginsSection::mcpBody(const QString& name, const QString& url, const QString& token)
{
    // Name and address are trimmed here, so the dialog can pass its fields on as typed.
    boost::json::object body{{"name", JsonRead::toJsonString(name.trimmed())},
                             {"url", JsonRead::toJsonString(url.trimmed())}};
    // The "token" key is left out when nothing but blanks was entered: name " CRM " with token "
    // " gives a body with "name": "CRM" and "url" only.
    if (!token.trimmed().isEmpty())
        body["token"] = JsonRead::toJsonString(token.trimmed());
    return body;
}

// ---- the page -----------------------------------------------------------------------------------

PluginsSection::PluginsSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Plugins"), QStringLiteral("Manage plugins you've installed"), parent)
{
    auto* permissions =
        new SettingsRow(QStringLiteral("Permissions"),
                        QStringLiteral("Choose when Orivel AI should ask for permission when using plugins."));
    m_mode = new ValueLink;
    m_mode->setAccessibleName(QStringLiteral("Permission mode"));
    connect(m_mode, &ValueLink::clicked, this, [this] { detach(pickMode(), "the permission mode"); });
    permissions->setTrailing(m_mode);
    // A tap on the row and a click on the link inside it open the same dialog.
    permissions->setOnTap([this] { detach(pickMode(), "the permission mode"); });
    add(permissions);

    auto* standing =
        new SettingsRow(QStringLiteral("Standing permissions"),
                        QStringLiteral("Actions you allowed for a chat, 24 hours or always. Zurevude skips "
                                       "them whenever a turn read suspicious text."));
    standing->setOnTap([this] { openAbove(Pages::activity(this->state(), 1)); });
    add(standing);

    m_management = new SettingsRow(QStringLiteral("Plugin Management"));
    m_management->setLeading(new IconTile(Icon::Puzzle, QColor(0x0F, 0x76, 0x6E)));
    m_management->setOnTap(
        [this] { openAbove(Pages::integrations(this->state(), QString(), QStringLiteral("connected"), QString())); });
    add(m_management);

    auto* browse = new SettingsRow(QStringLiteral("Browse plugins"),
                                   QStringLiteral("Gmail, Calendar, Slack, Notion, GitHub and 1,500 more"));
    browse->setLeading(new IconTile(Icon::Grid));
    browse->setOnTap(
        [this] { openAbove(Pages::integrations(this->state(), QString(), QStringLiteral("all"), QString())); });
    add(browse);

    // The row gets neither a description nor a button here; sync() adds both, because they depend
    // on whether Zapier is connected.
    m_zapier = new SettingsRow(QStringLiteral("Zapier"));
    m_zapier->setLeading(new IconTile(Icon::Bolt));
    add(m_zapier);

    add(new SettingsSubHeader(
        QStringLiteral("Developer mode"),
        QStringLiteral("Add your own MCP servers. Their tools join the agent next to the catalogue "
                       "apps; writes still follow your permission setting.")));
    // The server rows live in a container of their own, so drawServers() can empty its layout
    // without touching the rest of the page.
    m_servers_box = new QWidget;
    m_serverRows = new QVBoxLayout(m_servers_box);
    m_serverRows->setContentsMargins(0, 0, 0, 0);
    m_serverRows->setSpacing(0);
    add(m_servers_box);
    addSpacing(12);
    auto* addServer = toneButton(QStringLiteral("Add MCP server"), ButtonTone::Outlined);
    addServer->setIcon(Icons::icon(Icon::Add, tokens().text, 16));
    connect(addServer, &QPushButton::clicked, this, [this] { detach(addMcp(), "adding an MCP server"); });
    add(addServer);
    column()->setAlignment(addServer, Qt::AlignLeft);

    // Three signals lead to sync() because its rows draw on three sources: the settings for the
    // permission mode, the account record for Zapier and the connectors for the count.
    connect(&state, &AppState::settingsChanged, this, &PluginsSection::sync);
    connect(&state, &AppState::meChanged, this, &PluginsSection::sync);
    connect(&state, &AppState::connectorsChanged, this, &PluginsSection::sync);
    sync();
    // Draws before the request starts, so the list area has its content while the answer is
    // awaited; load() draws again when it ends.
    drawServers();
    detach(load(), "loading the MCP servers");
}

// Runs at each of the three signals, so it rewrites the cheap texts every time but replaces the
// Zapier button only when its state has changed.
void PluginsSection::sync()
{
    const auto modes = SettingsValues::catalogueList(state(), "permission_modes");
    m_mode->setText(modeTitle(modes, state().prefValue(Prefs::permissionMode)));

    const int connected = connectedCount(state());
    m_management->setDescription(connected > 0 ? QString::number(connected) + QStringLiteral(" connected")
                                               : QStringLiteral("No apps connected yet"));

    // Until the account record is loaded, Zapier counts as not connected.
    const bool zapier = state().me && JsonRead::flag(*state().me, "zapier_connected");
    // Leaving here when the row already shows this state keeps unrelated signals from replacing a
    // button the user may be focused on or pressing.
    if (int(zapier) == m_zapierState)
        return;
    m_zapierState = int(zapier);
    m_zapier->setDescription(zapier
                                 ? QStringLiteral("Connected: your Zaps are available as tools")
                                 : QStringLiteral("Paste a connection token from ") + QString::fromLatin1(kZapierHost));
    auto* button = toneButton(zapier ? QStringLiteral("Disconnect") : QStringLiteral("Connect"), ButtonTone::Outlined,
                              zapier ? QStringLiteral("Disconnect Zapier") : QStringLiteral("Connect Zapier"));
    // The value is captured as it was when the button was made, so the action matches the button's
    // label. A change of state brings a new button with its own handler.
    connect(button, &QPushButton::clicked, this, [this, zapier] {
        if (zapier)
            detach(disconnectZapier(), "disconnecting Zapier");
        else
            detach(connectZapier(), "connecting Zapier");
    });
    m_zapier->setTrailing(button);
}

// Rebuilds the whole list from m_servers; there is no update of single rows, so it has to run
// after every change to m_servers or m_loaded.
void PluginsSection::drawServers()
{
    // takeAt() hands the layout item to the caller, and deleting the item does not delete its
    // widget, so both are disposed of. hide() removes the row from view at once, while
    // deleteLater() waits for the event loop and so never destroys a widget in the middle of its
    // own signal.
    while (QLayoutItem* item = m_serverRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The loading box stands only for "no answer yet". Once loaded, an empty list draws no rows at
    // all.
    if (!m_loaded) {
        m_serverRows->addWidget(new EmptyBox(QStringLiteral("Loading\u2026")));
        return;
    }
    for (const auto& server : m_servers) {
        // A copy of the id goes into the click handler below, because m_servers is replaced by the
        // next load and a reference into it would dangle.
        const QString id = SettingsValues::text(server, "id");
        const auto name = server.find("name");
        // A server without a name is shown by its id: {"id": "a1"} and {"id": "a1", "name": null}
        // both give the title "a1" and the button name "Remove a1".
        const bool named = name != server.end() && !name->value().is_null();
        QString subtitle = SettingsValues::text(server, "url");
        if (JsonRead::flag(server, "has_token"))
            subtitle += QStringLiteral(" \u00b7 bearer token");
        auto* row = new SettingsRow(named ? JsonRead::asText(name->value()) : id, subtitle);
        row->setLeading(new IconView(Icon::Storage, 20, &LumaqTokens::mutedText));
        auto* remove = toneButton(QStringLiteral("Remove"), ButtonTone::Outlined,
                                  QStringLiteral("Remove ") + (named ? JsonRead::asText(name->value()) : id));
        connect(remove, &QPushButton::clicked, this, [this, id] { detach(removeMcp(id), "removing an MCP server"); });
        row->setTrailing(remove);
        m_serverRows->addWidget(row);
    }
}

QCoro::Task<> PluginsSection::load()
{
    const Alive alive(this);
    // The optional keeps two cases apart: no value means there was no usable reply and the old
    // list stays, while an empty vector means the user has no servers and clears it.
    std::optional<std::vector<boost::json::object>> servers;
    try {
        auto get = state().api().get(QStringLiteral("/api/me/mcp"));
        const auto reply = co_await std::move(get);
        // A reply that is not an array is treated like a failed request. Inside an array, items
        // that are not objects are skipped and the others are kept.
        if (reply && reply->is_array()) {
            std::vector<boost::json::object> list;
            for (const auto& item : reply->get_array())
                if (item.is_object())
                    list.push_back(item.get_object());
            servers = std::move(list);
        }
    } catch (...) {
        // A failed load keeps the list as it was; "Loading…" still goes.
    }
    if (!alive)
        co_return;
    if (servers)
        m_servers = std::move(*servers);
    // Set whatever the outcome, since drawServers() would otherwise go on showing the loading box
    // after a failure.
    m_loaded = true;
    drawServers();
}

// Lets the user pick a mode in a dialog and saves it. The rows only note the choice and close the
// dialog; the saving happens here after the dialog has finished.
QCoro::Task<> PluginsSection::pickMode()
{
    const Alive alive(this);
    const auto modes = SettingsValues::catalogueList(state(), "permission_modes");
    const QString current = state().prefValue(Prefs::permissionMode);
    SettingsDialogBody body = settingsDialogBody(QStringLiteral("Permissions"), 420);
    // Shared between this coroutine and the row handlers, so the value lives as long as either
    // side needs it. It stays empty when the dialog is closed without a choice.
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const auto& mode : modes) {
        const QString id = SettingsValues::text(mode, "id");
        auto* row = new ClickableRow(SettingsValues::text(mode, "title"), SettingsValues::text(mode, "description"));
        const bool selected = id == current;
        row->setGlyph(selected ? Icon::DotRing : Icon::Circle,
                      selected ? &LumaqTokens::accent : &LumaqTokens::subtleText);
        row->setSelected(selected);
        // The id is stored before the dialog is closed, because closing it ends the wait below,
        // after which the choice is read.
        row->setAction([row, id, chosen] {
            *chosen = id;
            closeDialogOf(row);
        });
        body.column->addWidget(row);
    }
    InWindowDialog* dialog = InWindowDialog::open(this, body.widget);
    if (!dialog)
        co_return;
    co_await awaitEmission(dialog, &InWindowDialog::finished);
    // The choice is saved even when it is the current one.
    if (!alive || !*chosen)
        co_return;
    // Nothing on the page is set here: the link's text comes from sync(), which reads the
    // preference again when the settings change. A save that is not taken is told to the user.
    auto save = state().savePref(Prefs::permissionMode, **chosen);
    const bool taken = co_await std::move(save);
    if (alive && !taken)
        tellRefused();
}

namespace {

// Sends the request, then reloads the account record and the connectors; a refusal throws,
// which keeps the dialog that sent it open with the reason.
QCoro::Task<> zapierRequest(QPointer<AppState> st, std::optional<QString> token)
{
    // The state is held by a guarded pointer and tested again after each wait, as it can be
    // destroyed while a request is running.
    if (!st)
        co_return;
    // A token means connect and posts it; no token means disconnect and deletes the link at the
    // same path.
    if (token) {
        auto post = st->api().post(QStringLiteral("/api/me/zapier"),
                                   boost::json::value(boost::json::object{{"token", JsonRead::toJsonString(*token)}}));
        co_await std::move(post);
    } else {
        auto del = st->api().del(QStringLiteral("/api/me/zapier"));
        co_await std::move(del);
    }
    if (!st)
        co_return;
    // The account record carries the "zapier_connected" flag that sync() reads, so this reload is
    // what lets the row switch between Connect and Disconnect.
    auto me = st->loadMe();
    co_await std::move(me);
    if (!st)
        co_return;
    auto connectors = st->loadConnectors();
    co_await std::move(connectors);
}

}  // namespace

QCoro::Task<> PluginsSection::connectZapier()
{
    FormDialog* form = FormDialog::open(
        this, QStringLiteral("Connect Zapier"),
        {{.key = QStringLiteral("token"), .label = QStringLiteral("Connection token"), .obscured = true}},
        QStringLiteral("Connect"));
    if (!form)
        co_return;
    // A token of blanks sends nothing; a refused one stays in the dialog with the reason.
    form->setSubmit([st = QPointer<AppState>(&state())](FormDialog::Values v) -> QCoro::Task<> {
        const QString token = v.value(QStringLiteral("token")).trimmed();
        if (token.isEmpty())
            co_return;
        auto request = zapierRequest(st, std::optional<QString>(token));
        co_await std::move(request);
    });
    // The result is not needed: zapierRequest() has already reloaded the state, and the page
    // follows its signals.
    co_await form->result();
}

// There is no form here to hold an error, so a failure is shown as a toast, and only if the page
// still exists.
QCoro::Task<> PluginsSection::disconnectZapier()
{
    const Alive alive(this);
    try {
        // An empty optional selects the delete request.
        auto request = zapierRequest(QPointer<AppState>(&state()), std::nullopt);
        co_await std::move(request);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
    }
}

QCoro::Task<> PluginsSection::addMcp()
{
    const Alive alive(this);
    FormDialog* form = FormDialog::open(
        this, QStringLiteral("Add MCP server"),
        {{.key = QStringLiteral("name"), .label = QStringLiteral("Name"), .placeholder = QStringLiteral("My CRM")},
         {.key = QStringLiteral("url"),
          .label = QStringLiteral("Streamable HTTP URL"),
          .placeholder = QStringLiteral("https://\u2026/mcp")},
         {.key = QStringLiteral("token"), .label = QStringLiteral("Bearer token (optional)"), .obscured = true}},
        QStringLiteral("Add"));
    if (!form)
        co_return;
    form->setContentWidth(440);
    // The back end judges the name and the address; a refusal keeps what was typed in the dialog.
    form->setSubmit([st = QPointer<AppState>(&state())](FormDialog::Values v) -> QCoro::Task<> {
        // If the state is gone by the time the form is submitted, nothing is sent.
        if (!st)
            co_return;
        auto post =
            st->api().post(QStringLiteral("/api/me/mcp"),
                           boost::json::value(mcpBody(v.value(QStringLiteral("name")), v.value(QStringLiteral("url")),
                                                      v.value(QStringLiteral("token")))));
        co_await std::move(post);
    });
    // The list is fetched again only when the form gave a result and the page still exists. The
    // fresh list also brings the new server's id, which its Remove button needs.
    const auto added = co_await form->result();
    if (alive && added)
        co_await load();
}

// The id is taken by value because the coroutine outlives the click, and the row that held it may
// be deleted by a redraw during the wait.
QCoro::Task<> PluginsSection::removeMcp(QString id)
{
    const Alive alive(this);
    try {
        // A slash inside an id would otherwise read as a further part of the path, so the id goes
        // through pathSegment first.
        auto del = state().api().del(QStringLiteral("/api/me/mcp/") + pathSegment(id));
        co_await std::move(del);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
        // After a failure the list is not reloaded, and the row stays where it was.
        co_return;
    }
    if (alive)
        co_await load();
}
