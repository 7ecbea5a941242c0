#include "api/sse_parser.h"

#include "api/content_limits.h"
#include "api/json_read.h"

#include <algorithm>
#include <bit>
#include <new>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A fast reader for the flat objects that make up nearly all of a run's events, such as
// {"type":"token","content":"…"}: string, true/false/null and small whole-number values only.
// It accepts only what boost::json reads the same way and leaves everything else (nesting,
// fractions, exponents, \u escapes, duplicate keys, anything malformed) to the full parser, so
// the result never differs.
namespace flat {

constexpr int kMaxFields = 16;

// Left uninitialised on purpose: parse() fills each field it counts.
struct Field {
    const char* key;
    const char* text;  // raw bytes between the quotes, for a text
    std::uint32_t keySize;
    std::uint32_t textSize;
    std::int64_t number;
    char kind;  // 's' text, 'i' whole number, 't' true, 'f' false, 'n' null
    bool keyEscaped;
    bool textEscaped;
};

inline const char* skipWs(const char* p, const char* e)
{
    while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    return p;
}

// Moves p past a string body (p just after the opening quote) and stops after the closing
// quote. False for anything the fast path does not take.
inline bool scanString(const char*& p, const char* e, std::string_view& body, bool& escaped)
{
    const char* start = p;
    escaped = false;
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (p < e) {
        [[maybe_unused]] bool looked = false;  // the vector step already stopped at a flagged byte
#if defined(__SSE2__)
        // Sixteen bytes at a time where the vector unit is there: a signed compare below 0x20
        // flags the controls and every byte of a multi-byte character at once.
        if (e - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            if (!mask) {
                p += 16;
                continue;
            }
            p += std::countr_zero(mask);
            looked = true;
        }
#endif
        // Jump over plain ASCII eight bytes at a time, to the first byte that is a quote, a
        // backslash, a control or part of a multi-byte character. The lowest flagged byte of
        // the mask is always a true match.
        if constexpr (std::endian::native == std::endian::little) {
            if (!looked && e - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                const std::uint64_t quote = w ^ (ones * '"');
                const std::uint64_t slash = w ^ (ones * '\\');
                const std::uint64_t special =
                    (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w) | w) & highs;
                if (!special) {
                    p += 8;
                    continue;
                }
                p += std::countr_zero(special) >> 3;
            }
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            body = std::string_view(start, size_t(p - start));
            ++p;
            return true;
        }
        if (c == '\\') {
            if (p + 1 >= e)
                return false;
            switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                escaped = true;
                p += 2;
                continue;
            default: return false;  // \u and anything invalid
            }
        }
        if (c < 0x20)
            return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Well-formed UTF-8 only (no overlong forms, surrogates or values above U+10FFFF).
        const auto at = [&](int i) { return static_cast<unsigned char>(p[i]); };
        if (c >= 0xC2 && c <= 0xDF) {
            if (p + 1 >= e || (at(1) & 0xC0) != 0x80)
                return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (p + 2 >= e)
                return false;
            const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (at(1) < lo || at(1) > hi || (at(2) & 0xC0) != 0x80)
                return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (p + 3 >= e)
                return false;
            const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            if (at(1) < lo || at(1) > hi || (at(2) & 0xC0) != 0x80 || (at(3) & 0xC0) != 0x80)
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return false;
}

// The text of a body with simple escapes, decoded into buffer.
inline std::string_view unescape(std::string_view body, std::string& buffer)
{
    buffer.clear();
    // The runs between escapes are copied whole; scanString made sure every backslash is
    // followed by one of the simple escapes.
    size_t i = 0;
    for (;;) {
        const size_t slash = body.find('\\', i);
        if (slash == std::string_view::npos) {
            buffer.append(body.data() + i, body.size() - i);
            return buffer;
        }
        buffer.append(body.data() + i, slash - i);
        char c = body[slash + 1];
        switch (c) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default: break;  // '"', '\\', '/'
        }
        buffer.push_back(c);
        i = slash + 2;
    }
}

