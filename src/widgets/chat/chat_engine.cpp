#include "widgets/chat/chat_engine.h"

#include "api/async.h"
#include "models/chat_message.h"
#include "models/records.h"
#include "state/app_state.h"

namespace chatops {

bool streaming(AppState* state)
{
    // The live reply is the last message.
    if (!state || state->messages.empty())
        return false;
    const auto& last = state->messages.back();
    return last->streaming && !last->background;
}

void send(AppState*, const QString&) {}

void regenerate(AppState*, const std::shared_ptr<ChatMessage>&) {}

void editAndResend(AppState*, const std::shared_ptr<ChatMessage>&, const QString&) {}

void sendFeedback(AppState*, const std::shared_ptr<ChatMessage>& message, const QString& rating,
                  const std::optional<QString>& comment)
{
    message->rating = rating;
    if (comment)
        message->comment = comment;
    message->touch();
}

void watchConnection(AppState*, const QString&, const QString&) {}

void setViewport(AppState* state, QSize size)
{
    if (state)
        state->viewport = decltype(state->viewport)(size);
}

void connectUpdates(AppState* state, QObject* receiver,
                    std::function<void(const std::shared_ptr<ChatMessage>&)> onMessage, std::function<void()> onStreaming)
{
    Q_UNUSED(onMessage);
    // Until the engine announces single messages, the coalesced change is the cue to look at the
    // revisions of the rows that exist.
    QObject::connect(state, &AppState::changed, receiver, [onStreaming] { onStreaming(); });
}

namespace {
ConnectFlow& flowSlot()
{
    static ConnectFlow flow;
    return flow;
}
}  // namespace

void setConnectFlow(ConnectFlow flow)
{
    flowSlot() = std::move(flow);
}

void connectFlow(QWidget* context, const ConnectorInfo& connector)
{
    if (flowSlot())
        flowSlot()(context, connector);
}

}  // namespace chatops
