#include "widgets/cards/card_kinds.h"

#include "api/json_read.h"
#include "widgets/cards/ask/approval_card.h"
#include "widgets/cards/ask/input_request_card.h"

QWidget* makeAskCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    if (card.kind == u"approval") {
        if (!env.message || !env.message->approval)
            return nullptr;
        return new AskCards::ApprovalCard(env.state, env.message, env.allowInput, parent);
    }
    if (card.kind == u"input_request") {
        const auto& p = card.payload;
        return new AskCards::InputRequestCard(env.state, JsonRead::optAsText(p, "task_id").value_or(QString()),
                                              JsonRead::optAsText(p, "title").value_or(QStringLiteral("Task")),
                                              JsonRead::optAsText(p, "question").value_or(QString()),
                                              JsonRead::flag(p, "answered"), {}, parent);
    }
    return nullptr;
}
