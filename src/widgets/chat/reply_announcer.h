#pragma once
// Tells screen readers how a reply goes without them having to look for it: a reply that ends is
// announced once, politely ("Answer ready", or that it failed or stopped), and a question the
// reply asks the person (an approval, a question of a task, a form, a password, a take-over of
// the browser) is announced as it appears. Only what changes on a reply followed live counts:
// a chat that opens, and rows scrolled into view, announce nothing. A reply in the background is
// left to the notice that tells how it ended.

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class AppState;
class ChatMessage;
class QWidget;

// A question a reply asks that is not answered yet: a key that tells it apart from the others of
// the reply, and the text that announces it.
struct OpenAsk {
    QString key;
    QString text;
};
std::vector<OpenAsk> openAsks(const ChatMessage& message);
// What announces that `message` ended: that it is ready, failed or stopped.
QString endingText(const ChatMessage& message);

class ReplyAnnouncer : public QObject {
    Q_OBJECT
public:
    // Announces in `view`'s window.
    ReplyAnnouncer(AppState* state, QWidget* view);

private:
    struct Seen {
        QSet<QString> asks;
        bool streaming = false;
    };
    void listChanged();
    void messageChanged(const std::shared_ptr<ChatMessage>& message);

    AppState* m_state;
    QWidget* m_view;
    // The replies of the open chat as last seen; a reply seen for the first time is taken as it is.
    std::unordered_map<const ChatMessage*, Seen> m_seen;
};
