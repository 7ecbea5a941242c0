#include "screens/ideas/ideas_screen.h"

#include "screens/ideas/idea_card.h"
#include "screens/work/work_text.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

IdeasScreen::IdeasScreen(AppState& state, QWidget* parent)
    : PageScaffold(QStringLiteral("Ideas"), parent), m_state(state)
{
    setObjectName(QStringLiteral("ideasPage"));
    m_lookAgain =
        addAction(Icon::Refresh, QStringLiteral("Look again"), [this] { detach(lookAgain(), "ideas look again"); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("ideasEmpty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(10);
    empty->addStretch(1);
    empty->addWidget(new IconView(Icon::Bulb, 40, &LumaqTokens::subtleText), 0, Qt::AlignHCenter);
    auto* nothing = new ToneLabel(QStringLiteral("Nothing to suggest right now."), &LumaqTokens::text, 15);
    nothing->setAlignment(Qt::AlignHCenter);
    empty->addWidget(nothing);
    auto* where = new ToneLabel(QStringLiteral("Ideas come from your own data: bills in your mail, exams and renewals "
                                               "coming up, habits worth a look, goals without a plan."),
                                &LumaqTokens::mutedText, 13);
    where->setAlignment(Qt::AlignHCenter);
    where->setWordWrap(true);
    empty->addWidget(where);
    empty->addStretch(2);
    column->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget;
    m_cards->setObjectName(QStringLiteral("ideaCards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(16, 12, 16, 16);
    m_cardsLayout->setSpacing(12);
    m_cardsLayout->addStretch(1);
    m_scroll->setWidget(m_cards);
    column->addWidget(m_scroll, 1);
    setBody(body);

    connect(&m_state, &AppState::ideasChanged, this, [this] { redraw(); });
    redraw();
}

void IdeasScreen::showEvent(QShowEvent* event)
{
    PageScaffold::showEvent(event);
    // Once drawn, a fresh list is asked for; until it comes the page shows what the state holds.
    if (!m_asked) {
        m_asked = true;
        detach(m_state.loadIdeas(), "ideas load");
    }
}

QList<IdeaCard*> IdeasScreen::cards() const
{
    QList<IdeaCard*> out;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        if (auto* card = qobject_cast<IdeaCard*>(m_cardsLayout->itemAt(i)->widget()))
            out << card;
    return out;
}

IdeaCard* IdeasScreen::cardOf(const QString& id) const
{
    for (IdeaCard* card : cards())
        if (card->ideaId() == id)
            return card;
    return nullptr;
}

void IdeasScreen::redraw()
{
    const auto& ideas = m_state.ideas;
    m_empty->setVisible(ideas.empty());
    m_scroll->setVisible(!ideas.empty());
    // A card is made again only when its idea changed (a new look may change the reason, the
    // hints, the severity or the kind, and with the kind the button), so a reload that brings
    // the same ideas leaves the page, and where the user was in it, as it is.
    QList<IdeaCard*> old = cards();
    for (IdeaCard* card : old)
        m_cardsLayout->removeWidget(card);
    int at = 0;
    for (const auto& idea : ideas) {
        IdeaCard* card = nullptr;
        for (IdeaCard*& shown : old)
            if (shown && shown->idea() == idea) {
                card = shown;
                shown = nullptr;
                break;
            }
        if (!card)
            card = makeCard(idea);
        m_cardsLayout->insertWidget(at++, card);
    }
    for (IdeaCard* gone : old)
        delete gone;
}

IdeaCard* IdeasScreen::makeCard(const boost::json::object& idea)
{
    auto* card = new IdeaCard(idea);
    const QString id = card->ideaId();
    const bool prompt = IdeaText::isPrompt(idea);
    card->takeUpButton()->setEnabled(!m_takingUp.contains(id));
    connect(card, &IdeaCard::takeUp, this, [this, id, prompt] { detach(takeUp(id, prompt), "idea take up"); });
    connect(card, &IdeaCard::dismiss, this, [this, id] { detach(m_state.dismissIdea(id), "idea dismiss"); });
    return card;
}

QCoro::Task<> IdeasScreen::takeUp(QString id, bool prompt)
{
    // One press at a time: a second "Ask" while the first runs would put the question into the
    // chat twice.
    if (m_takingUp.contains(id))
        co_return;
    m_takingUp.insert(id);
    if (IdeaCard* card = cardOf(id))
        card->takeUpButton()->setEnabled(false);
    const Alive alive(this);
    AppState& state = m_state;
    auto accept = state.acceptIdea(id);
    const QString shown = co_await std::move(accept);
    if (!alive)
        co_return;
    m_takingUp.remove(id);
    if (IdeaCard* card = cardOf(id))  // still listed: a load brought it back
        card->takeUpButton()->setEnabled(true);
    toast(this, shown, 320, 4000);
    // The question now runs in the conversation, which the user should see.
    if (prompt)
        back();
}

void IdeasScreen::setLookingAgain(bool busy)
{
    m_busy = busy;
    m_lookAgain->setEnabled(!busy);
    setBusy(busy);
}

QCoro::Task<> IdeasScreen::lookAgain()
{
    if (m_busy)
        co_return;
    const Alive alive(this);
    setLookingAgain(true);
    AppState& state = m_state;
    try {
        auto call = state.api().post(QStringLiteral("/api/ideas/refresh"));
        co_await std::move(call);
    } catch (...) {
        // Not reported: the ideas are loaded again all the same.
    }
    if (!alive)
        co_return;
    auto load = state.loadIdeas();
    co_await std::move(load);
    if (alive)
        setLookingAgain(false);
}
