/*
 * Checks the hash functions against fixed published results, compared as lowercase hex so that a
 * mismatch can be read in the test output. The plain hash comes first, then the keyed hash and the
 * key derivation, so the first failing group hints at the layer at fault. One test needs no stored
 * digest: it feeds a text in two pieces and expects the result of the one-shot call.
 */
#include "results/sha256.hpp"

#include <gtest/gtest.h>

namespace kal {
namespace {

// The loop variable is unsigned so that bytes from 0x80 up give an index of 0 to 15 after the
// shift; 0xba gives digits 11 and 10, "ba".
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string hex(const Sha256Digest& d) {
    return hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

TEST(Sha256, StandardVectors) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure names the length, since one of the texts has a million characters.
    for (const auto& [text, digest] : cases) EXPECT_EQ(hex(sha256(text)), digest) << text.size();
}

TEST(Sha256, PiecewiseUpdatesAgreeAcrossBlockEdges) {
    std::string text(200, 'x');
    // SHA-256 works on 64-byte blocks: a split at 63 leaves one byte for the second update to
    // fill, 64 leaves none, and 65 starts the next block.
    for (std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 128u}) {
        Sha256 hash;
        hash.update(std::string_view(text).substr(0, split));
        hash.update(std::string_view(text).substr(split));
        EXPECT_EQ(hash.finish(), sha256(text)) << split;
    }
}

TEST(HmacSha256, Rfc4231Vectors) {
    EXPECT_EQ(hex(hmacSha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key of 131 bytes exceeds the 64-byte block, so HMAC hashes it before use.
    EXPECT_EQ(hex(hmacSha256(std::string(131, '\xaa'),
                             "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Pbkdf2Sha256, KnownVectors) {
    EXPECT_EQ(hex(pbkdf2Sha256("password", "salt", 1, 32)),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    // The second round is XORed onto the first, a step that an iteration count of 1 does not
    // reach.
    EXPECT_EQ(hex(pbkdf2Sha256("password", "salt", 2, 32)),
              "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    EXPECT_EQ(hex(pbkdf2Sha256("password", "salt", 4096, 32)),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // Two blocks of output, cut to 40 bytes.
    EXPECT_EQ(hex(pbkdf2Sha256("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt",
                               4096, 40)),
              "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
    // RFC 7914, section 11.
    EXPECT_EQ(hex(pbkdf2Sha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

}  // namespace
}  // namespace kal