// The fields of a flat object, in the order written.
struct Reading {
    Field fields[kMaxFields];
    int count = 0;
};

// Reads s as a flat object into r; false for anything the fast path does not take.
bool scan(std::string_view s, Reading& r)
{
    const char* p = s.data();
    const char* const e = p + s.size();
    Field* const fields = r.fields;
    int& n = r.count;
    n = 0;
    p = skipWs(p, e);
    if (p >= e || *p != '{')
        return false;
    p = skipWs(p + 1, e);
    if (p < e && *p == '}') {
        ++p;
    } else {
        for (;;) {
            if (n == kMaxFields || p >= e || *p != '"')
                return false;
            Field& f = fields[n++];
            ++p;
            std::string_view key;
            if (!scanString(p, e, key, f.keyEscaped))
                return false;
            f.key = key.data();
            f.keySize = std::uint32_t(key.size());
            p = skipWs(p, e);
            if (p >= e || *p != ':')
                return false;
            p = skipWs(p + 1, e);
            if (p >= e)
                return false;
            const char c = *p;
            if (c == '"') {
                ++p;
                f.kind = 's';
                std::string_view text;
                if (!scanString(p, e, text, f.textEscaped))
                    return false;
                f.text = text.data();
                f.textSize = std::uint32_t(text.size());
            } else if (c == 't' || c == 'f' || c == 'n') {
                const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
                if (size_t(e - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
                    return false;
                p += word.size();
                f.kind = c;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const bool negative = c == '-';
                if (negative)
                    ++p;
                const char* digits = p;
                std::int64_t v = 0;
                // Past 18 digits the value is no longer needed (the full parser takes over) and
                // would overflow: only the digits are counted.
                while (p < e && *p >= '0' && *p <= '9') {
                    if (p - digits < 18)
                        v = v * 10 + (*p - '0');
                    ++p;
                }
                const size_t count = size_t(p - digits);
                // No leading zeros, at most 18 digits (always an int64), no "-0", no fraction or
                // exponent: the full parser decides those.
                if (count == 0 || count > 18 || (count > 1 && *digits == '0') || (negative && v == 0))
                    return false;
                if (p < e && (*p == '.' || *p == 'e' || *p == 'E'))
                    return false;
                f.kind = 'i';
                f.number = negative ? -v : v;
            } else {
                return false;
            }
            p = skipWs(p, e);
            if (p >= e)
                return false;
            if (*p == ',') {
                p = skipWs(p + 1, e);
                continue;
            }
            if (*p != '}')
                return false;
            ++p;
            break;
        }
    }
    return skipWs(p, e) == e;
}

// Builds the object of a reading. False on a repeated key, which the full parser decides. On
// success, type is the text of a "type" key written without escapes (the decoded text is then
// the bytes as they stand), so that the caller need not look it up again; otherwise it is left
// as it was.
bool build(const Reading& r, boost::json::object& out, std::optional<std::string_view>& type)
{
    const Field* const fields = r.fields;
    const int n = r.count;
    thread_local std::string keyBuffer, textBuffer;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const Field& f = fields[i];
        std::string_view key(f.key, f.keySize);
        if (f.keyEscaped)
            key = unescape(key, keyBuffer);
        bool added = false;
        switch (f.kind) {
        case 's': {
            std::string_view text(f.text, f.textSize);
            if (f.textEscaped)
                text = unescape(text, textBuffer);
            added = out.emplace(key, boost::json::string_view(text)).second;
            break;
        }
        case 'i': added = out.emplace(key, f.number).second; break;
        case 't': added = out.emplace(key, true).second; break;
        case 'f': added = out.emplace(key, false).second; break;
        default: added = out.emplace(key, nullptr).second; break;
        }
        if (!added)
            return false;  // a repeated key
    }
    for (int i = 0; i < n; ++i) {
        const Field& f = fields[i];
        if (f.kind == 's' && !f.keyEscaped && !f.textEscaped && std::string_view(f.key, f.keySize) == "type") {
            type = std::string_view(f.text, f.textSize);
            break;
        }
    }
    return true;
}

}  // namespace flat

