#pragma once
// The conversation operations the chat view calls on AppState, gathered in one place so that the
// view has one seam towards the engine (and tests one place to watch).

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class ChatMessage;
struct ConnectorInfo;
class QWidget;

namespace chatops {

bool streaming(AppState* state);
void send(AppState* state, const QString& text);
void regenerate(AppState* state, const std::shared_ptr<ChatMessage>& answer);
void editAndResend(AppState* state, const std::shared_ptr<ChatMessage>& message, const QString& text);
void sendFeedback(AppState* state, const std::shared_ptr<ChatMessage>& message, const QString& rating,
                  const std::optional<QString>& comment = std::nullopt);
void watchConnection(AppState* state, const QString& slug, const QString& name);
void setViewport(AppState* state, QSize size);

// Calls `onMessage` whenever one message's content changed, and `onStreaming` when a live
// reply begins or ends; both on `receiver`'s life.
void connectUpdates(AppState* state, QObject* receiver,
                    std::function<void(const std::shared_ptr<ChatMessage>&)> onMessage,
                    std::function<void()> onStreaming);

// The frame's connector flow, for a connect card without an address.
void connectFlow(AppState* state, QWidget* context, const ConnectorInfo& connector);

}  // namespace chatops
