/*
 * Computes and checks time-based one-time codes. A check turns the clock into a 30-second step,
 * and for each step tried the secret is decoded from base32 and used as the HMAC-SHA-1 key over
 * the step number, whose result is cut down to six digits. The functions share no mutable state,
 * so they can be called in any order and from several threads. Digests are raw bytes in strings,
 * not hex text.
 */
#include "totp.h"

#include <array>
#include <cctype>
#include <ctime>

namespace devserver {

namespace {

// Needs n between 1 and 31, since shifting a 32-bit value by 32 is undefined. The callers here use
// 1, 5 and 30.
uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

std::string sha1(const std::string& data)
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string msg = data;
    const uint64_t bits = uint64_t(data.size()) * 8;
    msg += char(0x80);
    // Leaves exactly eight bytes for the length in the last block. A 3-byte message fills one
    // block of 64, while a 56-byte one already has 57 bytes with the marker and grows to 128.
    while (msg.size() % 64 != 56)
        msg += char(0);
    for (int i = 7; i >= 0; --i)
        msg += char((bits >> (i * 8)) & 0xff);
    for (size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        std::array<uint32_t, 80> w{};
        // The casts to uint8_t matter: where char is signed, a byte from 0x80 up would otherwise
        // spread ones over the higher bytes.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(uint8_t(msg[chunk + 4 * i])) << 24 | uint32_t(uint8_t(msg[chunk + 4 * i + 1])) << 16 |
                   uint32_t(uint8_t(msg[chunk + 4 * i + 2])) << 8 | uint32_t(uint8_t(msg[chunk + 4 * i + 3]));
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string out;
    for (uint32_t v : h)
        for (int i = 3; i >= 0; --i)
            out += char((v >> (i * 8)) & 0xff);
    return out;
}

std::string hmacSha1(const std::string& key, const std::string& message)
{
    // Only keys longer than a 64-byte block are hashed first, down to 20 bytes; the result is then
    // zero-filled to the block size.
    std::string k = key.size() > 64 ? sha1(key) : key;
    k.resize(64, char(0));
    std::string inner(64, char(0)), outer(64, char(0));
    for (int i = 0; i < 64; ++i) {
        inner[i] = char(k[i] ^ 0x36);
        outer[i] = char(k[i] ^ 0x5c);
    }
    return sha1(outer + sha1(inner + message));
}

// Collects bits and emits a letter for every five. The byte 0x66 gives 01100, "M", and the
// remaining 110 is filled up to 11000, "Y". No "=" padding is added.
std::string base32Encode(const std::string& bytes)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const char ch : bytes) {
        buffer = (buffer << 8) | uint8_t(ch);
        bits += 8;
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0)
        out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

// Accepts lower case and skips spaces, hyphens and padding. Any other character outside the
// alphabet discards the whole result, so bad input looks the same as empty input. Leftover bits
// are dropped: "MY" holds ten bits and yields the one byte 0x66.
std::string base32Decode(const std::string& text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const char raw : text) {
        if (raw == ' ' || raw == '=' || raw == '-')
            continue;
        const char ch = char(std::toupper(static_cast<unsigned char>(raw)));
        int value = -1;
        for (int i = 0; i < 32; ++i)
            if (kBase32[i] == ch)
                value = i;
        if (value < 0)
            return {};
        buffer = (buffer << 5) | uint32_t(value);
        bits += 5;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return out;
}

std::string totpCode(const std::string& base32Secret, uint64_t step)
{
    std::string counter(8, char(0));
    // Writes the step with its most significant byte first, as the standard requires.
    for (int i = 7; i >= 0; --i) {
        counter[i] = char(step & 0xff);
        step >>= 8;
    }
    const std::string mac = hmacSha1(base32Decode(base32Secret), counter);
    // The low four bits give an offset from 0 to 15, so the four bytes read end at index 18 at
    // most, within the 20-byte digest. Masking the top bit leaves a 31-bit number.
    const int offset = mac[19] & 0x0f;
    const uint32_t binary = (uint32_t(uint8_t(mac[offset])) & 0x7f) << 24 | uint32_t(uint8_t(mac[offset + 1])) << 16 |
                            uint32_t(uint8_t(mac[offset + 2])) << 8 | uint32_t(uint8_t(mac[offset + 3]));
    std::string code = std::to_string(binary % 1'000'000);
    // Restores leading zeros: a number of 5000042 leaves 42 and becomes "000042".
    return std::string(6 - code.size(), '0') + code;
}

bool totpCodeValid(const std::string& base32Secret, const std::string& code)
{
    if (base32Secret.empty() || code.size() != 6)
        return false;
    const uint64_t step = uint64_t(std::time(nullptr)) / 30;
    // Also accepts the neighbouring steps, to allow for clock drift and typing time. At Unix time
    // 100 the step is 3, so codes for steps 2 to 4 pass.
    for (const uint64_t s : {step - 1, step, step + 1})
        if (totpCode(base32Secret, s) == code)
            return true;
    return false;
}

}  // namespace devserver
