// Server-sent-event replies that follow a run's stored event list.
#pragma once

#include "app.h"

#include <httplib.h>

#include <memory>
#include <optional>

namespace devserver {

// "event: <type>\ndata: <one-line JSON>\n\n"
std::string sseFrame(const Event& event);

// Streams the run's events from index `from` on: those already stored at once, then each new one
// as the run emits it. The reply ends after an "end" event, or when it has caught up with a run
// that no longer runs. While the run goes on without a new event, a comment line goes out every
// keep-alive period (Controls::keepAliveMs). With `cutAfter`, the connection is dropped without a proper ending after
// that many events of this reply (the run itself goes on).
void streamRunEvents(App& app, httplib::Response& res, std::shared_ptr<Run> run, size_t from,
                     std::optional<int> cutAfter);

}  // namespace devserver
