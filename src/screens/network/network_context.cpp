/*
 * Carries out three services the network page shares: handing a prompt to the agent, trimming a
 * failure text and showing a short message. The prompt goes out in a detached task, started after
 * the pages above the conversation have closed.
 */
#include "screens/network/network_context.h"

#include "api/async.h"
#include "widgets/common/page_stack.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/typed_text.h"

#include <QRegularExpression>

namespace {

QCoro::Task<> newChatWith(AppState* state, QString prompt)
{
    co_await state->newThread();
    co_await state->send(prompt);
}

}  // namespace

void askAgentDefault(AppState& state, QWidget* context, const QString& prompt)
{
    if (auto* stack = context ? PageStack::of(context) : nullptr; stack && stack->popToHome().any())
        TypedText::sayKept(stack);
    detach(newChatWith(&state, prompt), "network prompt");
}

QString networkErrorText(const QString& failure)
{
    // Anchored at the start, so a single prefix goes: "HTTP 404: No such person" gives "No such
    // person".
    static const QRegularExpression leadingStatus(QStringLiteral("^HTTP [0-9]+: "));
    const auto match = leadingStatus.match(failure);
    return match.hasMatch() ? failure.mid(match.capturedLength()) : failure;
}

void sayOnNetworkPage(QWidget* anchor, const QString& text)
{
    if (anchor && anchor->window())
        plainMessage(anchor, text, 4000);
}
