#pragma once
// Salted password hashes for the dictionary's administrator: PBKDF2 with HMAC-SHA-256 (OpenSSL),
// so the clear password is never stored and a stolen dictionary does not give it away cheaply.
#include <array>
#include <cstdint>
#include <string>

namespace adsimpl {

using Sha256Digest = std::array<std::uint8_t, 32>;

// PBKDF2-HMAC-SHA-256 with one output block (32 bytes).
Sha256Digest pbkdf2Sha256(const std::string& password, const std::string& salt, int iterations);

std::string toHex(const std::uint8_t* bytes, std::size_t n);
std::string randomHex(std::size_t bytes);  // from a cryptographic random source

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(const std::string& a, const std::string& b);

}  // namespace adsimpl