// Where events' JSON lives. Every event builds an object with a few keys and texts and gives
// them back soon after, so small blocks are recycled through per-thread free lists instead of
// going to the general heap each time. Blocks are ordinary operator new memory: any thread may
// free any block (it lands in that thread's list), a full list hands blocks back to the heap,
// and a thread's lists are emptied when it ends. The resource itself is never destroyed, so a
// value that outlives everything else can still be freed. Objects built here behave like any
// other; assigning one into an object of another storage copies it, as Boost.JSON always does.
class EventHeap final : public boost::json::memory_resource {
public:
    static boost::json::storage_ptr storage()
    {
        static EventHeap* const heap = new EventHeap;  // never destroyed, on purpose
        return boost::json::storage_ptr(heap);
    }

private:
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t kClasses = 16;            // blocks of 16 to 256 bytes
    static constexpr std::size_t kKeepBytes = 256 * 1024;  // what a thread keeps per class

    struct Lists {
        void* head[kClasses] = {};
        std::uint32_t count[kClasses] = {};
        ~Lists()
        {
            alive() = false;
            for (void* p : head) {
                while (p) {
                    void* next = *static_cast<void**>(p);
                    ::operator delete(p);
                    p = next;
                }
            }
        }
    };
    // Trivially destructible, so it can still be read while thread-local objects are destroyed.
    static bool& alive()
    {
        thread_local bool value = true;
        return value;
    }
    static Lists* lists()
    {
        if (!alive())
            return nullptr;
        thread_local Lists l;
        return &l;
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (bytes <= kStep * kClasses && alignment <= kStep) {
            const std::size_t c = bytes == 0 ? 0 : (bytes - 1) / kStep;
            if (Lists* l = lists(); l && l->head[c]) {
                void* p = l->head[c];
                l->head[c] = *static_cast<void**>(p);
                --l->count[c];
                return p;
            }
            return ::operator new((c + 1) * kStep);
        }
        if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return ::operator new(bytes, std::align_val_t(alignment));
        return ::operator new(bytes);
    }

    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        if (bytes <= kStep * kClasses && alignment <= kStep) {
            const std::size_t c = bytes == 0 ? 0 : (bytes - 1) / kStep;
            if (Lists* l = lists(); l && (l->count[c] + 1) * (c + 1) * kStep <= kKeepBytes) {
                *static_cast<void**>(p) = l->head[c];
                l->head[c] = p;
                ++l->count[c];
                return;
            }
            ::operator delete(p);
            return;
        }
        if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(p, std::align_val_t(alignment));
        else
            ::operator delete(p);
    }

    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

// flatType: see flat::build; it points into data. reading: data's flat reading, when it has one.
boost::json::object objectOf(std::string_view data, const flat::Reading* reading,
                             std::optional<std::string_view>& flatType)
{
    if (reading) {
        boost::json::object o(EventHeap::storage());
        if (flat::build(*reading, o, flatType))
            return o;
        flatType.reset();
    }
    // One parser per thread, reused: it keeps its working memory between events instead of
    // setting it up again for every block.
    thread_local boost::json::parser parser({}, JsonRead::parseOptions());
    boost::system::error_code ec;
    parser.reset(EventHeap::storage());
    parser.write(data.data(), data.size(), ec);
    if (ec == boost::json::error::too_deep) {
        // Not text that merely failed to parse: an event this deep is refused out loud rather
        // than passed on as text, which would lose it without a word.
        parser.reset();
        throw JsonTooDeep();
    }
    if (ec) {
        parser.reset();
        boost::json::object raw(EventHeap::storage());
        raw["raw"] = data;
        return raw;
    }
    boost::json::value v = parser.release();
    if (v.is_object())
        return std::move(v.get_object());
    return {};
}

