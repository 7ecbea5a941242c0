#pragma once
// Checks a UTF-8 byte stream chunk by chunk, carrying a character split between two chunks
// over to the next one. Run streams are parsed as bytes (see SseParser) and only checked here,
// so a reply's text is never converted twice.

#include <QByteArrayView>
#include <cstdint>

class Utf8Validator {
public:
    // False once the stream holds a byte sequence that is not UTF-8 (it stays false).
    bool feed(QByteArrayView chunk);
    bool ok() const { return !m_bad; }

private:
    int m_need = 0;               // continuation bytes still expected
    std::uint8_t m_lower = 0x80;  // allowed range of the next continuation byte
    std::uint8_t m_upper = 0xBF;
    bool m_bad = false;
};
