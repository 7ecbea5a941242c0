#pragma once
// Cuts a run's server-sent-event stream into events, chunk by chunk as it arrives.
//
// The parser works on UTF-8 bytes: every delimiter of the framing is ASCII, so cutting the
// bytes gives the same blocks as cutting the decoded text, and each event's JSON is parsed
// straight from the bytes with no round trip through UTF-16.

#include <boost/json.hpp>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <string>
#include <vector>

struct SseEvent {
    QString type;
    boost::json::object data;
};

class SseParser {
public:
    SseParser();

    // The events of every block the chunk completes, in stream order. Throws MalformedJson when
    // a block's object holds a "type" that is not a text.
    std::vector<SseEvent> feed(const QString& chunk);

    // Appends the events completed by a chunk of UTF-8 bytes to out. When a block is malformed
    // the events before it are already in out and the rest of the buffer is dropped; the
    // error is then thrown.
    void feedUtf8(QByteArrayView chunk, std::vector<SseEvent>& out);

    // What is buffered after the last complete block.
    qsizetype pendingBytes() const { return qsizetype(m_buffer.size() - m_consumed); }

    static std::optional<SseEvent> parseBlock(std::string_view block);

private:
    std::string m_buffer;
    size_t m_consumed = 0;  // bytes of m_buffer already cut into blocks
    size_t m_scanFrom = 0;  // where the search for the next blank line resumes
};
