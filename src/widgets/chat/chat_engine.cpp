#include "widgets/chat/chat_engine.h"

#include "api/async.h"
#include "models/chat_message.h"
#include "models/records.h"
#include "state/app_state.h"
#include "widgets/connect/connect_flow.h"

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

void watchConnection(AppState* state, const QString& slug, const QString& name)
{
    if (state)
        detach(state->watchConnection(slug, name), "watching a connection");
}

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

void connectFlow(AppState* state, QWidget* context, const ConnectorInfo& connector)
{
    if (state)
        detach(::connectFlow(context, *state, connector), "connecting an app");
}

}  // namespace chatops