// Event types repeat endlessly within a stream ("token" above all): hand out shared copies of
// the recent ones instead of decoding and allocating each again.
QString typeText(std::string_view utf8)
{
    struct Entry {
        std::string bytes;
        QString text;
    };
    thread_local std::vector<Entry> cache;
    thread_local size_t lastHit = 0;
    const auto same = [utf8](const std::string& bytes) {
        return bytes.size() == utf8.size() && std::equal(utf8.begin(), utf8.end(), bytes.data());
    };
    if (lastHit < cache.size() && same(cache[lastHit].bytes))
        return cache[lastHit].text;
    for (size_t i = 0; i < cache.size(); ++i) {
        if (same(cache[i].bytes)) {
            lastHit = i;
            return cache[i].text;
        }
    }
    QString text = JsonRead::toQString(utf8);
    if (utf8.size() > 64)
        return text;
    if (cache.size() < 64) {
        cache.push_back({std::string(utf8), text});
        lastHit = cache.size() - 1;
    } else {
        // Replace a slot round-robin so that a stream of unusual types cannot grow the cache.
        thread_local size_t next = 0;
        cache[next] = {std::string(utf8), text};
        lastHit = next;
        next = (next + 1) % cache.size();
    }
    return text;
}

void makeTextDelta(bool token, bool typeInData, std::string_view body, bool escaped, std::optional<SseEvent>& out)
{
    SseEvent& ev = out.emplace();
    // Literals: copying and dropping them touches no reference count.
    ev.type = token ? QStringLiteral("token") : QStringLiteral("reasoning");
    ev.typeInData = typeInData;
    if (escaped)
        flat::unescape(body, ev.content.emplace());
    else
        ev.content.emplace(body);
}

bool isTextDeltaType(std::string_view type)
{
    return type == "token" || type == "reasoning";
}

// Makes out the event of a text delta (see SseEvent::content); false, leaving out alone, when
// the reading is any other object. Only the two shapes the back end writes are taken: an event: line naming the type
// with {"content": …}, or {"type": …, "content": …} with no event: line. Every other shape (an
// extra field, another order, a key or type written with escapes) builds its object as before.
bool textDelta(const flat::Reading& r, const std::optional<std::string_view>& eventType, std::optional<SseEvent>& out)
{
    const auto isText = [](const flat::Field& f, std::string_view key) {
        return f.kind == 's' && !f.keyEscaped && std::string_view(f.key, f.keySize) == key;
    };
    const flat::Field* content = nullptr;
    std::string_view type;
    if (eventType) {
        if (r.count != 1 || !isText(r.fields[0], "content") || !isTextDeltaType(*eventType))
            return false;
        content = &r.fields[0];
        type = *eventType;
    } else {
        if (r.count != 2 || !isText(r.fields[0], "type") || r.fields[0].textEscaped || !isText(r.fields[1], "content"))
            return false;
        type = std::string_view(r.fields[0].text, r.fields[0].textSize);
        if (!isTextDeltaType(type))
            return false;
        content = &r.fields[1];
    }
    makeTextDelta(type.size() == 5, !eventType, std::string_view(content->text, content->textSize),
                  content->textEscaped, out);
    return true;
}

// The two framings the back end writes a text delta in, up to the opening quote of its content.
struct DeltaFrame {
    std::string_view head;
    bool token;
    bool typeInData;
};
constexpr DeltaFrame kDeltaFrames[] = {
    {"data: {\"type\":\"token\",\"content\":\"", true, true},
    {"event: token\ndata: {\"content\":\"", true, false},
    {"data: {\"type\":\"reasoning\",\"content\":\"", false, true},
    {"event: reasoning\ndata: {\"content\":\"", false, false},
};

// memchr for the few bytes of a small chunk costs more than looking at them.
bool contains(const char* p, size_t n, char c)
{
    if (n < 16) {
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == c)
                return true;
        }
        return false;
    }
    return std::memchr(p, c, n) != nullptr;
}

