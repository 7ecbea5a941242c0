/*
 * Turns a run's stored events into a chunked reply that the HTTP library pulls piece by piece.
 * Each provider call waits under app.mu for news, builds at most one frame, then writes it after
 * releasing the lock, so a slow client doesn't hold up the rest of the server. The run is shared
 * with the stream and outlives its removal from the store, while the app is held by reference and
 * must outlast the reply.
 */
#include "sse.h"

#include <algorithm>
#include <chrono>

namespace devserver {

std::string sseFrame(const Event& event)
{
    return "event: " + event.type + "\ndata: " + json::serialize(event.data) + "\n\n";
}

void streamRunEvents(App& app, httplib::Response& res, std::shared_ptr<Run> run, size_t from,
                     std::optional<StreamCut> cut)
{
    struct Cursor {
        size_t next;
        int sent = 0;
        std::chrono::steady_clock::time_point wrote = std::chrono::steady_clock::now();
    };
    // The provider is called again for each piece, so the position lives on the heap and carries
    // over from one call to the next.
    auto cursor = std::make_shared<Cursor>(Cursor{from});
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider("text/event-stream", [&app, run, cursor, cut](size_t, httplib::DataSink& sink) {
        // Reached before any write when the cut is at zero events; otherwise the check after the
        // write ends the reply.
        if (cut && cursor->sent >= cut->after) {
            if (!cut->clean)
                return false;  // drops the connection: no terminating chunk
            sink.done();
            return true;
        }
        std::string frame;
        bool last = false;
        bool keepAlive = false;
        {
            std::unique_lock lock(app.mu);
            // The wait is bounded so that a stream whose run never changes again still
            // notices a server shutdown, and writes its keep-alive comments.
            const auto period = std::chrono::milliseconds(std::max(1, app.controls.keepAliveMs));
            const auto due = cursor->wrote + period;
            // With a period of 2000 ms the stream wakes at about 500, 1000 and 1500 ms without
            // writing, then sends the comment at 2000.
            const auto until = std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
            app.changed.wait_until(lock, until,
                                   [&] { return app.stopping || cursor->next < run->events.size() || !run->active(); });
            if (app.stopping)
                return false;
            if (cursor->next < run->events.size()) {
                const Event& ev = run->events[cursor->next++];
                frame = sseFrame(ev);
                last = ev.type == "end";
            } else if (!run->active()) {
                last = true;
            } else if (std::chrono::steady_clock::now() >= due) {
                frame = ": keep-alive\n\n";
                keepAlive = true;
                ++app.controls.keepAlivesSent;
            } else {
                return true;  // nothing new yet: wait again
            }
        }
        if (!frame.empty()) {
            if (!sink.write(frame.data(), frame.size()))
                return false;
            // Events also push back the next keep-alive, but only events count towards the cut.
            cursor->wrote = std::chrono::steady_clock::now();
            if (!keepAlive)
                ++cursor->sent;
            if (cut && cursor->sent >= cut->after) {
                if (!cut->clean)
                    return false;
                sink.done();
                return true;
            }
        }
        if (last)
            sink.done();
        return true;
    });
}

}  // namespace devserver
