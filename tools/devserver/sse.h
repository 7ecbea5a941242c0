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
// that no longer runs. With `cut`, the reply stops after that many of its events (the run itself
// goes on): the connection is dropped without a proper ending, or, for a clean cut, the reply
// ends properly.
// While the run goes on without a new event, a comment line goes out every keep-alive period
// (Controls::keepAliveMs).
void streamRunEvents(App& app, httplib::Response& res, std::shared_ptr<Run> run, size_t from,
                     std::optional<StreamCut> cut);

}  // namespace devserver
