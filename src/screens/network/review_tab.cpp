#include "screens/network/review_tab.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "screens/network/campaign_text.h"
#include "screens/network/network_tabs.h"
#include "screens/network/person_row.h"
#include "screens/network/tab_list_loader.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/stray_clicks.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/typed_text.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QString idOf(const boost::json::object& item)
{
    return JsonRead::optAsText(item, "enrollment_id").value_or(QString());
}

const boost::json::object& draftOf(const boost::json::object& item)
{
    static const boost::json::object none;
    const auto* draft = JsonRead::present(item, "draft");
    return draft && draft->is_object() ? draft->get_object() : none;
}

QString draftText(const boost::json::object& item)
{
    return JsonRead::optAsText(draftOf(item), "text").value_or(QString());
}

// Who the buttons of a card act for, so that each card's buttons have names of their own.
QString whoOf(const boost::json::object& item)
{
    if (const auto* contact = JsonRead::present(item, "contact"); contact && contact->is_object())
        if (const auto name = JsonRead::optAsText(contact->get_object(), "name"); name && !name->isEmpty())
            return *name;
    return JsonRead::optAsText(item, "campaign").value_or(QStringLiteral("message"));
}

}  // namespace

ReviewTab::ReviewTab(NetworkContext ctx, QWidget* parent) : QWidget(parent), m_ctx(std::move(ctx))
{
    setObjectName(QStringLiteral("reviewTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);

    // A desktop's pull-to-refresh: the button and F5.
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    m_refresh = new IconButton(Icon::Refresh, QStringLiteral("Refresh the review queue"));
    m_refresh->setObjectName(QStringLiteral("refreshReview"));
    top->addWidget(m_refresh);
    column->addLayout(top);
    connect(m_refresh, &IconButton::clicked, this, [this] {
        if (!m_refresh->isBusy())
            reload();
    });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &ReviewTab::reload);

    m_list = new ListStateView(QStringLiteral("Nothing waiting. Written messages appear here before they go."),
                               ListStateView::Scrolling::Embedded);
    m_list->setObjectName(QStringLiteral("reviewList"));
    m_list->setDividers(false);
    column->addWidget(m_list);
    column->addStretch(1);
    m_loader = std::make_unique<TabListLoader>(this, m_list, m_refresh);
    reload();
}

ReviewTab::~ReviewTab() = default;

bool ReviewTab::loading() const
{
    return m_loader->loading();
}

void ReviewTab::reload()
{
    detach(load(), "review load");
}

QCoro::Task<> ReviewTab::load(Moved moved)
{
    const Alive alive(this);
    auto loading = m_loader->load(m_ctx.state, QStringLiteral("/api/network/review"), m_queue.has_value());
    const auto items = co_await std::move(loading);
    if (!alive || !items)
        co_return;
    boost::json::array queue;
    for (const auto& item : *items)
        queue.push_back(item.is_object() ? item : boost::json::object());
    m_queue = std::move(queue);
    showQueue(moved);
}

void ReviewTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Back on the tab, or on the page from a campaign's page: what was written meanwhile (a
    // launch fills the queue that the tab's label already counts) shows without a refresh, and a
    // first load that failed is tried again. The first showing follows the tab's own first load.
    if (!event->spontaneous() && !loading())
        reload();
}

void ReviewTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving for another tab (this tab itself hidden, not the page under a campaign's page)
    // drops the edits that were not sent: the next showing starts from the drafts.
    if (event->spontaneous() || !isHidden())
        return;
    m_edits.clear();
    if (m_queue)
        showQueue();
}

void ReviewTab::showQueue(Moved moved)
{
    std::vector<QWidget*> cards;
    QStringList order;
    for (const auto& item : *m_queue) {
        auto* shown = card(item.get_object());
        order << idOf(item.get_object());
        // A card that the person's own decision moved into another card's place (the next
        // message, moved up once the one above was decided) takes no press on its decision
        // buttons at once: a second press was aimed at the card before, and would send a message
        // the person never read. Its text takes presses as ever, and a reload the person did not
        // cause by deciding (the tab shown again, Refresh) holds nothing back.
        if (moved == Moved::ByDecision && !m_shownOrder.isEmpty() &&
            m_shownOrder.value(order.size() - 1) != order.last())
            StrayClicks::holdOff(shown->findChild<FlowBox*>(QStringLiteral("reviewButtons")));
        cards.push_back(shown);
    }
    m_shownOrder = order;
    m_list->setRows(std::move(cards));
}

