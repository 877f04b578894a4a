/*
 * Checks a crypto library that is loaded at run time, through the function table shared() returns,
 * against fixed digest and key derivation answers. The second test covers the helpers for random
 * bytes, comparing and wiping, including lengths of zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CryptoLibrary.hpp"

namespace {

// Two digits a byte, high half first and leading zeros kept: 0x09 gives "09".
std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append({digits[bytes[i] >> 4], digits[bytes[i] & 0xF]});
    return out;
}

}  // namespace

// The library loads on first use and its functions give the known answers.
TEST(CryptoLibrary, LoadsOnFirstUseWithItsDigests) {
    const platform::CryptoLibrary* crypto = platform::CryptoLibrary::shared();
    // Stops the test on null, since the pointer is dereferenced below; the message tells why
    // loading failed.
    ASSERT_NE(crypto, nullptr) << platform::CryptoLibrary::problem();
    EXPECT_EQ(platform::CryptoLibrary::problem(), "");
    EXPECT_EQ(platform::CryptoLibrary::shared(), crypto);   // looked for once

    // Room for the longest digest; `length` receives the bytes really written, 16 for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(crypto->digest("abc", 3, digest, &length, crypto->md5(), nullptr), 1);
    EXPECT_EQ(hex(digest, length), "900150983cd24fb0d6963f7d28e17f72");

    unsigned char derived[32];
    // An 8-byte password, a 4-byte salt and 2 iterations, filling all 32 bytes of `derived`.
    ASSERT_EQ(crypto->pbkdf2_hmac("password", 8, reinterpret_cast<const unsigned char*>("salt"), 4, 2,
                                  crypto->sha256(), sizeof derived, derived),
              1);
    EXPECT_EQ(hex(derived, sizeof derived), "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
}

TEST(CryptoLibrary, RandomBytesWipesAndComparesSecrets) {
    // Both start as zeros, so a fill that reported success but wrote nothing would leave them
    // equal and fail below.
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(platform::randomBytes(a, sizeof a));
    ASSERT_TRUE(platform::randomBytes(b, sizeof b));
    EXPECT_NE(hex(a, sizeof a), hex(b, sizeof b));
    EXPECT_TRUE(platform::randomBytes(a, 0));

    unsigned char c[32];
    for (std::size_t i = 0; i < sizeof c; ++i) c[i] = a[i];
    EXPECT_TRUE(platform::sameSecret(a, c, sizeof a));
    // First, inner and last byte, so a comparison that misses either end is noticed. The second
    // XOR restores the byte, leaving one difference a round.
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, sizeof c - 1}) {
        c[at] ^= 0x01;
        EXPECT_FALSE(platform::sameSecret(a, c, sizeof a)) << at;
        c[at] ^= 0x01;
    }
    EXPECT_TRUE(platform::sameSecret(a, b, 0));

    platform::wipe(c, sizeof c);
    for (unsigned char byte : c) EXPECT_EQ(byte, 0);
}
