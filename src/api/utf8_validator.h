#pragma once
// Checks a UTF-8 byte stream chunk by chunk, carrying a character split between two chunks
// over to the next one. Run streams are parsed as bytes (see SseParser) and only checked here,
// so a reply's text is never converted twice.

#include <QByteArrayView>
#include <cstdint>

class Utf8Validator {
public:
    // False once the stream holds a byte sequence that is not UTF-8 (it stays false).
    bool feed(QByteArrayView chunk)
    {
        // A stream that arrives byte by byte brings nearly always one ASCII byte between two
        // characters: answered here, without a call.
        if (chunk.size() == 1 && m_need == 0 && static_cast<signed char>(chunk.front()) >= 0)
            return !m_bad;
        return feedRun(chunk);
    }
    bool ok() const { return !m_bad; }

private:
    bool feedRun(QByteArrayView chunk);

    int m_need = 0;               // continuation bytes still expected
    std::uint8_t m_lower = 0x80;  // allowed range of the next continuation byte
    std::uint8_t m_upper = 0xBF;
    bool m_bad = false;
};