QWidget* ReviewTab::card(const boost::json::object& item)
{
    const QString id = idOf(item);
    const auto& draft = draftOf(item);
    if (!m_edits.contains(id))
        m_edits.insert(id, draftText(item));

    auto* spaced = new QWidget;
    auto* spacing = new QVBoxLayout(spaced);
    spacing->setContentsMargins(0, 0, 0, 8);
    auto* card = new CardFrame;
    card->setObjectName(QStringLiteral("reviewCard"));
    card->setProperty("enrollmentId", id);
    card->body()->setContentsMargins(12, 12, 12, 12);
    card->body()->setSpacing(8);
    spacing->addWidget(card);

    if (const auto* contact = JsonRead::present(item, "contact"); contact && contact->is_object()) {
        const QString line = JsonRead::optAsText(item, "campaign").value_or(QString()) + QStringLiteral(" · ") +
                             CampaignText::draftKindText(JsonRead::optAsText(draft, "kind").value_or(QString()));
        auto* person = new PersonRow(contact->get_object(), line);
        // The avatar lines up with the text and the buttons under it.
        person->setFlush();
        card->body()->addWidget(person);
    }

    auto* edit = new QPlainTextEdit;
    TypedText::fill(edit, m_edits.value(id));
    edit->setObjectName(QStringLiteral("reviewText"));
    edit->setAccessibleName(QStringLiteral("Message to ") + whoOf(item));
    edit->setTabChangesFocus(true);
    growWithLines(edit, 1, 40);
    // A card made again (the list changed above it) still holds what was typed into it: the page
    // keeps Escape from throwing that away.
    edit->document()->setModified(m_edits.value(id) != draftText(item));
    connect(edit, &QPlainTextEdit::textChanged, this, [this, id, edit] { m_edits[id] = edit->toPlainText(); });
    // The writer's note keeps close to the text it speaks of: 6 under it, where the card's other
    // parts stand 8 apart.
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(edit);
    card->body()->addLayout(text);

    if (const auto note = JsonRead::optAsText(draft, "note")) {
        auto* noteLabel = new ElidedLabel(*note, 0, &LumaqTokens::subtleText, 12);
        noteLabel->setObjectName(QStringLiteral("reviewNote"));
        text->addWidget(noteLabel);
    }

    auto* buttons = new FlowBox(8, 8);
    buttons->setObjectName(QStringLiteral("reviewButtons"));
    const QString who = QStringLiteral(": ") + whoOf(item);
    const bool inFlight = m_inFlight.contains(id);
    auto add = [&](QPushButton* button, std::function<void()> press) {
        button->setEnabled(!inFlight);
        StrayClicks::singleClicksOnly(button);  // a double click decides once
        connect(button, &QPushButton::clicked, this, std::move(press));
        buttons->add(button);
    };
    if (JsonRead::optAsText(item, "state").value_or(QString()) == u"ready") {
        auto* sent = toneButton(QStringLiteral("Mark sent"), ButtonTone::Primary, QStringLiteral("Mark sent") + who);
        setButtonGlyph(sent, Icon::Check, 16);
        add(sent, [this, item] { detach(decide(item, QStringLiteral("sent")), "review decision"); });
    } else {
        const bool manual = JsonRead::optAsText(item, "mode").value_or(QString()) == u"manual";
        const QString label = manual ? QStringLiteral("Approve & open LinkedIn") : QStringLiteral("Approve & send");
        auto* approve = toneButton(label, ButtonTone::Primary, label + who);
        setButtonGlyph(approve, manual ? Icon::OpenInNew : Icon::Send, 16);
        add(approve, [this, item] { this->approve(item); });
    }
    add(toneButton(QStringLiteral("Rewrite"), ButtonTone::Outlined, QStringLiteral("Rewrite") + who),
        [this, item] { detach(decide(item, QStringLiteral("rewrite")), "review decision"); });
    auto* skip = toneButton(QStringLiteral("Skip"), ButtonTone::Text, QStringLiteral("Skip") + who);
    Tone::apply(skip, &LumaqTokens::subtleText);
    add(skip, [this, item] { detach(decide(item, QStringLiteral("skip")), "review decision"); });
    card->body()->addWidget(buttons);
    return spaced;
}

