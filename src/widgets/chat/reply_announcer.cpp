/*
 * Tells screen reader users when an assistant reply starts to need something from them and when it
 * ends. For each reply in the list it remembers the keys of the open asks and whether the reply
 * was streaming, and compares these with the message at each update. A change of the list only
 * adjusts that memory and announces nothing; announcements come from message updates. A reply
 * therefore has to pass through listChanged() before its updates count.
 */
#include "widgets/chat/reply_announcer.h"

#include "api/json_read.h"
#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/chat/chat_engine.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/screen_reader.h"

#include <QWidget>

namespace {

// Whether `key` holds true; anything else (a reply's data is outside data) is false.
bool isOn(const boost::json::object& o, std::string_view key)
{
    const boost::json::value* v = JsonRead::present(o, key);
    return v && v->is_bool() && v->get_bool();
}

// Text of only spaces comes back empty, so the fallbacks below treat it like a missing value.
QString textAt(const boost::json::object& o, std::string_view key)
{
    return JsonRead::optAsText(o, key).value_or(QString()).trimmed();
}

// "Needs your input: Which evening suits you?"; the head alone without a detail.
QString asking(const QString& head, const QString& detail)
{
    return detail.isEmpty() ? head : head + QStringLiteral(": ") + detail;
}

// A question of a task, from the reply's list or as a card of its own.
OpenAsk taskQuestion(const QString& key, const boost::json::object& request)
{
    const QString question = textAt(request, "question");
    return {key, asking(QStringLiteral("Needs your input"), question.isEmpty() ? textAt(request, "title") : question)};
}

}  // namespace

// Lists what the message is waiting for, with a key and a spoken text for each. The keys have to
// stay the same from call to call while an ask is open, since the announcer recognises by them
// what it has already said.
std::vector<OpenAsk> openAsks(const ChatMessage& m)
{
    std::vector<OpenAsk> asks;
    if (m.approval && !m.approval->decision) {
        const auto& requests = m.approval->actionRequests;
        // Only the first request's description is spoken, however many the approval holds.
        asks.push_back({QStringLiteral("approval"),
                        asking(QStringLiteral("Needs your approval"),
                               requests.empty() ? QString() : requests.front().description.trimmed())});
    }
    for (size_t i = 0; i < m.inputRequests.size(); ++i) {
        const boost::json::object& r = m.inputRequests[i];
        if (!isOn(r, "answered"))
            asks.push_back(taskQuestion(QStringLiteral("input:%1:").arg(i) + textAt(r, "task_id"), r));
    }
    for (size_t i = 0; i < m.cards.size(); ++i) {
        const CardData& card = m.cards[i];
        const QString key = QStringLiteral("card:") + card.id.value_or(QString::number(i));
        const boost::json::object& p = card.payload;
        // Forms and secret requests count as open for as long as the card is in the message; an
        // input request stops counting once it is answered.
        if (card.kind == u"form") {
            asks.push_back({key, asking(QStringLiteral("Needs your input"), textAt(p, "title"))});
        } else if (card.kind == u"secret_request") {
            QString what = textAt(p, "title");
            if (what.isEmpty())
                what = textAt(p, "issuer");
            asks.push_back({key, asking(QStringLiteral("Needs a password"), what)});
        } else if (card.kind == u"input_request" && !isOn(p, "answered")) {
            asks.push_back(taskQuestion(key, p));
        }
    }
    if (m.takeover && !isOn(*m.takeover, "cleared"))
        asks.push_back({QStringLiteral("takeover:") + textAt(*m.takeover, "session_id"),
                        asking(QStringLiteral("Needs you to take over the browser"), textAt(*m.takeover, "reason"))});
    return asks;
}

QString endingText(const ChatMessage& m)
{
    // An error takes precedence over the status, and a blank error text leaves just "Answer
    // failed".
    if (m.error)
        return asking(QStringLiteral("Answer failed"), m.error->trimmed());
    if (m.status == u"stopped" || m.status == u"cancelled")
        return QStringLiteral("Answer stopped");
    return QStringLiteral("Answer ready");
}

ReplyAnnouncer::ReplyAnnouncer(AppState* state, QWidget* view) : QObject(view), m_state(state), m_view(view)
{
    connect(state, &AppState::messagesChanged, this, &ReplyAnnouncer::listChanged);
    chatops::connectUpdates(
        state, this, [this](const std::shared_ptr<ChatMessage>& m) { messageChanged(m); }, [] {});
    // Takes in the replies already in the list, so that their later updates are recognised.
    listChanged();
}

void ReplyAnnouncer::listChanged()
{
    // Replies that left the list are forgotten; those that came (a chat opened, a reply started)
    // are taken as they are.
    std::unordered_map<const ChatMessage*, Seen> seen;
    for (const auto& m : m_state->messages) {
        if (m->role != Role::Assistant)
            continue;
        const auto known = m_seen.find(m.get());
        if (known != m_seen.end()) {
            // Known replies keep their old record, so a change not yet handled by messageChanged()
            // still counts as new there.
            seen.emplace(m.get(), known->second);
            continue;
        }
        Seen now;
        // Asks already open are recorded as said, so opening an old chat does not read them out. A
        // reply that arrives finished is recorded as not streaming, so no ending is announced for
        // it.
        for (const OpenAsk& ask : openAsks(*m))
            now.asks.insert(ask.key);
        now.streaming = m->streaming;
        seen.emplace(m.get(), std::move(now));
    }
    m_seen = std::move(seen);
}

void ReplyAnnouncer::messageChanged(const std::shared_ptr<ChatMessage>& m)
{
    const auto known = m_seen.find(m.get());
    if (m->role != Role::Assistant || known == m_seen.end())
        return;
    Seen& seen = known->second;
    const std::vector<OpenAsk> asks = openAsks(*m);
    QSet<QString> keys;
    for (const OpenAsk& ask : asks) {
        keys.insert(ask.key);
        // A background reply's asks are recorded below without being spoken, so they stay silent
        // even if it later leaves the background.
        if (!seen.asks.contains(ask.key) && !m->background)
            ScreenReader::announce(m_view, ask.text, ScreenReader::Manner::AtOnce);
    }
    // Replacing the set drops closed asks, so one that opens again under the same key is announced
    // again.
    seen.asks = std::move(keys);
    // Compared before the record is overwritten: only the step from streaming to not streaming is
    // an ending, so further updates to a finished reply do not repeat it.
    const bool ended = seen.streaming && !m->streaming;
    seen.streaming = m->streaming;
    if (!ended || m->background)
        return;
    // Its text is whole on the bus before it is said to be ready; a reply that ends asking has
    // said so already.
    TextBlock::tellWaitingChanges();
    if (asks.empty())
        ScreenReader::announce(m_view, endingText(*m));
}
