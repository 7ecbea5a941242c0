/*
 * Fetches a catalogue of apps from the server, shows it as a grid of tiles and runs each app's
 * actions. The widgets are derived from a few members: a user's action changes the tab, the
 * category or the busy slug, or starts a coroutine, and redraw() then brings the page in line.
 * load() replaces m_catalog, and passing its request through m_load lets only the newest reply
 * land. The member coroutines test an Alive guard after waiting, before they touch the page again.
 * The constructor creates every widget before its first redraw(), which uses them unchecked.
 */
#include "screens/integrations/integrations_screen.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "screens/integrations/integration_tile.h"
#include "services/preference_store.h"
#include "state/app_state.h"
#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QAction>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <boost/json.hpp>
#include <stdexcept>

namespace {

constexpr int kAllTab = 0;
constexpr int kConnectedTab = 1;

// The comparison is exact and case-sensitive: "connected" gives 1, while "Connected" or an empty
// text gives -1, which matches neither segment.
int segmentOf(const QString& tab)
{
    if (tab == QLatin1String("all"))
        return kAllTab;
    if (tab == QLatin1String("connected"))
        return kConnectedTab;
    return -1;
}

// The watch belongs to the state and may outlive the page: the page reloads only while it exists.
QCoro::Task<> watchThenReload(QPointer<IntegrationsScreen> page, AppState* state, QString slug, QString name)
{
    auto watch = state->watchConnection(slug, name);
    co_await std::move(watch);
    // The page is tested after the wait, since it can go away during the sign-in. QPointer covers
    // a destroyed page and isClosed() one that still exists but was closed.
    if (page && !page->isClosed()) {
        auto reload = page->load();
        co_await std::move(reload);
    }
}

}  // namespace

QString IntegrationsScreen::defaultRequestAppUrl()
{
    return QStringLiteral("https://composio.dev/toolkits");
}

