#pragma once
// Cuts a run's server-sent-event stream into events, chunk by chunk as it arrives.
//
// The parser works on UTF-8 bytes: every delimiter of the framing is ASCII, so cutting the
// bytes gives the same blocks as cutting the decoded text, and each event's JSON is parsed
// straight from the bytes with no round trip through UTF-16.

#include <boost/json.hpp>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SseEvent {
    QString type;
    // The event's JSON object; empty for a text delta (see content).
    boost::json::object data;
    // A text delta: a "token" or "reasoning" event whose data is nothing but that type and a
    // "content" text. Such events make up nearly all of a run, so no object is built for them:
    // the decoded content is kept here, as UTF-8, and data stays empty. json() gives the object
    // the stream sent all the same.
    std::optional<std::string> content{};
    bool typeInData = false;  // a text delta's data began with its "type" (no event: line)
    // Not zero: a block of this many bytes was longer than one event may be and was skipped
    // unread. Such an event has an empty type and no data; it still counts as one event of the
    // stream, so that a replay after n events starts where it should.
    qsizetype cutBytes = 0;

    // The data as the stream sent it, for a text delta as much as for any other event.
    boost::json::object json() const;
};

class SseParser {
public:
    // Blocks longer than ContentLimits' eventBytes are skipped (see SseEvent::cutBytes), so the
    // buffer never holds much more than one event, whatever the stream sends.
    SseParser();
    explicit SseParser(qsizetype maxEventBytes);

    // The events of every block the chunk completes, in stream order. Throws MalformedJson when
    // a block's object holds a "type" that is not a text, and JsonTooDeep when its data nests
    // deeper than JsonRead::kMaxDepth (data that is not JSON at all is kept as {"raw": text}).
    std::vector<SseEvent> feed(const QString& chunk);

    // Appends the events completed by a chunk of UTF-8 bytes to out. When a block is malformed
    // the events before it are already in out and the rest of the buffer is dropped; the
    // error is then thrown.
    void feedUtf8(QByteArrayView chunk, std::vector<SseEvent>& out);

    // Takes a chunk of UTF-8 bytes; the events it completes are then taken one at a time with
    // next(), so that each can be handled while its bytes are still in cache.
    void feed(QByteArrayView chunk)
    {
        // A single byte that is neither CR nor LF can neither end a block nor finish a CR LF
        // pair: it is only kept, in a small side buffer that the next larger piece (or the
        // byte that does not fit) moves into the buffer. A stream that arrives byte by byte
        // takes this path nearly always.
        if (chunk.size() == 1 && m_heldCount < m_heldRoom) {
            const char c = chunk.front();
            if (c != '\n' && c != '\r') {
                m_held[m_heldCount++] = c;
                return;
            }
        }
        feedPiece(chunk);
    }

    // The next complete event, or nothing until more bytes come. When a block is malformed the
    // rest of the buffer is dropped and the error is thrown.
    std::optional<SseEvent> next()
    {
        if (!m_mayEnd)
            return std::nullopt;
        return cut();
    }

    // What is buffered after the last complete block.
    qsizetype pendingBytes() const { return qsizetype(m_buffer.size() - m_consumed + m_heldCount); }

    static std::optional<SseEvent> parseBlock(std::string_view block);

private:
    void feedPiece(QByteArrayView chunk);
    void feedBuffered(QByteArrayView chunk);
    // Moves the held bytes into the buffer, as they would have gone one by one.
    void takeHeld();
    // How many bytes may be held from now on: none while a block may be complete or one is
    // being skipped, and never more than the unfinished block may still grow by.
    void updateHeldRoom();
    std::optional<SseEvent> cut();
    // A text delta in one of the back end's two framings at the start of the unfinished part,
    // read straight from the buffer: the length of its block (without the blank line), or 0 for
    // anything else or a block not yet complete, which the general path then reads (to the very
    // same event).
    size_t framedTextDelta(std::optional<SseEvent>& out);
    // parseBlock, building the event in out (left empty for a block without one).
    static void parseBlockInto(std::string_view block, std::optional<SseEvent>& out);
    // Drops the block being buffered, which has grown past the limit, and reads on without
    // keeping anything until the blank line that ends it.
    void startSkipping();
    // The part of the chunk after the blank line that ends the skipped block (empty while the
    // block goes on).
    QByteArrayView skip(QByteArrayView chunk);

    std::string m_buffer;
    size_t m_consumed = 0;  // bytes of m_buffer already cut into blocks
    size_t m_scanFrom = 0;  // where the search for the next blank line resumes
    bool m_mayEnd = false;  // an LF came since the last search, so a block may be complete
    size_t m_limit;         // the longest block that is parsed
    bool m_skipping = false;
    bool m_skipAfterLf = false;  // while skipping: the last byte (CR LF folded) was an LF
    bool m_skipHeldCr = false;   // while skipping: a CR came last; an LF next folds into it
    size_t m_skipped = 0;        // bytes of the block being skipped so far
    size_t m_cutReady = 0;       // a skipped block has ended: its size, for the next event
    // Not 0: the unfinished block is a framed text delta (m_deltaFrame) whose content ends this
    // many bytes after m_consumed, scanned already while its blank line was still to come.
    std::uint32_t m_deltaQuoteEnd = 0;
    std::uint8_t m_deltaFrame = 0;
    bool m_deltaEscaped = false;
    static constexpr std::uint32_t kHeldBytes = 256;
    std::uint32_t m_heldCount = 0;  // bytes in m_held, which come after m_buffer
    std::uint32_t m_heldRoom = 0;   // see updateHeldRoom()
    char m_held[kHeldBytes] = {};
};
