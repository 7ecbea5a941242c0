#include "sse.h"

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
    };
    auto cursor = std::make_shared<Cursor>(Cursor{from});
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream", [&app, run, cursor, cut](size_t, httplib::DataSink& sink) {
            if (cut && cursor->sent >= cut->after) {
                if (!cut->clean)
                    return false;  // drops the connection: no terminating chunk
                sink.done();
                return true;
            }
            std::string frame;
            bool last = false;
            {
                std::unique_lock lock(app.mu);
                // The wait is bounded so that a stream whose run never changes again still
                // notices a server shutdown.
                app.changed.wait_for(lock, std::chrono::milliseconds(500), [&] {
                    return app.stopping || cursor->next < run->events.size() || !run->active();
                });
                if (app.stopping)
                    return false;
                if (cursor->next < run->events.size()) {
                    const Event& ev = run->events[cursor->next++];
                    frame = sseFrame(ev);
                    last = ev.type == "end";
                } else if (!run->active()) {
                    last = true;
                } else {
                    return true;  // nothing new yet: wait again
                }
            }
            if (!frame.empty()) {
                if (!sink.write(frame.data(), frame.size()))
                    return false;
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
