#include "PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace adsimpl {

namespace {

// OpenSSL keeps state per thread (its error queue, its random generators) until the thread ends.
// A program's worker runs detached and may still be ending while the program exits, and a leak
// check at exit then finds that state unreachable. It is released as soon as each call is done.
struct ThreadStateReleased {
    ThreadStateReleased() = default;
    ThreadStateReleased(const ThreadStateReleased&) = delete;
    ThreadStateReleased& operator=(const ThreadStateReleased&) = delete;
    ~ThreadStateReleased() { OPENSSL_thread_stop(); }
};

}  // namespace

Sha256Digest pbkdf2Sha256(const std::string& password, const std::string& salt, int iterations) {
    const ThreadStateReleased released;
    Sha256Digest out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()), out.data()) != 1)
        throw std::runtime_error("Výpočet PBKDF2-HMAC-SHA-256 zlyhal");
    return out;
}

std::string toHex(const std::uint8_t* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string randomHex(std::size_t bytes) {
    const ThreadStateReleased released;
    std::vector<std::uint8_t> raw(bytes);
    if (RAND_bytes(raw.data(), int(raw.size())) != 1) throw std::runtime_error("Systém neposkytol náhodné bajty");
    return toHex(raw.data(), raw.size());
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace adsimpl
