// Time-based one-time codes as authenticator apps make them: HMAC-SHA1 over the count of
// 30-second steps since the epoch, six digits, the shared key written in base32.
#pragma once

#include <cstdint>
#include <string>

namespace devserver {

std::string sha1(const std::string& data);  // the 20-byte digest
std::string hmacSha1(const std::string& key, const std::string& message);
std::string base32Encode(const std::string& bytes);
std::string base32Decode(const std::string& text);  // blanks and "=" ignored; empty when invalid
// The six-digit code of a base32 key for a step number.
std::string totpCode(const std::string& base32Secret, uint64_t step);
// True when the code is the one of the current step or of the step just before or after it (a
// phone's clock a little off, a code typed as it changes).
bool totpCodeValid(const std::string& base32Secret, const std::string& code);

}  // namespace devserver
