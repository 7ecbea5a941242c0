/*
 * Draws one idea, held as a JSON object, as a card. The IdeaText functions turn its raw fields
 * into a kind, a colour role and chip texts, and the constructor stacks the resulting rows in the
 * frame's body. The card has no update path: IdeasScreen compares the idea a card holds with the
 * one in its list and makes a new card when they differ. Clicks leave as signals, and the page
 * does the work.
 */
#include "screens/ideas/idea_card.h"

#include "screens/work/work_text.h"

#include "api/json_read.h"
#include "widgets/common/chip.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/labels.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace IdeaText {

bool isPrompt(const boost::json::object& idea)
{
    // The match is exact, so "Prompt" counts as a task. IdeasScreen asks this same function
    // whether to go back once the idea is accepted, which keeps that step in line with the
    // button's word.
    return WorkText::textOf(idea, "kind") == QLatin1String("prompt");
}

ColorRole severityRole(const boost::json::object& idea)
{
    const QString severity = JsonRead::optAsText(idea, "severity").value_or(QStringLiteral("medium"));
    if (severity == QLatin1String("high"))
        return &LumaqTokens::danger;
    if (severity == QLatin1String("medium"))
        return &LumaqTokens::warning;
    return &LumaqTokens::subtleText;
}

QStringList evidenceChips(const boost::json::object& idea)
{
    QStringList chips;
    const auto* evidence = idea.if_contains("evidence");
    // The constructor takes the empty list as "no evidence" and leaves the whole chip row out.
    if (!evidence || !evidence->is_array())
        return chips;
    for (const auto& entry : evidence->get_array()) {
        if (!entry.is_object())
            continue;
        const auto& o = entry.get_object();
        QString text = WorkText::textOf(o, "source");
        // The middle dot takes two bytes in UTF-8, so reading the literal as Latin-1 would show
        // two characters. Source "mail" with label "bill due" gives "mail · bill due".
        if (const auto label = JsonRead::optAsText(o, "label"))
            text += QString::fromUtf8(" \u00B7 ") + *label;
        chips << text.trimmed();
    }
    return chips;
}

}  // namespace IdeaText

// The card keeps its own copy of the idea, so IdeasScreen::redraw can still compare against what
// was drawn after the state's list has been replaced.
IdeaCard::IdeaCard(const boost::json::object& idea, QWidget* parent)
    : CardFrame(parent), m_idea(idea), m_id(WorkText::textOf(idea, "id"))
{
    setObjectName(QStringLiteral("ideaCard"));
    const QString title = WorkText::textOf(idea, "title");

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* dot = new IconView(Icon::Dot, 8, IdeaText::severityRole(idea));
    dot->setObjectName(QStringLiteral("severityDot"));
    top->addWidget(dot, 0, Qt::AlignVCenter);
    auto* heading = new ToneLabel(title, &LumaqTokens::text, 15, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("ideaTitle"));
    heading->setWordWrap(true);
    top->addWidget(heading, 1);
    if (const auto category = JsonRead::optAsText(idea, "category")) {
        auto* chip = new Chip(*category);
        chip->setInteractive(false);
        chip->setObjectName(QStringLiteral("categoryChip"));
        top->addWidget(chip, 0, Qt::AlignVCenter);
    }
    body()->addLayout(top);

    const QString why = WorkText::textOf(idea, "why");
    if (!why.isEmpty()) {
        auto* reason = new ToneLabel(why, &LumaqTokens::mutedText, 13);
        reason->setObjectName(QStringLiteral("ideaWhy"));
        reason->setWordWrap(true);
        body()->addWidget(reason);
    }

    const QStringList hints = IdeaText::evidenceChips(idea);
    if (!hints.isEmpty()) {
        auto* flow = new FlowBox(6, 6);
        flow->setObjectName(QStringLiteral("evidence"));
        for (const QString& hint : hints) {
            auto* chip = new Chip(hint);
            chip->setInteractive(false);
            flow->add(chip);
        }
        body()->addWidget(flow);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const bool prompt = IdeaText::isPrompt(idea);
    m_takeUp = new QPushButton(prompt ? QStringLiteral("Ask") : QStringLiteral("Do it"));
    setButtonTone(m_takeUp, ButtonTone::Primary);
    m_takeUp->setIcon(Icons::icon(prompt ? Icon::ChatBubble : Icon::Play, tokens().surface, 16));
    // Each card has the same button words, so the title tells them apart for a screen reader, as
    // in "Do it: Pay rent". The name is built from the button's text, which must be set first.
    m_takeUp->setAccessibleName(m_takeUp->text() + QStringLiteral(": ") + title);
    connect(m_takeUp, &QPushButton::clicked, this, &IdeaCard::takeUp);
    buttons->addWidget(m_takeUp);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"));
    setButtonTone(m_dismiss, ButtonTone::Text);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss: ") + title);
    connect(m_dismiss, &QPushButton::clicked, this, &IdeaCard::dismiss);
    buttons->addWidget(m_dismiss);
    buttons->addStretch(1);
    body()->addLayout(buttons);
}
