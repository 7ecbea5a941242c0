#pragma once
// How the card renderer finds the view of a card kind. The renderer asks each family in turn
// (cards that show, then cards that ask) and falls back on its key/value view of the payload.
// A family returns null for a kind it does not draw.

#include "models/chat_message.h"

#include <QWidget>
#include <memory>

class AppState;

struct CardEnv {
    AppState* state = nullptr;                 // null where a card is drawn outside the chat
    std::shared_ptr<ChatMessage> message;      // the message that holds the card, when any
    int index = -1;                            // the card's position in that message
    bool allowInput = false;                   // only the last finished reply's cards take input
};

// Chart, list, news, product, choice, gallery, map, file, report, stats, progress, to-dos,
// scheduled items, HTML.
QWidget* makeShowCard(const CardData& card, const CardEnv& env, QWidget* parent);
// Approval, form, input request, secret request, browser.
// Besides the run's own card kinds, the message row asks this family for three parts of a reply
// under these kinds: "input_request" (payload {task_id, title, question, answered}, one per
// entry), "approval" (empty payload; the approval is env.message->approval, allowInput tells
// whether it still takes a decision) and "browser" (empty payload; the steps, take-over and
// done/failed flags are those of env.message). A null answer leaves the part out.
QWidget* makeAskCard(const CardData& card, const CardEnv& env, QWidget* parent);
