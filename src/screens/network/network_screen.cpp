/*
 * Runs the network page: it fetches the overview, keeps the latest one and redraws the title bar,
 * the Review label, the cover and the summary from it. load() wraps loadNow(), which hands a good
 * reply or an error object to applyOverview(). An overview without contacts puts the invitation
 * over the tabs; one with contacts puts the summary above them. The bar and the invitation start
 * tasks in LinkedInActions, while tabs ask for a reload through the context.
 */
#include "screens/network/network_screen.h"

#include "api/async.h"
#include "api/json_read.h"
#include "screens/network/linkedin_actions.h"
#include "screens/network/network_context.h"
#include "screens/network/network_onboarding.h"
#include "screens/network/network_overview.h"
#include "screens/network/network_summary.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

using boost::json::object;

NetworkScreen::NetworkScreen(AppState& state, int initialTab, QWidget* parent)
    : PageScaffold(QStringLiteral("Network"), parent), m_state(state)
{
    setObjectName(QStringLiteral("networkPage"));
    m_context.state = &state;
    m_context.page = this;
    // The reload function is copied into the tabs' contexts and may be called after the page is
    // gone, so it holds a guarded pointer instead of this.
    const QPointer<NetworkScreen> self(this);
    m_context.reloadOverview = [self] {
        // A tab's reply can come back while the page is closing: it starts nothing then.
        if (stillShown(self.data()))
            detach(self->load(), "loading the network overview");
    };
    m_actions = new LinkedInActions(*this);

    m_ring = new Spinner(18, [] { return tokens().accent; });
    m_ring->setObjectName(QStringLiteral("networkBusy"));
    m_ring->setAccessibleName(QStringLiteral("Working"));
    m_ring->hide();
    addTrailing(m_ring);
    m_sync = addAction(Icon::Sync, QStringLiteral("Sync LinkedIn"),
                       [this] { detach(m_actions->sync(), "syncing LinkedIn"); });
    m_more = new MenuIconButton(Icon::More, QStringLiteral("More"), {});
    addTrailing(m_more);
    connect(m_more, &MenuIconButton::chosen, this, &NetworkScreen::choose);

    // The spinner covers the tab views until the first reply; the tab row shows from the start.
    auto* waiting = new QWidget;
    auto* centre = new QHBoxLayout(waiting);
    auto* ring = new Spinner(28, [] { return tokens().accent; });
    ring->setAccessibleName(QStringLiteral("Loading"));
    centre->addWidget(ring, 0, Qt::AlignCenter);
    setCover(waiting);

    // The tab makers capture their own copy, so the state, page and reload function must be filled
    // in before this line; a later change to m_context would not reach them.
    const NetworkContext ctx = m_context;
    const auto today = m_today;
    // The order must match TabIndex, because applyOverview() renames a tab by its index: Review is
    // 3, the fourth entry.
    setTabs({{QStringLiteral("Today"), [ctx, today] { return makeTodayTab(ctx, today); }},
             {QStringLiteral("People"), [ctx] { return makePeopleTab(ctx); }},
             {QStringLiteral("Campaigns"), [ctx] { return makeCampaignsTab(ctx); }},
             {NetworkOverview::reviewLabel(std::nullopt), [ctx] { return makeReviewTab(ctx); }},
             {QStringLiteral("Trips"), [ctx] { return makeTripsTab(ctx); }}},
            initialTab);
    // Needs the ring, the sync button and the menu made above. With no overview yet it hides the
    // sync button and offers just the import and the preferences.
    refreshBar();
    detach(load(), "loading the network overview");
}

NetworkScreen::~NetworkScreen() = default;

QCoro::Task<> NetworkScreen::load()
{
    try {
        co_await loadNow();
    } catch (...) {
        // loadNow() turns every failure into the error object; nothing is left to throw.
    }
}

// Errors from the request and from the shape check end in the same catch block, so the page always
// has an object to apply unless it closed or a newer load took over.
QCoro::Task<> NetworkScreen::loadNow()
{
    const Alive alive(this);
    object shown;
    try {
        auto asked = m_state.api().get(QStringLiteral("/api/network/overview"));
        const auto reply = co_await m_load.run(this, std::move(asked));
        if (!reply)
            co_return;  // the page closed, or a newer load is under way
        if (!*reply || !(*reply)->is_object())
            throw std::runtime_error("The server sent an unexpected reply.");
        shown = (*reply)->get_object();
    } catch (...) {
        shown = object{{"error", JsonRead::toJsonString(failureText(std::current_exception()))}};
    }
    // The page may have been destroyed during the wait, and the members below belong to it.
    if (!alive)
        co_return;
    // Stored first, because applyOverview() reads m_overview without checking that it is set.
    m_overview = std::move(shown);
    applyOverview();
}

