#include "widgets/cards/card_kinds.h"

#include "widgets/cards/ask/approval_card.h"

QWidget* makeAskCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    if (card.kind == u"approval") {
        if (!env.message || !env.message->approval)
            return nullptr;
        return new AskCards::ApprovalCard(env.state, env.message, env.allowInput, parent);
    }
    return nullptr;
}
