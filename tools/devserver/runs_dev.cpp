// Test controls of runs that live next to the run code: opening the gates that scripted runs
// wait at ("hold" events), so a test decides exactly when a run goes on; the keep-alive period of
// run streams; and how many runs were started.
#include "http_util.h"
#include "router.h"

namespace devserver {

void addRunDevRoutes(Router& r)
{
    // POST /__dev/release {gate}: every run waiting at that gate (now or later) goes on.
    r.add("POST", "/__dev/release", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const std::string gate = textField(*body, "gate");
        if (gate.empty())
            return replyDetail(c.res, 400, "\"gate\" is required");
        std::lock_guard lock(c.app.mu);
        c.app.controls.released.insert(gate);
        c.app.changed.notify_all();
        replyJson(c.res, 200, json::object{{"ok", true}});
    });

    // POST /__dev/keepalive {ms}: run streams write a keep-alive comment after ms without an event.
    r.add("POST", "/__dev/keepalive", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const auto* ms = body->if_contains("ms");
        if (!ms || !ms->is_int64() || ms->get_int64() < 1 || ms->get_int64() > 3'600'000)
            return replyDetail(c.res, 400, "\"ms\" must be a whole number from 1 to 3600000");
        std::lock_guard lock(c.app.mu);
        c.app.controls.keepAliveMs = int(ms->get_int64());
        c.app.changed.notify_all();
        replyJson(c.res, 200, json::object{{"ok", true}});
    });

    // GET /__dev/runs: {started, keepalives} since the last reset.
    r.add("GET", "/__dev/runs", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        replyJson(c.res, 200,
                  json::object{{"started", c.app.controls.runsStarted}, {"keepalives", c.app.controls.keepAlivesSent}});
    });
}

}  // namespace devserver