void ReviewTab::approve(const boost::json::object& item)
{
    const auto choice = CampaignText::approval(m_edits.value(idOf(item)), draftText(item));
    detach(decide(item, choice.decision, choice.text), "review decision");
}

void ReviewTab::setInFlight(const QString& id, bool inFlight)
{
    if (inFlight)
        m_inFlight.insert(id);
    else
        m_inFlight.remove(id);
    for (auto* button : buttons(id))
        button->setEnabled(!inFlight);
}

QCoro::Task<> ReviewTab::decide(boost::json::object item, QString decision, std::optional<QString> text)
{
    const QString id = idOf(item);
    if (m_inFlight.contains(id))
        co_return;  // this item's decision is already on its way
    const Alive alive(this);
    AppState* state = m_ctx.state;
    const QPointer<QWidget> page = m_ctx.page;
    const auto reloadOverview = m_ctx.reloadOverview;
    setInFlight(id, true);
    boost::json::object body{{"decision", JsonRead::toJsonString(decision)}};
    if (text)
        body["text"] = JsonRead::toJsonString(*text);
    std::optional<QString> failure;
    bool decided = false;
    try {
        const auto path = QStringLiteral("/api/network/review/") + pathSegment(id);
        auto request = state->api().post(path, body);
        const auto reply = co_await std::move(request);
        decided = true;
        if (!alive)
            co_return;
        static const boost::json::object none;
        const auto& answer = reply && reply->is_object() ? reply->get_object() : none;
        const auto profile = JsonRead::optAsText(answer, "profile_url");
        const bool handedOver = JsonRead::optAsText(answer, "state").value_or(QString()) == u"ready";
        bool opened = false;
        if (handedOver && profile) {
            // The manual mode's hand-over: the message on the clipboard, the profile in the browser.
            auto copying = state->copyText(JsonRead::optAsText(answer, "text").value_or(QString()));
            co_await std::move(copying);
            opened = state->openUrl(*profile);
        }
        if (!alive)
            co_return;
        // A hand-over sent nothing: it says what it did and what is left to the person.
        const QString done = handedOver ? CampaignText::handOverText(bool(profile), opened)
                                        : CampaignText::decisionDoneText(decision);
        sayOnNetworkPage(this, JsonRead::present(answer, "note")
                                   ? JsonRead::optAsText(answer, "note").value_or(QString())
                                   : done);
        m_edits.remove(id);
        setInFlight(id, false);
        co_await load(Moved::ByDecision);
        if (reloadOverview)
            reloadOverview();
    } catch (...) {
        failure = networkErrorText(failureText(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (!decided)
        setInFlight(id, false);
    if (failure)
        sayOnNetworkPage(this, *failure);
}

QPlainTextEdit* ReviewTab::editor(const QString& enrollmentId) const
{
    for (auto* card : m_list->findChildren<CardFrame*>(QStringLiteral("reviewCard")))
        if (card->property("enrollmentId").toString() == enrollmentId)
            return card->findChild<QPlainTextEdit*>(QStringLiteral("reviewText"));
    return nullptr;
}

QList<QPushButton*> ReviewTab::buttons(const QString& enrollmentId) const
{
    for (auto* card : m_list->findChildren<CardFrame*>(QStringLiteral("reviewCard")))
        if (card->property("enrollmentId").toString() == enrollmentId)
            if (auto* box = card->findChild<FlowBox*>(QStringLiteral("reviewButtons")))
                return box->findChildren<QPushButton*>();
    return {};
}

QWidget* makeReviewTab(const NetworkContext& ctx)
{
    return new ReviewTab(ctx);
}