// The rest of feed, kept apart so that the path for tiny pieces stays cheap to enter. Returns
// whether the new bytes hold an LF, without which no block can end.
// When events are still waiting to be taken, the search position is left where it was.
[[gnu::noinline]] bool appendLines(QByteArrayView chunk, std::string& buffer, size_t& consumed, size_t& scanFrom,
                                   bool waiting)
{
    // Compact before growing, and only when the consumed prefix is worth moving.
    if (consumed == buffer.size()) {
        buffer.clear();
        consumed = scanFrom = 0;
    } else if (consumed > 4096 && consumed * 2 > buffer.size()) {
        buffer.erase(0, consumed);
        scanFrom -= consumed;
        consumed = 0;
    }
    // A CR LF pair split between two chunks folds like one inside a chunk, so that a blank line
    // written as CR LF always ends its block.
    if (buffer.size() > consumed && buffer.back() == '\r' && chunk.front() == '\n') {
        buffer.pop_back();
        // The search must look again at the LF before the dropped CR, which may be the first
        // LF of the blank line this chunk completes.
        scanFrom = std::min(scanFrom, buffer.size());
    }
    const size_t appendAt = buffer.size();
    buffer.append(chunk.data(), size_t(chunk.size()));
    // Fold CR LF into LF in the new bytes only; earlier bytes were folded when they came.
    if (contains(buffer.data() + appendAt, buffer.size() - appendAt, '\r')) {
        size_t w = appendAt;
        for (size_t r = appendAt; r < buffer.size(); ++r) {
            if (buffer[r] == '\r' && r + 1 < buffer.size() && buffer[r + 1] == '\n')
                continue;
            buffer[w++] = buffer[r];
        }
        buffer.resize(w);
    }
    // Every blank line before the new bytes has been cut already, so without an LF among them
    // no block can end here.
    if (!contains(buffer.data() + appendAt, buffer.size() - appendAt, '\n')) {
        if (!waiting)
            scanFrom = buffer.size();
        return waiting;
    }
    if (scanFrom > 0 && scanFrom > consumed)
        --scanFrom;  // the last byte seen may be the first LF of a pair
    return true;
}

}  // namespace

boost::json::object SseEvent::json() const
{
    if (!content)
        return data;
    boost::json::object o;
    if (typeInData) {
        const QByteArray t = type.toUtf8();
        o.emplace("type", boost::json::string_view(t.constData(), size_t(t.size())));
    }
    o.emplace("content", boost::json::string_view(*content));
    return o;
}

SseParser::SseParser() : SseParser(ContentLimits::current().eventBytes) {}

SseParser::SseParser(qsizetype maxEventBytes) : m_limit(size_t(std::max<qsizetype>(maxEventBytes, 1)))
{
    updateHeldRoom();
}

void SseParser::takeHeld()
{
    if (m_heldCount == 0)
        return;
    // Held bytes came while no block could end and nothing was skipped, and they keep the
    // unfinished block within its limit (see updateHeldRoom()).
    m_buffer.append(m_held, m_heldCount);
    m_scanFrom = m_buffer.size();
    m_heldCount = 0;
    m_heldRoom = 0;
}

void SseParser::updateHeldRoom()
{
    const size_t unfinished = m_buffer.size() - m_consumed;
    if (m_mayEnd || m_skipping || m_cutReady || m_heldCount || unfinished >= m_limit)
        m_heldRoom = m_heldCount;
    else
        m_heldRoom = std::uint32_t(std::min<size_t>(kHeldBytes, m_limit - unfinished));
}

std::vector<SseEvent> SseParser::feed(const QString& chunk)
{
    std::vector<SseEvent> out;
    const QByteArray utf8 = chunk.toUtf8();
    feedUtf8(utf8, out);
    return out;
}

void SseParser::feedUtf8(QByteArrayView chunk, std::vector<SseEvent>& out)
{
    feed(chunk);
    while (auto ev = next())
        out.push_back(std::move(*ev));
}

void SseParser::feedPiece(QByteArrayView chunk)
{
    takeHeld();
    feedBuffered(chunk);
    updateHeldRoom();
}

