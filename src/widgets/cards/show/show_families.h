#pragma once
// One maker per family of cards that show things; makeShowCard picks among them by kind.

#include "widgets/cards/card_kinds.h"

namespace ShowCards {
QWidget* makeChartCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeListCard(const CardData& card, const CardEnv& env, QWidget* parent);  // list, news
QWidget* makeProductsCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeChoicesCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeGalleryCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeMapCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeFileCard(const CardData& card, const CardEnv& env, QWidget* parent);  // file, files
QWidget* makeStatsCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeReportCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeProgressCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeTodoList(const CardData& card, const CardEnv& env, QWidget* parent);       // {"items": to-dos}
QWidget* makeScheduledCard(const CardData& card, const CardEnv& env, QWidget* parent);  // one scheduled entry
QWidget* makeHtmlCard(const CardData& card, const CardEnv& env, QWidget* parent);
}  // namespace ShowCards
