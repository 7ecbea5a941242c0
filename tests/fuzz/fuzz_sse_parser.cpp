// libFuzzer target: the run-stream reader, SseParser with Utf8Validator in front of it.
//
// The first input byte picks how the rest is cut into chunks (the network may cut anywhere). The
// target aborts when
//  - the chunked feed and the whole-stream feed disagree: different events, or an error at a
//    different place;
//  - Utf8Validator, fed in chunks, disagrees with a plain reading of the UTF-8 rules;
//  - the fast reader of flat event objects gives another object than Boost.JSON would for the
//    same text.

#include "api/json_read.h"
#include "api/sse_parser.h"
#include "api/utf8_validator.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether bytes are UTF-8, allowing a character cut off at the end (a stream may still go on):
// the well-formed sequences as the Unicode standard tables them.
bool validUtf8Prefix(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        int need = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        ++i;
        for (int k = 0; k < need; ++k, ++i) {
            if (i == n)
                return true;
            const unsigned b = p[i];
            if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF))
                return false;
        }
    }
    return true;
}

struct Outcome {
    std::vector<SseEvent> events;
    bool failed = false;
};

Outcome readWhole(std::string_view stream)
{
    Outcome out;
    SseParser parser;
    try {
        parser.feedUtf8(QByteArrayView(stream.data(), qsizetype(stream.size())), out.events);
    } catch (const MalformedJson&) {
        out.failed = true;
    } catch (const JsonTooDeep&) {
        out.failed = true;
    }
    return out;
}

// Chunk sizes from a small generator seeded by the input, so a failing input replays exactly.
Outcome readChunked(std::string_view stream, std::uint8_t seed, bool& utf8Ok)
{
    Outcome out;
    SseParser parser;
    Utf8Validator utf8;
    std::uint32_t state = seed * 2654435761u + 1;
    size_t pos = 0;
    utf8Ok = true;
    while (pos < stream.size()) {
        state = state * 1103515245u + 12345u;
        // Mostly tiny pieces (where CR LF pairs and blank lines get split), now and then a big one.
        const size_t size = (state >> 16) % 8 == 0 ? 1 + (state >> 8) % 4096 : 1 + (state >> 16) % 5;
        const size_t take = std::min(size, stream.size() - pos);
        const QByteArrayView chunk(stream.data() + pos, qsizetype(take));
        pos += take;
        utf8Ok = utf8.feed(chunk) && utf8Ok;
        // After a malformed block the parser is done, but the validator still reads to the end:
        // its verdict is compared with one over the whole stream.
        if (out.failed)
            continue;
        try {
            // Alternate the two ways of taking events, as the run stream and the tests do.
            if (state & 0x100) {
                parser.feedUtf8(chunk, out.events);
            } else {
                parser.feed(chunk);
                while (auto event = parser.next())
                    out.events.push_back(std::move(*event));
            }
        } catch (const MalformedJson&) {
            out.failed = true;
        } catch (const JsonTooDeep&) {
            out.failed = true;
        }
    }
    return out;
}

bool sameEvents(const std::vector<SseEvent>& a, const std::vector<SseEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].json() != b[i].json())
            return false;
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A block read from a stream gives what the block read on its own gives, whichever way the
// parser takes it inside (the back end's text deltas have a path of their own).
void checkStreamedBlock(const std::string& block)
{
    // 0: read, 1: MalformedJson, 2: JsonTooDeep.
    const auto outcome = [](auto&& read) {
        try {
            read();
        } catch (const MalformedJson&) {
            return 1;
        } catch (const JsonTooDeep&) {
            return 2;
        }
        return 0;
    };
    std::optional<SseEvent> alone;
    std::vector<SseEvent> streamed;
    const int aloneFailed = outcome([&] { alone = SseParser::parseBlock(block); });
    const std::string stream = block + "\n\n";
    SseParser parser;
    const int streamedFailed =
        outcome([&] { parser.feedUtf8(QByteArrayView(stream.data(), qsizetype(stream.size())), streamed); });
    if (streamedFailed != aloneFailed)
        std::abort();
    if (aloneFailed)
        return;
    if (streamed.size() != (alone ? 1u : 0u))
        std::abort();
    if (alone) {
        const SseEvent& e = streamed[0];
        if (e.type != alone->type || e.content != alone->content || e.typeInData != alone->typeInData ||
            e.json() != alone->json())
            std::abort();
    }
}

// One data line holding text: the event's object must be what Boost.JSON reads from it, or
// the text kept under "raw" when it is not JSON.
void checkObjectReading(std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return;
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    if (text.empty())
        return;
    std::string block = "data: ";
    block.append(text);
    checkStreamedBlock(block);
    checkStreamedBlock("event: token\n" + block);
    std::optional<SseEvent> event;
    try {
        event = SseParser::parseBlock(block);
    } catch (const MalformedJson&) {
        return;  // a "type" that is not a text: nothing to compare
    } catch (const JsonTooDeep&) {
        return;  // refused out loud; Boost.JSON's own depth limit differs
    }
    if (!event)
        std::abort();
    boost::system::error_code ec;
    const boost::json::value reference = boost::json::parse(boost::json::string_view(text.data(), text.size()), ec);
    const boost::json::object got = event->json();
    if (ec) {
        const auto* raw = got.if_contains("raw");
        if (!raw || !raw->is_string() || std::string_view(raw->get_string()) != text)
            std::abort();
    } else if (reference.is_object()) {
        if (got != reference.get_object())
            std::abort();
    } else if (!got.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    bool chunkedUtf8 = true;
    const Outcome chunked = readChunked(stream, data[0], chunkedUtf8);
    if (chunkedUtf8 != validUtf8Prefix(stream))
        std::abort();
    Utf8Validator whole;
    if (whole.feed(QByteArrayView(stream.data(), qsizetype(stream.size()))) != chunkedUtf8)
        std::abort();

    const Outcome once = readWhole(stream);
    if (once.failed != chunked.failed || !sameEvents(once.events, chunked.events))
        std::abort();

    checkObjectReading(stream);
    return 0;
}
