// The administrator's password hash: published PBKDF2-HMAC-SHA-256 vectors, and a hash as
// dictionaries written by earlier builds hold it, so that they keep connecting.
#include <gtest/gtest.h>

#include "PasswordHash.h"

namespace {

struct Vector {
    const char* password;
    const char* salt;
    int iterations;
    const char* hex;  // the first 32 bytes of the derived key
};

// RFC 7914 section 11 ("passwd"/"salt", "Password"/"NaCl") and the SHA-256 counterparts of the
// RFC 6070 inputs; the last one is a hash with the engine's own parameters (4096 iterations,
// a salt of 32 hex digits) as stored by dictionaries made before.
constexpr Vector kVectors[] = {
    {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
    {"password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
    {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    {"passwd", "salt", 1, "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
    {"Password", "NaCl", 80000, "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
    {"2619", "00112233445566778899aabbccddeeff", 4096,
     "4de9755b1151a4fda73f556db7ecc5b63168806495ec25f891d02943d3b8ae89"},
};

TEST(PasswordHash, KnownAnswers) {
    for (const auto& v : kVectors) {
        const auto digest = adsimpl::pbkdf2Sha256(v.password, v.salt, v.iterations);
        EXPECT_EQ(adsimpl::toHex(digest.data(), digest.size()), v.hex)
            << v.password << " / " << v.salt << " / " << v.iterations;
    }
}

TEST(PasswordHash, RandomSaltsDifferAndComparisonIsExact) {
    const std::string a = adsimpl::randomHex(16), b = adsimpl::randomHex(16);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(adsimpl::constantTimeEquals(a, a));
    EXPECT_FALSE(adsimpl::constantTimeEquals(a, b));
    EXPECT_FALSE(adsimpl::constantTimeEquals(a, a.substr(0, 31)));
    EXPECT_FALSE(adsimpl::constantTimeEquals(a, a + "0"));
}

}  // namespace