IntegrationsScreen::IntegrationsScreen(AppState& state, const QString& query, const QString& tab,
                                       const QString& category, QWidget* parent)
    : PageScaffold(QStringLiteral("Integrations"), parent), m_state(state), m_tab(tab), m_category(category)
{
    setObjectName(QStringLiteral("integrationsPage"));
    addAction(Icon::Refresh, QStringLiteral("Refresh"), [this] { detach(load(), "loading the integrations"); });

    m_body = new QStackedWidget;

    // Integrations not configured on the server: only this text under the title bar.
    m_notConfigured = new QWidget;
    auto* notConfiguredColumn = new QVBoxLayout(m_notConfigured);
    notConfiguredColumn->setContentsMargins(24, 24, 24, 24);
    auto* notConfigured =
        new ToneLabel(QStringLiteral("Integrations are not configured on this server (COMPOSIO_API_KEY)."),
                      &LumaqTokens::subtleText, 14);
    notConfigured->setObjectName(QStringLiteral("notConfigured"));
    notConfigured->setAlignment(Qt::AlignCenter);
    notConfigured->setWordWrap(true);
    notConfiguredColumn->addWidget(notConfigured);
    m_body->addWidget(m_notConfigured);

    m_main = new QWidget;
    // The rows narrow with the window (the search field and "Request app" follow its width);
    // their widest state must never hold the window wide.
    m_main->setMinimumWidth(320);
    auto* column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // "Apps (total)" and the search field.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 8);
    header->setSpacing(6);
    header->addWidget(new ToneLabel(QStringLiteral("Apps"), &LumaqTokens::text, 18, QFont::DemiBold));
    m_total = new ToneLabel(QString(), &LumaqTokens::subtleText, 18);
    m_total->setObjectName(QStringLiteral("appsTotal"));
    header->addWidget(m_total);
    header->addStretch(1);
    // The query is in the field before the first load(), which reads its search text from here.
    m_search = new QLineEdit(query);
    m_search->setObjectName(QStringLiteral("integrationsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search apps"));
    TypedText::filtersAsTyped(m_search);
    auto* glass = m_search->addAction(Icons::icon(Icon::Search, tokens().subtleText, 20), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(Icons::icon(Icon::Close, tokens().mutedText, 18), QLineEdit::TrailingPosition);
    m_clear->setText(QStringLiteral("Clear search"));
    // Set by hand once, because the textChanged handler is connected further down and does not
    // hear of the constructor's text.
    m_clear->setVisible(!query.isEmpty());
    // The buttons Qt makes for the two icons have no names of their own.
    for (QToolButton* button : m_search->findChildren<QToolButton*>()) {
        // Qt gives each of the two buttons its action as the default action, which is how the
        // clear button is told from the magnifier.
        const bool clears = button->defaultAction() == m_clear;
        button->setAccessibleName(clears ? QStringLiteral("Clear search") : QStringLiteral("Search"));
        if (clears)
            button->setObjectName(QStringLiteral("clearSearch"));
    }
    // The icons are drawn in a fixed colour when they are made, so a theme change has to make them
    // again.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, [glass, clear = m_clear] {
            glass->setIcon(Icons::icon(Icon::Search, tokens().subtleText, 20));
            clear->setIcon(Icons::icon(Icon::Close, tokens().mutedText, 18));
        });
    header->addWidget(m_search);
    column->addLayout(header);

    // Starting a running QTimer restarts it, so several quick keys lead to one load, counted from
    // the last of them.
    m_searchDelay.setSingleShot(true);
    connect(&m_searchDelay, &QTimer::timeout, this, [this] { detach(load(), "searching the integrations"); });
    // Only the user's typing waits; clearing with the button loads at once (and a search still
    // waiting then loads once more when its time comes).
    connect(m_search, &QLineEdit::textEdited, this,
            [this] { m_searchDelay.start(Timings::current().catalogueSearchDelayMs); });
    // textChanged also fires when code changes the text, so the button hides after clear() as well
    // as after the last character is deleted.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_clear, &QAction::triggered, this, [this] {
        // clear() emits textChanged but not textEdited, so it starts no delay and the load has to
        // be started here.
        m_search->clear();
        detach(load(), "loading the integrations");
    });

    // The two views, the category and "Request app".
    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(24, 0, 24, 8);
    filters->setSpacing(12);
    m_tabs = new SegmentedControl({{kAllTab, QStringLiteral("All")}, {kConnectedTab, QStringLiteral("Connected")}});
    m_tabs->setObjectName(QStringLiteral("integrationsTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Show apps"));
    m_tabs->setValue(segmentOf(m_tab));
    // Both views are cut from the same m_catalog in fillGrid(), so changing the tab needs a redraw
    // and no request.
    connect(m_tabs, &SegmentedControl::requested, this, [this](int value) {
        m_tab = value == kConnectedTab ? QStringLiteral("connected") : QStringLiteral("all");
        redraw();
    });
    filters->addWidget(m_tabs);
    m_categoryMenu = new Chip(QStringLiteral("All categories"));
    m_categoryMenu->setObjectName(QStringLiteral("categoryMenu"));
    m_categoryMenu->setAccessibleName(QStringLiteral("Category"));
    // Unlike the tab, the category is part of the request, so a new choice needs a new catalogue.
    connect(m_categoryMenu, &Chip::chosen, this, [this](const QString& value) {
        m_category = value;
        detach(load(), "loading the integrations");
    });
    filters->addWidget(m_categoryMenu);
    filters->addStretch(1);
    m_requestApp = new QPushButton(QStringLiteral("Request app"));
    m_requestApp->setObjectName(QStringLiteral("requestApp"));
    m_requestApp->setAccessibleName(QStringLiteral("Request app"));
    m_requestApp->setIcon(Icons::icon(Icon::OpenInNew, tokens().text, 16));
    m_requestApp->setCursor(Qt::PointingHandCursor);
    setButtonTone(m_requestApp, ButtonTone::Outlined);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, m_requestApp,
                [button = m_requestApp] { button->setIcon(Icons::icon(Icon::OpenInNew, tokens().text, 16)); });
    connect(m_requestApp, &QPushButton::clicked, this, [this] {
        // The setting is read at the click, so a changed address counts without rebuilding the
        // page. A stored but empty text is treated like a missing one.
        const auto stored = m_state.services().preferences->text(QStringLiteral("lumaq.integrations.requestAppUrl"));
        m_state.openUrl(stored && !stored->isEmpty() ? *stored : defaultRequestAppUrl());
    });
    filters->addWidget(m_requestApp);
    column->addLayout(filters);
    column->addWidget(new Divider);

    // A spinner, the grid or the empty text.
    m_content = new QStackedWidget;
    m_spinnerPage = new QWidget;
    auto* spinnerBox = new QVBoxLayout(m_spinnerPage);
    auto* spinner = new Spinner(28, [] { return tokens().accent; });
    spinner->setObjectName(QStringLiteral("catalogueSpinner"));
    spinnerBox->addWidget(spinner, 0, Qt::AlignCenter);
    m_content->addWidget(m_spinnerPage);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("integrationsGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(20, 20, 20, 20);
    m_gridLayout->setSpacing(12);
    scroll->setWidget(m_grid);
    m_gridPage = scroll;
    m_content->addWidget(m_gridPage);

    m_empty = new ToneLabel(QString(), &LumaqTokens::subtleText, 14);
    m_empty->setObjectName(QStringLiteral("catalogueEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);

    m_body->addWidget(m_main);
    setBody(m_body);

    // The width comes first because it sets m_columns. m_loading is still true here, so neither
    // this call nor the redraw fills the grid; the spinner shows until load() ends.
    layoutForWidth();
    redraw();
    detach(load(), "loading the integrations");
}

// Only direct children count. drop() takes a tile's parent away at once, so a tile that waits for
// deletion is no longer listed.
QList<IntegrationTile*> IntegrationsScreen::tiles() const
{
    return m_grid->findChildren<IntegrationTile*>(Qt::FindDirectChildrenOnly);
}

// Finds only apps that have a tile in the grid now; an app the current tab hides gives null even
// when the catalogue holds it.
IntegrationTile* IntegrationsScreen::tile(const QString& slug) const
{
    for (IntegrationTile* t : tiles())
        if (t->slug() == slug)
            return t;
    return nullptr;
}

// Shows the spinner, asks for the catalogue and redraws. A load that was overtaken returns with
// m_loading still true, so the spinner stays until the newer one ends. A failure leaves m_catalog
// alone, shows the error and brings the previous tiles back.
QCoro::Task<> IntegrationsScreen::load()
{
    const Alive alive(this);
    m_loading = true;
    redraw();
    // The filters are read once, before the wait; what is typed later belongs to the next load.
    // Outer blanks do not count: " mail " is sent as "mail".
    const LumaqApi::Query query{{QStringLiteral("q"), m_search->text().trimmed()},
                                {QStringLiteral("category"), m_category},
                                {QStringLiteral("limit"), QStringLiteral("120")}};
    std::exception_ptr failure;
    try {
        auto call = m_state.api().get(QStringLiteral("/api/integrations"), query);
        auto latest = m_load.run(this, std::move(call));
        const auto reply = co_await std::move(latest);
        if (!reply)
            co_return;  // the page is gone, or a newer load will say what to show
        // The outer optional tells whether this load still matters, the inner one whether the
        // reply carried JSON. A reply without any is read as a JSON null.
        m_catalog = IntegrationsCatalog::fromReply(*reply ? **reply : boost::json::value());
    } catch (...) {
        // The exception is carried out of the handler, so that the page is known to exist before a
        // message is shown on it.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure)
        showError(failure);
    // Must come before redraw(), which otherwise stops at the spinner. It runs after a failure
    // too.
    m_loading = false;
    redraw();
}

// The pointer leads into m_catalog.items and is good only until a load replaces the catalogue, so
// copy what is needed before any co_await.
const IntegrationApp* IntegrationsScreen::app(const QString& slug) const
{
    for (const IntegrationApp& a : m_catalog.items)
        if (a.slug == slug)
            return &a;
    return nullptr;
}

// Holds one slug for the whole page, or none. The redraw hands the mark to the tile with that
// slug; during a load it shows only once the grid is filled again.
void IntegrationsScreen::setBusySlug(std::optional<QString> slug)
{
    m_busySlug = std::move(slug);
    redraw();
}

// An exception_ptr cannot be read directly, so it is thrown again here to reach its text. Anything
// not derived from std::exception gets the general wording.
void IntegrationsScreen::showError(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    plainMessage(this, text);
}

// Asks the server for a sign-in address, opens it and leaves the waiting to a detached watch. The
// tile is busy only until the browser has been asked to open the page, not until the user has
// signed in.
QCoro::Task<> IntegrationsScreen::connectApp(QString slug)
{
    const Alive alive(this);
    // The state outlives the page: the sign-in page still opens when "Back" closed this one meanwhile.
    AppState& state = m_state;
    // The name is copied before the request, because a load during the wait may replace the
    // catalogue that known points into. An app missing there is called by its slug.
    const IntegrationApp* known = app(slug);
    const QString name = known ? known->shownName() : slug;
    setBusySlug(slug);
    std::exception_ptr failure;
    try {
        auto call =
            state.api().post(QStringLiteral("/api/integrations/") + pathSegment(slug) + QStringLiteral("/connect"));
        const auto reply = co_await std::move(call);
        QString address;
        // A reply that is no object, or a redirect_url that is absent or not a string, leaves the
        // address empty and ends in the error below.
        if (reply && reply->is_object())
            if (const auto* url = JsonRead::present(reply->get_object(), "redirect_url"); url && url->is_string())
                address = JsonRead::toQString(url->get_string());
        if (address.isEmpty())
            throw std::runtime_error("Exception: No connection link returned");
        // Only http and https addresses reach the browser; anything else is a failed connect.
        if (!state.openUrl(address))
            throw std::runtime_error("Could not open the sign-in page");
        if (alive) {
            plainMessage(this, QStringLiteral("Finish signing in to ") + name +
                                   QStringLiteral(" in the new tab — this page updates by itself."));
            // Detached rather than awaited, so the busy mark goes now. The watch gets the state
            // and a QPointer, never a bare pointer to this page.
            detach(watchThenReload(QPointer<IntegrationsScreen>(this), &state, slug, name), "watching a sign-in");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure)
        showError(failure);
    setBusySlug(std::nullopt);
}

// Deletes the connection, refreshes the state's connectors and then reloads the page, with the
// tile busy throughout. Without an accountId the request names only the app; with one it carries
// account_id. If the delete fails, both refreshes are skipped and the shown catalogue stays.
QCoro::Task<> IntegrationsScreen::disconnectApp(QString slug, std::optional<QString> accountId)
{
    const Alive alive(this);
    // The state outlives the page: the left panel still learns of a disconnect that ends after
    // "Back" closed this page.
    AppState& state = m_state;
    setBusySlug(slug);
    std::exception_ptr failure;
    try {
        std::optional<LumaqApi::Query> query;
        if (accountId)
            query = LumaqApi::Query{{QStringLiteral("account_id"), *accountId}};
        auto call = state.api().del(QStringLiteral("/api/integrations/") + pathSegment(slug), query);
        co_await std::move(call);
        auto connectors = state.loadConnectors();
        co_await std::move(connectors);
        // load() works on the page's members, so from here on the page has to exist. The
        // connectors above needed only the state.
        if (!alive)
            co_return;
        // load() shows its own errors and does not throw them on, so a failure caught below comes
        // from the delete or from the connectors.
        auto reload = load();
        co_await std::move(reload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure)
        showError(failure);
    setBusySlug(std::nullopt);
}

// Works out the new list from the stored preference and sends the whole list, not just the changed
// entry. No busy mark is set meanwhile.
QCoro::Task<> IntegrationsScreen::toggleActions(QString slug)
{
    const Alive alive(this);
    const QStringList list = IntegrationRules::toggled(
        IntegrationRules::actionsOff(m_state.pref(QStringLiteral("plugins.actions_off"))), slug);
    boost::json::array entries;
    for (const QString& entry : list)
        entries.push_back(JsonRead::toJsonString(entry));
    boost::json::object change{{"plugins", boost::json::object{{"actions_off", std::move(entries)}}}};
    // A failed save is the state's to report; the tile then keeps showing the stored setting.
    auto save = m_state.savePrefs(std::move(change));
    co_await std::move(save);
    // fillGrid() reads the preference again, so the tile follows what is stored and not what was
    // asked for.
    if (alive)
        redraw();
}

// Turns a tile's menu value into an action. Values with the prefix "off:" carry an account id:
// "off:abc" disconnects account "abc", as mid(4) cuts the four characters of the prefix. "add"
// takes the same path as a first connect, and an unknown value does nothing.
void IntegrationsScreen::onMenu(const QString& slug, const QString& value)
{
    if (value == QLatin1String("actions"))
        detach(toggleActions(slug), "switching an app's actions");
    else if (value == QLatin1String("add"))
        detach(connectApp(slug), "connecting an app");
    else if (value == QLatin1String("disconnect"))
        detach(disconnectApp(slug, std::nullopt), "disconnecting an app");
    else if (value.startsWith(QLatin1String("off:")))
        detach(disconnectApp(slug, value.mid(4)), "disconnecting an account");
}

// Brings the widgets in line with the members and can be called at any time after construction.
// During a load it stops before the grid, so the old tiles wait behind the spinner and can be used
// again.
void IntegrationsScreen::redraw()
{
    m_body->setCurrentWidget(m_catalog.enabled ? m_main : m_notConfigured);
    // The old total may belong to another search, so no number is shown until the load has ended.
    m_total->setText(m_loading ? QString() : QStringLiteral("(%1)").arg(m_catalog.total));
    m_tabs->setLabel(kConnectedTab, IntegrationRules::connectedTabLabel(int(m_catalog.connected.size())));
    m_tabs->setValue(segmentOf(m_tab));

    std::vector<std::pair<QString, QString>> categories{{QString(), QStringLiteral("All categories")}};
    for (const QString& c : m_catalog.categories)
        categories.emplace_back(c, c);
    m_categoryMenu->setMenu(std::move(categories), QStringLiteral("Category"));
    // A category the catalogue does not list shows as "All categories" on the chip, but m_category
    // is kept and load() still sends it.
    const bool categoryListed = m_catalog.categories.contains(m_category) && !m_category.isEmpty();
    m_categoryMenu->setMenuCurrent(categoryListed ? m_category : QString());
    m_categoryMenu->setText(categoryListed ? m_category : QStringLiteral("All categories"));
    // The text's length may have changed, so the row's layout has to ask for the chip's size
    // again.
    m_categoryMenu->updateGeometry();

    if (m_loading) {
        m_content->setCurrentWidget(m_spinnerPage);
        return;
    }
    fillGrid();
    // Counted after fillGrid(), so the text reflects what the current tab shows and not the whole
    // catalogue.
    if (tiles().isEmpty()) {
        m_empty->setText(m_tab == QLatin1String("connected") ? QStringLiteral("Nothing connected yet.")
                                                             : QStringLiteral("No apps match."));
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(m_gridPage);
    }
}

// Matches the existing tiles to the shown apps by slug: a fitting tile is updated, a missing one
// made, and what is left over dropped.
void IntegrationsScreen::fillGrid()
{
    // The tiles of apps still shown stay (a redraw for a spinner must not move the keyboard or
    // the scroll position); only their places in the grid are laid out again.
    QHash<QString, IntegrationTile*> kept;
    for (IntegrationTile* t : tiles()) {
        if (kept.contains(t->slug()))
            drop(t);  // a reply that named an app twice: one tile is kept for it
        else
            kept.insert(t->slug(), t);
    }
    // takeAt() hands over the layout item, which has to be deleted; the tile inside it belongs to
    // m_grid and lives on.
    while (QLayoutItem* item = m_gridLayout->takeAt(0))
        delete item;
    const QSet<QString> off = IntegrationRules::actionsOff(m_state.pref(QStringLiteral("plugins.actions_off")));
    // m_columns is 0 until the first layoutForWidth(), and the index is divided by this number
    // below.
    const int columns = std::max(1, m_columns);
    int index = 0;
    for (const IntegrationApp* a : m_catalog.shown(m_tab)) {
        // An empty optional equals no slug, so no tile is busy when nothing runs.
        const bool busy = m_busySlug == a->slug;
        const bool readOnly = IntegrationRules::isReadOnly(*a, off);
        // take() also removes the entry, so after the loop kept holds just the tiles whose apps
        // are no longer shown.
        IntegrationTile* t = kept.take(a->slug);
        // A tile that cannot take over this app's present data through setState() is replaced by a
        // new one.
        if (t && !t->draws(*a)) {
            drop(t);
            t = nullptr;
        }
        if (t)
            t->setState(*a, busy, readOnly);
        else
            t = makeTile(*a, busy, readOnly);
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1.
        m_gridLayout->addWidget(t, index / columns, index % columns);
        ++index;
    }
    for (IntegrationTile* gone : std::as_const(kept))
        drop(gone);
    // The layout remembers stretches, so a column no longer used is set to 0; otherwise it would
    // keep its share of the width.
    for (int c = 0; c < 3; ++c)
        m_gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
    for (int r = 0; r < m_gridLayout->rowCount(); ++r)
        m_gridLayout->setRowStretch(r, 0);
    // The first row below the tiles takes the spare height and keeps them at the top. With 7 tiles
    // in 3 columns that is (7 + 2) / 3 = 3, as rows 0 to 2 are filled. The loop above cleared the
    // row that had this part before.
    m_gridLayout->setRowStretch((index + columns - 1) / columns, 1);
}

// The tile becomes a child of m_grid, which is how tiles() finds it. Its signals are queued
// because their handlers redraw and may drop the very tile that sent them; queued, they run after
// the tile's own code has returned.
IntegrationTile* IntegrationsScreen::makeTile(const IntegrationApp& app, bool busy, bool readOnly)
{
    auto* t = new IntegrationTile(app, m_state.api().baseUrl, busy, readOnly, m_grid);
    // Copied for the handlers, since app refers to a catalogue entry that the next load replaces.
    const QString slug = app.slug;
    connect(
        t, &IntegrationTile::connectRequested, this, [this, slug] { detach(connectApp(slug), "connecting an app"); },
        Qt::QueuedConnection);
    connect(
        t, &IntegrationTile::menuChosen, this, [this, slug](const QString& value) { onMenu(slug, value); },
        Qt::QueuedConnection);
    return t;
}

// Takes the tile out of the grid and out of tiles() immediately, while the object itself lives
// until control returns to the event loop.
void IntegrationsScreen::drop(IntegrationTile* tile)
{
    m_gridLayout->removeWidget(tile);
    tile->hide();
    tile->setParent(nullptr);
    tile->deleteLater();  // its menu may still be closing
}

// Goes by the window's width, not the page's. At 820 the search field is 320 wide and "Request
// app" shows; at 819 the field is 180 wide and the button is hidden.
void IntegrationsScreen::layoutForWidth()
{
    const int width = window() ? window()->width() : this->width();
    const bool wide = width >= 820;
    m_search->setFixedWidth(wide ? 320 : 180);
    m_requestApp->setVisible(wide);
    const int columns = IntegrationRules::columns(width);
    if (columns != m_columns) {
        m_columns = columns;
        // While a load runs the grid is left alone; the redraw at its end uses the new column
        // count.
        if (!m_loading)
            fillGrid();
    }
}

void IntegrationsScreen::resizeEvent(QResizeEvent* event)
{
    PageScaffold::resizeEvent(event);
    // Runs for every resize step, but the grid is laid out again only when the number of columns
    // changes.
    layoutForWidth();
}
