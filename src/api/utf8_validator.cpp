/*
 * Checks bytes with a small state machine: m_need counts the continuation bytes still due, m_lower
 * and m_upper bound the next one. They outlive the call, so a character cut at a chunk's end
 * resumes in the next. True therefore means nothing wrong so far, not that the last character is
 * complete.
 */
#include "api/utf8_validator.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool Utf8Validator::feedRun(QByteArrayView chunk)
{
    if (m_bad)
        return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const auto* end = p + chunk.size();
    while (p < end) {
        if (m_need == 0) {
            // Fast path over ASCII, which is nearly all of a run's framing and JSON: 32 bytes at
            // a time with the vector unit, then eight, while none has its high bit set.
#if defined(__SSE2__)
            while (end - p >= 32) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
                // The OR gathers the high bits of both halves, so one test covers 32 bytes.
                if (_mm_movemask_epi8(_mm_or_si128(a, b)))
                    break;
                p += 32;
            }
#endif
            while (end - p >= 8) {
                std::uint64_t word;
                // memcpy because p may have any alignment.
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ull)
                    break;
                p += 8;
            }
            // Also walks the ASCII bytes ahead of the one that stopped a block loop.
            while (p < end && *p < 0x80)
                ++p;
            if (p == end)
                break;
            const std::uint8_t b = *p++;
            m_lower = 0x80;
            m_upper = 0xBF;
            // C0 and C1 could only start overlong forms, so they fail below, as does a stray
            // continuation byte.
            if (b >= 0xC2 && b <= 0xDF) {
                m_need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_need = 2;
                if (b == 0xE0)
                    m_lower = 0xA0;  // no overlong forms
                else if (b == 0xED)
                    m_upper = 0x9F;  // no surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_need = 3;
                if (b == 0xF0)
                    m_lower = 0x90;
                else if (b == 0xF4)
                    m_upper = 0x8F;  // nothing above U+10FFFF
            } else {
                m_bad = true;
                return false;
            }
        } else {
            const std::uint8_t b = *p++;
            if (b < m_lower || b > m_upper) {
                m_bad = true;
                return false;
            }
            // Only the first continuation byte has a narrowed range: after E0, A0..BF is allowed,
            // then 80..BF again.
            m_lower = 0x80;
            m_upper = 0xBF;
            --m_need;
        }
    }
    return true;
}
