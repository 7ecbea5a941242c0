/*
 * Picks the function that builds a card's widget from the card's kind string, through one fixed
 * table of function pointers that share a signature.
 */
#include "widgets/cards/card_kinds.h"

#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/text_cards.h"

#include <QHash>

// Returns null for a kind that is not in the table, so the caller must check the result before
// using it. The card, environment and parent go to the chosen maker unchanged.
QWidget* makeShowCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    using Maker = QWidget* (*)(const CardData&, const CardEnv&, QWidget*);
    // Built once, on the first call, and only read afterwards. Several kinds may share a maker:
    // list and news both go to makeListCard, file and files to makeFileCard.
    static const QHash<QString, Maker> makers{
        {QStringLiteral("chart"), &ShowCards::makeChartCard},
        {QStringLiteral("list"), &ShowCards::makeListCard},
        {QStringLiteral("news"), &ShowCards::makeListCard},
        {QStringLiteral("products"), &ShowCards::makeProductsCard},
        {QStringLiteral("choices"), &ShowCards::makeChoicesCard},
        {QStringLiteral("gallery"), &ShowCards::makeGalleryCard},
        {QStringLiteral("map"), &ShowCards::makeMapCard},
        {QStringLiteral("file"), &ShowCards::makeFileCard},
        {QStringLiteral("files"), &ShowCards::makeFileCard},
        {QStringLiteral("stats"), &ShowCards::makeStatsCard},
        {QStringLiteral("report"), &ShowCards::makeReportCard},
        {QStringLiteral("progress"), &ShowCards::makeProgressCard},
        {QStringLiteral("html"), &ShowCards::makeHtmlCard},
        {QStringLiteral("facts"), &ShowCards::makeFactsCard},
        {QStringLiteral("comparison"), &ShowCards::makeComparisonCard},
        {QStringLiteral("checklist"), &ShowCards::makeChecklistCard},
        {QStringLiteral("summary"), &ShowCards::makeSummaryCard},
        {QStringLiteral("email_draft"), &ShowCards::makeEmailDraftCard},
        {QStringLiteral("event"), &ShowCards::makeEventCard},
        // Not card kinds of a run: the message row draws a reply's to-dos ({"items": […]}) and
        // each work item the run created (the scheduled entry itself) through the renderer.
        {QStringLiteral("todos"), &ShowCards::makeTodoList},
        {QStringLiteral("scheduled"), &ShowCards::makeScheduledCard},
    };
    // A missing key yields a value-initialised pointer, which is null, so no separate contains
    // check is needed.
    const Maker maker = makers.value(card.kind);
    return maker ? maker(card, env, parent) : nullptr;
}