void NetworkScreen::say(const QString& text)
{
    sayOnNetworkPage(this, text);
}

void NetworkScreen::holdBusy(bool hold)
{
    // A count rather than a flag, so overlapping actions keep the page busy until the last one
    // ends: two holds and one release leave 1. It stops at 0, so a surplus release cannot cancel a
    // later hold.
    m_busyCount = std::max(0, m_busyCount + (hold ? 1 : -1));
    refreshBar();
    if (auto* invitation = onboarding())
        invitation->setBusy(actionsBusy());
}

NetworkOnboarding* NetworkScreen::onboarding() const
{
    // The cover may also be the loading spinner, or there may be none; both give null.
    return qobject_cast<NetworkOnboarding*>(cover());
}

NetworkSummary* NetworkScreen::summary() const
{
    // A summary from an earlier overview does not count while a cover lies over the tabs.
    return cover() ? nullptr : qobject_cast<NetworkSummary*>(tabsHeader());
}

void NetworkScreen::applyOverview()
{
    const object& overview = *m_overview;
    setTabLabel(Review, NetworkOverview::reviewLabel(m_overview));
    refreshBar();
    // An error object has no "contacts" key, so a failed load takes this branch too, with linking
    // not offered.
    if (!NetworkOverview::hasContacts(overview)) {
        const bool canLink = NetworkOverview::linkConfigured(overview);
        NetworkOnboarding* shown = onboarding();
        // The same invitation is kept across reloads. It is replaced when linking became possible
        // or impossible, since its link button is made in the constructor.
        if (!shown || shown->canLink() != canLink) {
            shown = new NetworkOnboarding(canLink);
            connect(shown, &NetworkOnboarding::importRequested, this,
                    [this] { detach(m_actions->importExport(), "importing the LinkedIn export"); });
            connect(shown, &NetworkOnboarding::linkRequested, this,
                    [this] { detach(m_actions->link(), "linking LinkedIn"); });
            setCover(shown);
        }
        // A new invitation starts with enabled buttons, so it has to be told of an action already
        // running.
        shown->setBusy(actionsBusy());
        m_onboardingShown = true;
        // The tabs start afresh when contacts arrive.
        dropTabViews();
        emit overviewLoaded();
        return;
    }
    // The tiles are built once in the constructor, so new figures need a new summary.
    setTabsHeader(new NetworkSummary(overview));
    if (cover()) {
        // Tab views are dropped when the invitation gives way, but not when the first loading
        // spinner does: m_onboardingShown is still false then.
        if (m_onboardingShown)
            dropTabViews();
        m_onboardingShown = false;
        setCover(nullptr);
    }
    emit overviewLoaded();
}

void NetworkScreen::refreshBar()
{
    const bool linked = m_overview && NetworkOverview::linked(*m_overview);
    const bool canLink = m_overview && NetworkOverview::linkConfigured(*m_overview);
    m_ring->setVisible(actionsBusy());
    m_sync->setVisible(linked);
    m_sync->setEnabled(!actionsBusy());
    std::vector<std::pair<QString, QString>> entries{
        {QStringLiteral("import"), QStringLiteral("Import LinkedIn export (ZIP)")}};
    // Link and unlink exclude each other. A configured but unlinked account gets import, link and
    // prefs; a linked one gets import, unlink and prefs.
    if (canLink && !linked)
        entries.emplace_back(QStringLiteral("link"), QStringLiteral("Link LinkedIn"));
    if (linked)
        entries.emplace_back(QStringLiteral("unlink"), QStringLiteral("Unlink LinkedIn"));
    entries.emplace_back(QStringLiteral("prefs"), QStringLiteral("Booking link & signature"));
    m_more->setEntries(std::move(entries));
}

// The entry ids must stay the same as those refreshBar() puts in the menu; an unknown id does
// nothing.
void NetworkScreen::choose(const QString& entry)
{
    if (entry == u"import")
        detach(m_actions->importExport(), "importing the LinkedIn export");
    else if (entry == u"link")
        detach(m_actions->link(), "linking LinkedIn");
    else if (entry == u"unlink")
        detach(m_actions->unlink(), "unlinking LinkedIn");
    else if (entry == u"prefs")
        detach(m_actions->editPreferences(), "editing the booking link");
}
