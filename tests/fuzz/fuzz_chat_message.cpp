// libFuzzer target: folding run events into a message (ChatMessage::apply) and replaying a stored
// history's "ui" events (applyHistoryUi).
//
// The input is a run stream ("event: …" / "data: {…}" blocks, as the back end sends them). Each
// event is folded twice, once through the copying apply and once through the moving one; the
// target aborts when the two messages differ in what a view shows, or when only one of them
// refuses an event.

#include "api/json_read.h"
#include "api/sse_parser.h"
#include "models/chat_message.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool sameCards(const std::vector<CardData>& a, const std::vector<CardData>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].payload != b[i].payload || a[i].id != b[i].id)
            return false;
    }
    return true;
}

bool sameSteps(const std::vector<StepItem>& a, const std::vector<StepItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].tool != b[i].tool || a[i].label != b[i].label || a[i].detail != b[i].detail ||
            a[i].done != b[i].done || a[i].ok != b[i].ok || a[i].elapsedSeconds != b[i].elapsedSeconds)
            return false;
    }
    return true;
}

bool sameShown(const ChatMessage& a, const ChatMessage& b)
{
    return a.text == b.text && a.reasoning == b.reasoning && a.streaming == b.streaming && a.runId == b.runId &&
           a.status == b.status && a.error == b.error && a.ack == b.ack && a.eventCount == b.eventCount &&
           a.streamedChars == b.streamedChars && a.todos == b.todos && a.followups.size() == b.followups.size() &&
           a.links == b.links && a.approval.has_value() == b.approval.has_value() && a.takeover == b.takeover &&
           a.scheduled == b.scheduled && a.inputRequests == b.inputRequests &&
           a.connectCards.size() == b.connectCards.size() && a.browserSteps.size() == b.browserSteps.size() &&
           a.clientActions.size() == b.clientActions.size() && sameCards(a.cards, b.cards) &&
           sameSteps(a.steps, b.steps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SseEvent> events;
    SseParser parser;
    try {
        parser.feedUtf8(QByteArrayView(data, qsizetype(size)), events);
    } catch (const MalformedJson&) {
        // The events before the bad block are still there: fold those.
    }

    const auto copied = ChatMessage::assistant();
    const auto moved = ChatMessage::assistant();
    boost::json::array history;
    for (SseEvent& event : events) {
        bool copyFailed = false, moveFailed = false;
        try {
            copied->apply(event);
        } catch (const MalformedJson&) {
            copyFailed = true;
        }
        boost::json::object entry = event.json();
        entry["type"] = JsonRead::toUtf8(event.type);
        history.push_back(std::move(entry));
        try {
            moved->apply(std::move(event));
        } catch (const MalformedJson&) {
            moveFailed = true;
        }
        if (copyFailed != moveFailed || !sameShown(*copied, *moved))
            std::abort();
    }
    (void)copied->reasoningSeconds();

    // The same events as a stored history, with the odd entry that is not an event at all.
    history.push_back(nullptr);
    history.push_back(boost::json::object{{"type", 7}});
    const auto replayed = ChatMessage::assistant();
    replayed->applyHistoryUi(history);
    return 0;
}
