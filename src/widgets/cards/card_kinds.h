#pragma once
// How the card renderer finds the view of a card kind. The renderer asks each family in turn
// (cards that show, then cards that ask) and falls back on its key/value view of the payload.
// A family returns null for a kind it does not draw.

#include "models/chat_message.h"

#include <QVariantHash>
#include <QWidget>
#include <memory>

class AppState;
class QAbstractScrollArea;

// What the user did inside one card (an opened section, a scroll position), kept beside the
// message: a card built again (its reply sent a new version of it, its row left the view and
// came back) shows it as the user left it.
using CardMemory = std::shared_ptr<QVariantHash>;

struct CardEnv {
    AppState* state = nullptr;             // null where a card is drawn outside the chat
    std::shared_ptr<ChatMessage> message;  // the message that holds the card, when any
    int index = -1;                        // the card's position in that message
    bool allowInput = false;               // only the last finished reply's cards take input
    CardMemory memory;                     // null where nothing is kept (dashboards, tests)
};

// A card view whose input follows the card's live flag. The message row passes a new flag to
// the card it shows instead of building it again, so nothing typed, opened or scrolled is lost
// when a reply ends or another message follows.
class LiveInput {
public:
    virtual ~LiveInput() = default;
    virtual void setLive(bool live) = 0;
};

// Keeps the sideways scroll position of `area` in `memory` under `key` and puts it back once
// the area knows how far it can scroll.
void rememberScroll(QAbstractScrollArea* area, const CardMemory& memory, const QString& key);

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
