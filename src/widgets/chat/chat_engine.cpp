/*
 * Forwards the chat view's operations to AppState. The wrappers that start work pass the result of
 * the call to detach with a label naming the action, so their caller gets nothing back. A null
 * state makes a call do nothing, or report false, except in connectUpdates, which needs a real
 * object to connect to.
 */
#include "widgets/chat/chat_engine.h"

#include "api/async.h"
#include "models/chat_message.h"
#include "models/records.h"
#include "state/app_state.h"
#include "widgets/connect/connect_flow.h"

namespace chatops {

bool streaming(AppState* state)
{
    return state && state->streaming();
}

void send(AppState* state, const QString& text)
{
    if (state)
        detach(state->send(text), "sending a follow-up");
}

void regenerate(AppState* state, const std::shared_ptr<ChatMessage>& answer)
{
    if (state)
        detach(state->regenerate(answer), "regenerating an answer");
}

void editAndResend(AppState* state, const std::shared_ptr<ChatMessage>& message, const QString& text)
{
    if (state)
        detach(state->editAndResend(message, text), "sending an edited message");
}

void sendFeedback(AppState* state, const std::shared_ptr<ChatMessage>& message, const QString& rating,
                  const std::optional<QString>& comment)
{
    if (state)
        detach(state->sendFeedback(message, rating, comment), "sending feedback");
}

void watchConnection(AppState* state, const QString& slug, const QString& name)
{
    if (state)
        detach(state->watchConnection(slug, name), "watching a connection");
}

void setViewport(AppState* state, QSize size)
{
    // Converts to whatever type the field has, so this line need not name it.
    if (state)
        state->viewport = decltype(state->viewport)(size);
}

void connectUpdates(AppState* state, QObject* receiver,
                    std::function<void(const std::shared_ptr<ChatMessage>&)> onMessage,
                    std::function<void()> onStreaming)
{
    // The lambda holds its own copy of the callback, so the caller's function object may go out of
    // scope after this call.
    QObject::connect(state, &AppState::messageUpdated, receiver,
                     [onMessage](const std::shared_ptr<ChatMessage>& m) { onMessage(m); });
    // The new value is dropped here; a callback that needs it has to ask streaming().
    QObject::connect(state, &AppState::streamingChanged, receiver, [onStreaming](bool) { onStreaming(); });
}

void connectFlow(AppState* state, QWidget* context, const ConnectorInfo& connector)
{
    // The leading :: names the global flow rather than this wrapper of the same name. It is given
    // a dereferenced state, so the null test has to come first.
    if (state)
        detach(::connectFlow(context, *state, connector), "connecting an app");
}

}  // namespace chatops
