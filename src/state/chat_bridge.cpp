// Where the feeds and the connectors hand a text to the chat.

#include "models/chat_message.h"
#include "state/app_state.h"

bool AppState::replyLive() const
{
    // The live reply is the last message when it is an assistant's, still streaming, and not
    // followed in the background.
    if (messages.empty())
        return false;
    const ChatMessage& last = *messages.back();
    return last.role == Role::Assistant && last.streaming && !last.background;
}

QCoro::Task<> AppState::sendAsUser(QString text)
{
    // Until the conversation engine sends, the text is put into the open chat as the user's.
    messages.push_back(ChatMessage::user(text));
    notify(Topic::Messages);
    co_return;
}