void SseParser::feedBuffered(QByteArrayView chunk)
{
    if (m_skipping)
        chunk = skip(chunk);
    if (chunk.isEmpty())
        return;
    // A small piece without CR or LF can neither end a block nor finish a CR LF pair: it is only
    // kept. A stream that arrives in tiny pieces takes this path for nearly every piece.
    if (chunk.size() <= 16) {
        bool lineBreak = false;
        for (const char c : chunk)
            lineBreak |= c == '\n' || c == '\r';
        if (!lineBreak && !m_mayEnd) {
            if (chunk.size() == 1)
                m_buffer.push_back(chunk.front());
            else
                m_buffer.append(chunk.data(), size_t(chunk.size()));
            m_scanFrom = m_buffer.size();
            if (m_buffer.size() - m_consumed > m_limit)
                startSkipping();
            return;
        }
    }
    m_mayEnd = appendLines(chunk, m_buffer, m_consumed, m_scanFrom, m_mayEnd);
    // Without an LF nothing can be complete, so what is buffered is one unfinished block. With
    // one, cut() looks at the unfinished rest once the complete blocks are taken.
    if (!m_mayEnd && m_buffer.size() - m_consumed > m_limit)
        startSkipping();
}

void SseParser::startSkipping()
{
    const std::string_view rest = std::string_view(m_buffer).substr(m_consumed);
    // CR LF pairs are folded already; only a CR at the very end may still meet its LF.
    m_skipHeldCr = !rest.empty() && rest.back() == '\r';
    const size_t end = rest.size() - (m_skipHeldCr ? 1 : 0);
    m_skipAfterLf = end > 0 && rest[end - 1] == '\n';
    m_skipped = rest.size();
    m_skipping = true;
    std::string().swap(m_buffer);  // gives the memory back
    m_consumed = m_scanFrom = 0;
    m_deltaQuoteEnd = 0;
}

QByteArrayView SseParser::skip(QByteArrayView chunk)
{
    const qsizetype n = chunk.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = chunk[i];
        if (m_skipHeldCr) {
            m_skipHeldCr = false;
            if (c == '\n') {
                // The held CR and this LF are one line end.
                if (m_skipAfterLf) {
                    m_cutReady = m_skipped + size_t(i) + 1;
                    m_skipping = false;
                    m_mayEnd = true;
                    return chunk.sliced(i + 1);
                }
                m_skipAfterLf = true;
                continue;
            }
            m_skipAfterLf = false;  // a lone CR is an ordinary byte
        }
        if (c == '\r') {
            m_skipHeldCr = true;
        } else if (c == '\n') {
            if (m_skipAfterLf) {
                m_cutReady = m_skipped + size_t(i) + 1;
                m_skipping = false;
                m_mayEnd = true;
                return chunk.sliced(i + 1);
            }
            m_skipAfterLf = true;
        } else {
            m_skipAfterLf = false;
        }
    }
    m_skipped += size_t(n);
    return {};
}

size_t SseParser::framedTextDelta(std::optional<SseEvent>& out)
{
    const char* const begin = m_buffer.data() + m_consumed;
    const char* const end = m_buffer.data() + m_buffer.size();
    const DeltaFrame* frame = nullptr;
    const char* p = nullptr;
    bool escaped = m_deltaEscaped;
    if (m_deltaQuoteEnd) {
        frame = &kDeltaFrames[m_deltaFrame];
        p = begin + m_deltaQuoteEnd;
    } else {
        const size_t available = size_t(end - begin);
        for (const DeltaFrame& f : kDeltaFrames) {
            if (available > f.head.size() && std::memcmp(begin, f.head.data(), f.head.size()) == 0) {
                frame = &f;
                break;
            }
        }
        if (!frame)
            return 0;
        p = begin + frame->head.size();
        std::string_view body;
        if (!flat::scanString(p, end, body, escaped))
            return 0;
    }
    if (end - p < 3) {
        // The content is whole but its blank line is still to come (bytes that arrive one by
        // one meet this at every delta): kept, so that the content is not scanned again.
        m_deltaQuoteEnd = std::uint32_t(p - begin);
        m_deltaFrame = std::uint8_t(frame - kDeltaFrames);
        m_deltaEscaped = escaped;
        return 0;
    }
    m_deltaQuoteEnd = 0;
    if (p[0] != '}' || p[1] != '\n' || p[2] != '\n')
        return 0;
    const char* const body = begin + frame->head.size();
    makeTextDelta(frame->token, frame->typeInData, std::string_view(body, size_t(p - 1 - body)), escaped, out);
    return size_t(p + 1 - begin);
}

