// The agent browser's take-over sessions: the user's input to the remote page and its
// screenshot. Each session keeps the inputs it took; the screenshot is a small PNG drawn here
// whose colour follows the number of inputs, so a client can see that its input arrived.
#include "http_util.h"
#include "router.h"

#include <array>
#include <cstdint>
#include <zlib.h>

namespace devserver {

namespace {

uint32_t crc32(const std::string& bytes, size_t from = 0)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ uint8_t(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data)
{
    put32(png, uint32_t(data.size()));
    std::string body = type + data;
    png += body;
    put32(png, crc32(body));
}

// A width × height RGB picture of one colour (with a darker band).
std::string solidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += char(0);  // no filter
        for (int x = 0; x < width; ++x) {
            // A darker band moves down with the colour, so two pictures never look alike.
            const bool band = y == (r % height);
            raw += char(band ? r / 2 : r);
            raw += char(band ? g / 2 : g);
            raw += char(band ? b / 2 : b);
        }
    }
    // Compressed as a real page picture would be: a page-sized one stays small on the wire and
    // still decodes to the full size.
    uLongf size = compressBound(uLong(raw.size()));
    std::string z(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        return {};
    z.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += char(8);  // bit depth
    header += char(2);  // RGB
    header += std::string(3, char(0));
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

json::object& session(App& app, const std::string& id)
{
    auto [it, added] = app.browserSessions.try_emplace(id);
    if (added)
        it->second = json::object{{"url", "https://shop.example/checkout"}, {"inputs", 0}, {"typed", ""}};
    return it->second;
}

bool validInput(const json::object& o)
{
    const std::string kind = textField(o, "kind");
    if (kind == "click")
        return wholeNumber(o.contains("x") ? o.at("x") : json::value()) &&
               wholeNumber(o.contains("y") ? o.at("y") : json::value());
    if (kind == "text")
        return o.contains("text") && o.at("text").is_string();
    if (kind == "keys")
        return !textField(o, "keys").empty();
    if (kind == "scroll")
        return bool(wholeNumber(o.contains("dy") ? o.at("dy") : json::value()));
    if (kind == "navigate")
        return !textField(o, "url").empty();
    return false;
}

}  // namespace

void addBrowserSessionRoutes(Router& r)
{
    // {kind: click {x,y} | text {text} | keys {keys} | scroll {dy} | navigate {url}} → {ok: true};
    // anything else → {ok: false, detail}.
    r.add("POST", "/api/browser/sessions/{}/input", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        if (!validInput(*body))
            return replyJson(c.res, 200, json::object{{"ok", false}, {"detail", "Unknown input"}});
        std::lock_guard lock(c.app.mu);
        json::object& s = session(c.app, c.params.at(0));
        s["inputs"] = s["inputs"].as_int64() + 1;
        const std::string kind = textField(*body, "kind");
        if (kind == "navigate")
            s["url"] = body->at("url");
        else if (kind == "text")
            s["typed"] = textField(s, "typed") + textField(*body, "text");
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
    // The picture the scripted browser steps show as their screenshot.
    r.add("GET", "/static/screenshot.png", [](Ctx& c) {
        static const std::string png = solidPng(64, 40, 150, 150, 150);
        c.res.set_content(png, "image/png");
    });
    // {png_base64, url, width, height, inputs}: the picture changes with every input taken.
    r.add("GET", "/api/browser/sessions/{}/screenshot", [](Ctx& c) {
        std::lock_guard lock(c.app.mu);
        const json::object& s = session(c.app, c.params.at(0));
        const int64_t n = s.at("inputs").as_int64();
        const std::string png = solidPng(c.app.screenshotWidth, c.app.screenshotHeight, uint8_t(40 + (n * 53) % 200),
                                         uint8_t(90 + (n * 29) % 150), uint8_t(160 - (n * 17) % 120));
        replyJson(
            c.res, 200,
            json::object{
                {"png_base64", base64(png)}, {"url", s.at("url")}, {"width", 1280}, {"height", 900}, {"inputs", n}});
    });
}

// {width, height}: the size of the session pictures from now on (1 to 4096 each), for figures
// with page-sized pictures; reset gives 64 × 40 again.
void addBrowserSessionDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/screenshot-size", [](Ctx& c) {
        auto body = bodyObject(c.req, c.res);
        if (!body)
            return;
        const auto w = wholeNumber(body->contains("width") ? body->at("width") : json::value());
        const auto h = wholeNumber(body->contains("height") ? body->at("height") : json::value());
        if (!w || !h || *w < 1 || *h < 1 || *w > 4096 || *h > 4096)
            return replyDetail(c.res, 400, "\"width\" and \"height\" must be whole numbers from 1 to 4096");
        std::lock_guard lock(c.app.mu);
        c.app.screenshotWidth = int(*w);
        c.app.screenshotHeight = int(*h);
        replyJson(c.res, 200, json::object{{"ok", true}});
    });
}

}  // namespace devserver
