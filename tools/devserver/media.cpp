// Pictures and files for the cards: generated PNG pictures under /static/img/, a static map
// picture at /api/map/static (fetched by the client without the API's token, like any outside
// picture) and a few small files under /static/files/.

#include "http_util.h"
#include "router.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace devserver {

namespace {

// The table form of the reflected CRC-32 that every PNG chunk must end with. The table is built on
// the first call and kept; C++ makes that initialization happen once even when several threads
// arrive together.
uint32_t crc32(const std::string& bytes)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    // The bytes are read as unsigned, because a negative char would upset the XOR and the table
    // index.
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t v)
{
    // Most significant byte first, the order PNG wants: 640 goes out as 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers the type and the data. That is
    // why the two are joined in body and the length is written apart.
    put32(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    put32(out, crc32(body));
}

using Pixel = std::function<std::array<uint8_t, 3>(int x, int y)>;

// An RGB PNG, its pixel data deflated as stored (uncompressed) blocks: no zlib needed.
std::string png(int width, int height, const Pixel& pixel)
{
    std::string raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (int y = 0; y < height; ++y) {
        // Each row starts with a filter byte, 0 for "none"; it is the extra 1 in the reserve
        // above.
        raw.push_back(0);
        for (int x = 0; x < width; ++x)
            for (uint8_t v : pixel(x, y))
                raw.push_back(char(v));
    }
    std::string z("\x78\x01", 2);
    // Adler-32 of the unpacked bytes, which closes a zlib stream. Both sums stay below 65521, so
    // they fit the two 16-bit halves joined below.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes. A 240 by 180 picture has 180 * 721 = 129780 raw
    // bytes, so it takes two blocks, of 65535 and 64245. The pos == 0 test lets empty data still
    // give one final block.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // Deflate wants the length low byte first, followed by its complement: 64245 is 0xFAF5,
        // written F5 FA 0A 05. This is the opposite order to put32.
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
        if (last)
            break;
    }
    put32(z, (b << 16) | a);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    // Eight bits per channel, colour type RGB, and the standard compression, filter and no
    // interlacing. The explicit 5 is needed because the zero bytes would otherwise end the string
    // early.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

// FNV-1a in 32 bits; the wrap-around of the multiplication is part of it. The same name gives the
// same colour on every run.
uint32_t hashOf(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// A soft diagonal gradient in a colour picked by the name, with a lighter disc: enough to tell
// pictures apart in the cards.
std::string namedPicture(const std::string& name, int width, int height)
{
    const uint32_t h = hashOf(name);
    // Seven bits of the hash per channel give 60 to 187, neither near black nor near white.
    const int r0 = 60 + int(h & 0x7F), g0 = 60 + int((h >> 8) & 0x7F), b0 = 60 + int((h >> 16) & 0x7F);
    return png(width, height, [&](int x, int y) {
        const double t = double(x + y) / double(width + height);
        const double dx = x - width * 0.7, dy = y - height * 0.35;
        const bool disc = dx * dx + dy * dy < (height * 0.18) * (height * 0.18);
        // The gradient scales a channel by 0.7 up to almost 1.3. A channel of 187 in the disc
        // could reach about 303, so it is capped at 255 before the narrowing cast.
        auto mix = [&](int c) { return uint8_t(std::min(255.0, c * (0.7 + 0.6 * t) + (disc ? 60 : 0))); };
        return std::array<uint8_t, 3>{mix(r0), mix(g0), mix(b0)};
    });
}

// A map-like picture: pale land, a river, a grid of streets and a pin in the middle.
std::string mapPicture(double lat, double lon, int zoom)
{
    const int w = 640, hgt = 320;
    // Moves the river and the streets by 0 to 39 pixels, so that different places look different.
    // Latitude 10, longitude 20 and zoom 11 give 12011, and so a shift of 11.
    const int shift = int(std::fmod(std::fabs(lat * 1000 + lon * 100 + zoom), 40));
    return png(w, hgt, [&](int x, int y) {
        const double dx = x - w / 2.0, dy = y - hgt / 2.0;
        // The first match wins: the pin (radius 8) covers the river, the river covers the streets,
        // and the rest is land.
        if (dx * dx + dy * dy < 64)
            return std::array<uint8_t, 3>{220, 38, 38};
        if (std::abs(y - (hgt / 3 + int(30 * std::sin((x + shift) / 60.0)))) < 7)
            return std::array<uint8_t, 3>{147, 197, 253};
        if ((x + shift) % 48 < 3 || (y + shift) % 40 < 3)
            return std::array<uint8_t, 3>{255, 255, 255};
        return std::array<uint8_t, 3>{236, 233, 222};
    });
}

bool plainName(const std::string& s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return s.front() != '.';
}

}  // namespace

void addMediaRoutes(Router& r)
{
    r.add("GET", "/static/img/{}", [](Ctx& c) {
        std::string name = c.params.at(0);
        // The length test comes first, so that size() - 4 cannot wrap below zero; ".png" alone is
        // refused.
        if (!plainName(name) || name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0)
            return replyDetail(c.res, 404, "Not found");
        // An address that claims to be a picture but is not one, for the cards' placeholders.
        if (name == "not-a-picture.png")
            return c.res.set_content("this is text", "image/png");
        // "wide-…" pictures are 16:9, "big-…" ones 1000 by 800 (for cache figures), the others 4:3.
        if (name.rfind("big-", 0) == 0)
            return c.res.set_content(namedPicture(name, 1000, 800), "image/png");
        const bool wide = name.rfind("wide-", 0) == 0;
        c.res.set_content(namedPicture(name, wide ? 320 : 240, 180), "image/png");
    });
    r.add("GET", "/api/map/static", [](Ctx& c) {
        const auto num = [&](const char* key) -> std::optional<double> {
            if (!c.req.has_param(key))
                return std::nullopt;
            try {
                size_t used = 0;
                const std::string v = c.req.get_param_value(key);
                // The whole value has to be a finite number: "12abc" stops at 2 characters and is
                // refused, and so is "inf". Text that is no number at all makes stod throw, which
                // ends in the same empty result.
                const double d = std::stod(v, &used);
                if (used != v.size() || !std::isfinite(d))
                    return std::nullopt;
                return d;
            } catch (...) {
                return std::nullopt;
            }
        };
        const auto lat = num("lat"), lon = num("lon"), zoom = num("zoom");
        if (!lat || !lon)
            return replyDetail(c.res, 400, "lat and lon are needed");
        c.res.set_content(mapPicture(*lat, *lon, zoom ? int(*zoom) : 11), "image/png");
    });
    r.add("GET", "/static/files/{}", [](Ctx& c) {
        const std::string& name = c.params.at(0);
        if (!plainName(name))
            return replyDetail(c.res, 404, "Not found");
        // The content depends on the ending only: the same table for every .csv name, a line of
        // text for the others.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0)
            return c.res.set_content("month,spend\nJan,42000\nFeb,38500\nMar,51200\n", "text/csv");
        c.res.set_content("A sample file from the development back end: " + name + "\n", "text/plain");
    });
}

}  // namespace devserver
