/*
 * Builds the tab that lists the user's campaigns as clickable cards and leads on to the editor,
 * the agent and a campaign's own page. reload() starts load() without waiting for it; load()
 * awaits the list through the shared loader and hands the array to showCampaigns(), which makes
 * new cards. Changes made in the editor or on a campaign's page come back through changed(), which
 * loads the list again and refreshes the page's overview.
 */
#include "screens/network/campaigns_tab.h"

#include "api/async.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "widgets/common/page_stack.h"
#include "screens/network/campaign_editor.h"
#include "screens/network/campaign_screen.h"
#include "screens/network/campaign_text.h"
#include "screens/network/network_tabs.h"
#include "screens/network/tab_list_loader.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/text_helpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

QString CampaignsTab::planPrompt()
{
    return QStringLiteral("Help me plan an outreach campaign in my network: ask me the goal, suggest who to include "
                          "and draft the steps.");
}

CampaignsTab::CampaignsTab(NetworkContext ctx, QWidget* parent) : QWidget(parent), m_ctx(std::move(ctx))
{
    setObjectName(QStringLiteral("campaignsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, which it has to do because the horizontal scroll
    // bar is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_new = toneButton(QStringLiteral("New campaign"), ButtonTone::Primary);
    m_new->setObjectName(QStringLiteral("newCampaign"));
    setButtonGlyph(m_new, Icon::Add, 16);
    m_plan = toneButton(QStringLiteral("Plan with the agent"), ButtonTone::Outlined);
    m_plan->setObjectName(QStringLiteral("planCampaign"));
    setButtonGlyph(m_plan, Icon::Sparkle, 16);
    buttons->addWidget(m_new, 1);
    buttons->addWidget(m_plan, 1);
    m_refresh = new IconButton(Icon::Refresh, QStringLiteral("Refresh campaigns"));
    m_refresh->setObjectName(QStringLiteral("refreshCampaigns"));
    buttons->addWidget(m_refresh);
    column->addLayout(buttons);

    m_list = new ListStateView(
        QStringLiteral("No campaigns yet. A campaign is a goal and a few steps; I write every message for its reader."),
        ListStateView::Scrolling::Embedded);
    m_list->setObjectName(QStringLiteral("campaignList"));
    m_list->setDividers(false);
    // The error's "Retry" loads again, as a refresh does.
    connect(m_list->retryButton(), &QPushButton::clicked, this, &CampaignsTab::reload);
    column->addWidget(m_list);
    // The stretch takes the spare height, so a short list stays at the top.
    column->addStretch(1);

    connect(m_new, &QPushButton::clicked, this, [this] { detach(newCampaign(), "new campaign"); });
    connect(m_plan, &QPushButton::clicked, this, [this] {
        if (m_ctx.state)
            askAgentDefault(*m_ctx.state, this, planPrompt());
    });
    // A press is ignored while the button is busy. The error's retry button and the shortcut call
    // reload() without this test.
    connect(m_refresh, &IconButton::clicked, this, [this] {
        if (!m_refresh->isBusy())
            reload();
    });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    // With this context the shortcut works only while the focus is in this tab. A window-wide one
    // could clash with the same keys elsewhere, and Qt does not emit activated for an ambiguous
    // shortcut.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &CampaignsTab::reload);

    // The loader is given the list and the refresh button, so both must exist by now. reload() and
    // loading() use the loader, so the first load comes after this line.
    m_loader = std::make_unique<TabListLoader>(this, m_list, m_refresh);
    reload();
}

// Defined here and not in the header, where TabListLoader is only declared: unique_ptr needs the
// complete type to delete it.
CampaignsTab::~CampaignsTab() = default;

bool CampaignsTab::loading() const
{
    return m_loader->loading();
}

void CampaignsTab::reload()
{
    detach(load(), "campaigns load");
}

QCoro::Task<> CampaignsTab::load()
{
    // The tab can be destroyed while the request runs, so alive is tested before a member is
    // touched again.
    const Alive alive(this);
    auto loading = m_loader->load(m_ctx.state, QStringLiteral("/api/network/campaigns"), m_shownOnce);
    const auto campaigns = co_await std::move(loading);
    // Without a result the cards are left alone and m_shownOnce keeps its value.
    if (alive && campaigns)
        showCampaigns(*campaigns);
}

void CampaignsTab::showCampaigns(const boost::json::array& campaigns)
{
    // Set for an empty list too: it records that a reply was shown, not that there are campaigns.
    // load() passes it to the loader next time.
    m_shownOnce = true;
    std::vector<QWidget*> cards;
    // Entries that are not objects are dropped, so an array of three with one null gives two
    // cards.
    for (const auto& item : campaigns) {
        if (!item.is_object())
            continue;
        const auto& campaign = item.get_object();
        const QString id = JsonRead::optAsText(campaign, "id").value_or(QString());
        auto* card = new CardFrame;
        card->body()->setContentsMargins(0, 0, 0, 0);
        auto* row = new ClickableRow(JsonRead::optAsText(campaign, "name").value_or(QString()));
        row->setObjectName(QStringLiteral("campaignRow"));
        row->setSubtitle(CampaignText::summaryLine(campaign), 2);
        row->addTrailing(new IconView(Icon::ChevronRight, 18, &LumaqTokens::subtleText));
        // A campaign without a name would leave a screen reader nothing to say for its row.
        if (row->title().isEmpty())
            row->setAccessibleName(QStringLiteral("Campaign"));
        // The id is captured by value, because the row outlives the array it was read from.
        row->setAction([this, id] { openCampaign(id); });
        card->body()->addWidget(row);
        // This wrapper holds the 8 pixel gap below the card, outside the card's frame.
        auto* spaced = new QWidget;
        auto* spacing = new QVBoxLayout(spaced);
        spacing->setContentsMargins(0, 0, 0, 8);
        spacing->addWidget(card);
        cards.push_back(spaced);
    }
    m_list->setRows(std::move(cards));
}

void CampaignsTab::openCampaign(const QString& id)
{
    // Both are tested before the page is created, so no page is left without a stack to hold it.
    auto* stack = PageStack::of(this);
    if (!stack || !m_ctx.state)
        return;
    auto* page = new CampaignScreen(*m_ctx.state, id);
    // Whatever changed on the campaign's page reaches this list and the network page's figures.
    connect(page, &Page::closed, this, &CampaignsTab::changed);
    stack->push(page);
}

void CampaignsTab::changed()
{
    reload();
    // The callback is optional, so a context without one reloads just this list.
    if (m_ctx.reloadOverview)
        m_ctx.reloadOverview();
}

QCoro::Task<> CampaignsTab::newCampaign()
{
    const Alive alive(this);
    auto editing = showCampaignEditor(*m_ctx.state, this);
    const auto created = co_await std::move(editing);
    // Closing the editor without a result counts as false, so the list is loaded again only when a
    // campaign was made.
    if (alive && created.value_or(false))
        changed();
}

QWidget* makeCampaignsTab(const NetworkContext& ctx)
{
    // The tab is returned without a parent, so the caller has to place it in a widget that will
    // own it.
    return new CampaignsTab(ctx);
}
