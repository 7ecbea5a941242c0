#pragma once
// One message of the open conversation. An assistant message is built up while its run
// streams: every run event is folded into it by apply(), the one place where run events become
// message state. Views read the fields directly and use `revision` to know whether a row must
// redraw; whoever changes a field directly calls touch().

#include "api/sse_parser.h"
#include "models/client_action.h"
#include "models/shared_object.h"

#include <boost/json.hpp>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

enum class Role { User, Assistant };

// A tool step of a run.
struct StepItem {
    QString tool;
    QString detail;
    QString label;
    bool done = false;
    bool ok = true;
    std::optional<double> elapsedSeconds;  // set when the step ends
    QDateTime startedAt;                   // time of creation
    std::optional<QDateTime> finishedAt;   // time the step's end arrived

    // Sets ok and startedAt (Clock::now()).
    StepItem(QString label, QString tool, QString detail = {}, bool done = false);
};

struct GrantScope {
    QString scope;
    QString label;  // the scope id when the server gave none
};

struct ActionRequest {
    QString name;
    boost::json::object args;
    std::optional<QString> target;
    QString description;
    std::vector<GrantScope> scopes;
};

// The approval a run waits for; decision and grant are set when the user decides.
struct Approval {
    QString runId;  // the message's run when the approval arrived, empty when none
    std::vector<ActionRequest> actionRequests;
    QStringList allowedDecisions{QStringLiteral("approve"), QStringLiteral("reject")};
    bool tainted = false;
    std::optional<QString> decision;  // "approved", "edited" or "rejected"
    std::optional<QString> grant;
};

struct BrowserStep {
    qint64 step = 0;  // 1-based
    std::optional<QString> url;
    QString summary;
    std::optional<QString> screenshotUrl;
};

struct ConnectCard {
    QString app;
    QString url;  // empty: the card starts the connector flow itself
    QString reason;
};

struct CardData {
    QString kind;
    SharedObject payload;  // carries "id" as text when the card has an id
    std::optional<QString> id;
    bool live = true;  // the message row sets it before each drawing
    // A new number each time apply() makes or replaces the card, so that a view can tell
    // whether it must rebuild without comparing payloads (which may be megabytes); 0 for a card
    // made elsewhere.
    quint64 revision = 0;
};

struct Followup {
    QString label;
    QString prompt;
};

class ChatMessage {
    struct Key {
        explicit Key() = default;
    };

public:
    // Messages live behind shared_ptr so that their address is stable: use user() / assistant().
    ChatMessage(Key, Role role);
    ChatMessage(const ChatMessage&) = delete;
    ChatMessage& operator=(const ChatMessage&) = delete;

    // role user, the text, not streaming.
    static std::shared_ptr<ChatMessage> user(const QString& text);
    // role assistant, empty text, streaming, created now.
    static std::shared_ptr<ChatMessage> assistant();

    // Folds one run event into the message; true when the view has to be redrawn (and then
    // `revision` has moved on). Throws MalformedJson at the first malformed key: what was changed
    // before that key stays changed, and `revision` moves on all the same. The rvalue form moves
    // large parts (card payloads, lists) out of the event instead of copying them.
    bool apply(const SseEvent& event);
    bool apply(SseEvent&& event);

    // Replays a stored history message's "ui" events: each element that is an object with a
    // "type" is applied with the element as its data. Elements that are not objects, have no
    // type, or are malformed are skipped, so one bad entry cannot hide the rest of a thread.
    // Bumps `revision` once.
    void applyHistoryUi(const boost::json::array& ui);

    // Whole seconds from reasoningStart to reasoningEnd (or now while it is unset), rounded
    // half away from zero; 0 without reasoning.
    qint64 reasoningSeconds() const;

    // Marks the message changed after a caller set fields directly.
    void touch();

    Role role;
    QString text;
    bool streaming = false;
    std::optional<QDateTime> createdAt;
    qint64 streamedChars = 0;  // UTF-16 units received through "token" events
    std::optional<QString> runId;
    std::optional<QString> category;
    qint64 eventCount = 0;
    // The back end numbers a run's events once for the whole run, across an approval pause too,
    // while the continuation after an approval goes into a new message: this is the run's number
    // of the last event before this message's first one. None when unknown (a message rebuilt
    // from the history, and a continuation of one).
    std::optional<qint64> runEventsBefore = 0;
    // How many of its run's events this message has seen, in the run's own numbering (where a
    // replay of the run goes on); none when unknown.
    std::optional<qint64> runEventsSeen() const
    {
        return runEventsBefore ? std::optional<qint64>(*runEventsBefore + eventCount) : std::nullopt;
    }
    bool background = false;
    std::optional<QString> status;
    std::optional<QString> error;
    std::vector<StepItem> steps;
    boost::json::array todos;
    std::vector<Followup> followups;
    std::vector<CardData> cards;
    std::vector<ConnectCard> connectCards;
    std::vector<BrowserStep> browserSteps;
    std::vector<boost::json::object> scheduled;
    std::vector<boost::json::object> inputRequests;
    std::vector<boost::json::object> attachments;
    std::optional<Approval> approval;
    std::optional<QString> ack;
    bool browserDone = false;
    bool browserFailed = false;
    std::optional<boost::json::object> takeover;
    QString reasoning;
    std::optional<QDateTime> reasoningStart;
    std::optional<QDateTime> reasoningEnd;
    std::vector<ClientAction> clientActions;
    QStringList actionNotes;
    QStringList links;
    std::vector<boost::json::object> sentinelFlags;
    std::optional<QString> rating;
    std::optional<QString> comment;
    bool edited = false;
    // What was left out of this reply because it went past a bound of ContentLimits (an event
    // too long to read, the answer past its length, more cards or steps than a reply keeps),
    // one line each; drawn under the reply so that nothing is dropped unseen.
    QStringList cuts;

    quint64 revision = 0;

private:
    // owned is the same object as data when the event may be consumed, else null.
    bool foldCounted(const QString& type, const boost::json::object& data, boost::json::object* owned);
    bool fold(const QString& type, const boost::json::object& data, boost::json::object* owned);
    // A text delta (see SseEvent::content), folded as fold() folds its object.
    bool foldDelta(const QString& type, std::string_view content);
    void foldToken(std::optional<std::string_view> content);
    void foldReasoning(std::optional<std::string_view> content);
    bool textIsBlank();
    // Appends to a text kept within replyTextChars; the first time the bound is met the rest is
    // left out with a note. Gives the UTF-16 units received.
    qsizetype appendBounded(QString& target, std::string_view utf8, const char* what);
    // False (after a note, once per kind) when a list of the reply is already as long as it may get.
    bool roomFor(qsizetype size, int limit, const char* what);
    void addCut(const QString& note);
    // The running step of a tool that an end finishes: the last one started and not yet done.
    StepItem* runningStep(const QString& tool);

    // Leading UTF-16 units of `text` known to be white space, so that the blank test while
    // reasoning waits for the answer looks only at new text.
    qsizetype m_blankPrefix = 0;
    // Running steps by tool, in the order they started, so that an end finds its step without
    // looking through every step. Rebuilt when `steps` was changed from outside.
    QHash<QString, std::vector<size_t>> m_running;
    size_t m_indexedSteps = 0;
};
