// Controls and assets for the left panel's tests and benchmarks: many threads across dates, and
// small logo files (an SVG, a PNG, and a text that is not an image).
#include "http_util.h"
#include "router.h"

#include <algorithm>

namespace devserver {

namespace {

// POST /__dev/threads {count?, hours_apart?, hours_ago?, identifier?}: adds `count` threads
// (default 100), the newest updated `hours_ago` hours ago (default 0) and each next one
// `hours_apart` (default 14) hours earlier, so that they spread over several dates. Every tenth
// has no title. The reply lists the new ids, newest first.
void seedThreads(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    int64_t count = 100, hours = 14, ago = 0;
    if (const auto* v = body->if_contains("count"); v && v->is_int64())
        count = std::clamp<int64_t>(v->get_int64(), 0, 1000);
    if (const auto* v = body->if_contains("hours_apart"); v && v->is_int64())
        hours = std::clamp<int64_t>(v->get_int64(), 0, 24 * 366);
    if (const auto* v = body->if_contains("hours_ago"); v && v->is_int64())
        ago = std::clamp<int64_t>(v->get_int64(), -24 * 366, 24 * 366 * 10);
    std::lock_guard lock(c.app.mu);
    std::string email = c.app.creds.demoEmail;
    if (const auto* id = body->if_contains("identifier"); id && id->is_string())
        email = std::string(id->get_string());
    const auto account = c.app.accounts.find(email);
    if (account == c.app.accounts.end())
        return replyDetail(c.res, 404, "Unknown account");
    json::array ids;
    // Oldest first, so that the newest gets the largest order.
    for (int64_t i = count - 1; i >= 0; --i) {
        Thread t;
        t.id = c.app.newId("thr_");
        t.userId = account->second.userId;
        if (i % 10 != 9)
            t.title = "Chat " + std::to_string(i + 1);
        t.updatedAt = c.app.isoFromNow(std::chrono::seconds(-(ago + i * hours) * 3600));
        t.order = ++c.app.serial;
        ids.insert(ids.begin(), json::value(t.id));
        c.app.threads.emplace(t.id, std::move(t));
    }
    replyJson(c.res, 200, json::object{{"ok", true}, {"ids", std::move(ids)}});
}

const char* kSvgLogo =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
    "<rect width='24' height='24' rx='6' fill='#3b82f6'/><circle cx='12' cy='12' r='6' fill='#ffffff'/></svg>";

// A 1 by 1 PNG.
const unsigned char kPngLogo[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                  0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                                  0x9C, 0x63, 0x50, 0x3A, 0x1A, 0xF7, 0x1F, 0x00, 0x04, 0x97, 0x02, 0x45, 0xFD, 0x74,
                                  0x65, 0xF6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// GET /dev/logos/{name}: "*.svg" an SVG, "*.png" a PNG, "*.txt" a text (not an image); else 404.
// Any name is accepted so that benchmarks can ask for many distinct addresses.
void logo(Ctx& c)
{
    const std::string& name = c.params.at(0);
    auto endsWith = [&name](const char* suffix) {
        const std::string s = suffix;
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".svg"))
        c.res.set_content(kSvgLogo, "image/svg+xml");
    else if (endsWith(".png"))
        c.res.set_content(std::string(reinterpret_cast<const char*>(kPngLogo), sizeof kPngLogo), "image/png");
    else if (endsWith(".txt"))
        c.res.set_content("this is not an image", "text/plain");
    else
        replyDetail(c.res, 404, "Not found");
}

}  // namespace

void addPanelRoutes(Router& r)
{
    r.add("GET", "/dev/logos/{}", logo);
}

void addPanelDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/threads", seedThreads);
}

}  // namespace devserver