std::optional<SseEvent> SseParser::cut()
{
    // Every path returns this one object, so that the event is built where the caller takes it
    // instead of being moved on.
    std::optional<SseEvent> out;
    struct RoomAfterwards {
        SseParser* parser;
        ~RoomAfterwards() { parser->updateHeldRoom(); }
    } roomAfterwards{this};
    if (m_cutReady) {
        out.emplace().cutBytes = qsizetype(m_cutReady);
        m_cutReady = 0;
        return out;
    }
    while (m_mayEnd) {
        // Nearly every event is a text delta in one of two fixed framings: read at once, without
        // looking for lines first.
        if (const size_t size = framedTextDelta(out); size && size <= m_limit) {
            m_consumed += size + 2;
            m_scanFrom = m_consumed;
            return out;
        }
        out.reset();
        const std::string_view all(m_buffer);
        const size_t pair = all.find("\n\n", std::max(m_scanFrom, m_consumed));
        if (pair == std::string_view::npos) {
            m_scanFrom = all.size();
            m_mayEnd = false;
            if (all.size() - m_consumed > m_limit)
                startSkipping();
            break;
        }
        const std::string_view block = all.substr(m_consumed, pair - m_consumed);
        m_consumed = pair + 2;
        m_deltaQuoteEnd = 0;
        m_scanFrom = m_consumed;
        if (block.size() > m_limit) {
            // Complete, but too long to take: it is left unread all the same.
            out.emplace().cutBytes = qsizetype(block.size() + 2);
            return out;
        }
        try {
            parseBlockInto(block, out);
        } catch (...) {
            m_buffer.clear();
            m_consumed = m_scanFrom = 0;
            m_deltaQuoteEnd = 0;
            m_mayEnd = false;
            throw;
        }
        if (out)
            return out;
    }
    return out;
}

std::optional<SseEvent> SseParser::parseBlock(std::string_view block)
{
    std::optional<SseEvent> out;
    parseBlockInto(block, out);
    return out;
}

void SseParser::parseBlockInto(std::string_view block, std::optional<SseEvent>& out)
{
    std::optional<std::string_view> eventType;
    // Nearly every block has one data line: it is parsed in place, and joined lines are built
    // only when a second one comes.
    std::string_view data;
    std::string joined;
    bool multiLine = false;
    size_t pos = 0;
    while (pos <= block.size()) {
        size_t nl = block.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = block.size();
        std::string_view line = block.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ':')
            continue;
        if (startsWith(line, "event:")) {
            eventType = trimmed(line.substr(6));
        } else if (startsWith(line, "data:")) {
            std::string_view rest = line.substr(5);
            while (!rest.empty() && isSpace(rest.front()))
                rest.remove_prefix(1);
            // Lines join with one LF; an empty data line between two texts leaves a single LF
            // and one before the first text adds nothing.
            if (data.empty() && !multiLine) {
                data = rest;
                continue;
            }
            if (!multiLine) {
                joined.assign(data);
                multiLine = true;
            }
            if (!joined.empty() && joined.back() != '\n')
                joined.push_back('\n');
            joined.append(rest);
            data = joined;
        }
    }
    if (!eventType && data.empty())
        return;
    std::optional<std::string_view> flatType;
    flat::Reading reading;
    const bool isFlat = !data.empty() && flat::scan(data, reading);
    if (isFlat && textDelta(reading, eventType, out))
        return;
    // Built in place: assigning would copy it out of the events' storage.
    boost::json::object object =
        data.empty() ? boost::json::object() : objectOf(data, isFlat ? &reading : nullptr, flatType);
    QString type;
    if (eventType)
        type = typeText(*eventType);
    else if (flatType)
        type = typeText(*flatType);
    else if (auto t = JsonRead::optTextView(object, "type"))
        type = typeText(*t);
    else
        type = QStringLiteral("message");
    out.emplace(SseEvent{std::move(type), std::move(object)});
}
