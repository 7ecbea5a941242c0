// Small answers for the agent browser's take-over console: input and screenshots.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

// A small grey picture standing in for the agent browser's screenshots.
const std::string& screenshotPng()
{
    static const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00"
        "\x00\x0a\x08\x02\x00\x00\x00\x32\xdc\x49\xcb\x00\x00\x00\x14\x49\x44\x41\x54\x78\xda\x63"
        "\x98\xb5\x74\x23\x49\x88\x61\x54\xc3\xd0\xd4\x00\x00\xb2\xe2\x36\x10\xc8\x6c\x4b\xe8\x00"
        "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        77);
    return png;
}

}  // namespace

void addStubRoutes(Router& r)
{
    r.add("POST", "/api/browser/sessions/{}/input", [](Ctx& c) {
        if (bodyObject(c.req, c.res))
            replyJson(c.res, 200, json::object{{"ok", true}});
    });
    r.add("GET", "/api/browser/sessions/{}/screenshot", [](Ctx& c) {
        replyJson(c.res, 200, json::object{{"url", c.app.baseUrl() + "/static/screenshot.png"}});
    });
    r.add("GET", "/static/screenshot.png", [](Ctx& c) { c.res.set_content(screenshotPng(), "image/png"); });
}

}  // namespace devserver
