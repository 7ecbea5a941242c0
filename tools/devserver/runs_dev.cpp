// Test controls of runs that live next to the run code: opening the gates that scripted runs
// wait at ("hold" events), so a test decides exactly when a run goes on.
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
}

}  // namespace devserver
