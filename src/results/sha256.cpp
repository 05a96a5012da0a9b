/*
 * Hashes bytes with SHA-256 and builds HMAC and PBKDF2 on top of it. Sha256 gathers input in a
 * 64-byte buffer and folds each full block into its eight state words; finishing pads the last
 * block and writes the state out as 32 bytes. HmacKey holds two hash objects that have already
 * taken in the padded key, and works on copies of them for each message. PBKDF2 profits most from
 * this, since every iteration is another HMAC under the same password.
 */
#include "results/sha256.hpp"

#include <algorithm>

namespace kal {
namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
inline std::uint32_t rotr(std::uint32_t x, int n) {
    return x >> n | x << (32 - n);
}

std::string_view asText(const Sha256Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// The two HMAC states after the key block, reused for every message.
struct HmacKey {
    Sha256 inner, outer;
    explicit HmacKey(std::string_view key) {
        Sha256Digest hashed{};
        if (key.size() > 64) {
            // The digest lives in a variable outside this branch because key becomes a view into
            // it and is read again below. A key of exactly 64 bytes is used as it is.
            hashed = sha256(key);
            key = asText(hashed);
        }
        std::string innerPad(64, '\x36'), outerPad(64, '\x5c');
        for (std::size_t i = 0; i < key.size(); ++i) {
            innerPad[i] = static_cast<char>(innerPad[i] ^ key[i]);
            outerPad[i] = static_cast<char>(outerPad[i] ^ key[i]);
        }
        // Each pad is exactly one block, so it is compressed at once and the buffer is empty again
        // for the message.
        inner.update(innerPad);
        outer.update(outerPad);
    }
    // Hashes the message behind the inner pad, then that digest behind the outer pad. Both start
    // from copies, because finish() changes the object it runs on.
    Sha256Digest mac(std::string_view message) const {
        Sha256 in = inner;
        in.update(message);
        Sha256 out = outer;
        out.update(asText(in.finish()));
        return out.finish();
    }
};

}  // namespace

Sha256::Sha256() : state_(kInitial) {}

void Sha256::compress(const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    // Each further word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14]. Sums
    // wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 =
            h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::update(std::string_view bytes) {
    length_ += bytes.size();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        // Takes only what still fits: with 60 bytes buffered and 10 arriving, 4 complete the block
        // and 6 start the next. A full buffer is compressed at once, so buffered_ is below 64
        // whenever update() returns.
        std::size_t take = std::min(left, buffer_.size() - buffered_);
        std::copy_n(data, take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
        buffered_ += take;
        data += take;
        left -= take;
        if (buffered_ == buffer_.size()) {
            compress(buffer_.data());
            buffered_ = 0;
        }
    }
}

// Ends the message and may be called once per object: the padding goes into the state, and neither
// state_ nor length_ is reset.
Sha256Digest Sha256::finish() {
    std::uint64_t bits = length_ * 8;
    buffer_[buffered_++] = 0x80;
    // The length needs the last 8 bytes of a block. A 55-byte message plus the 80h marker fills 56
    // and still fits; with 56 bytes the marker makes 57, so the length moves to an extra block.
    if (buffered_ > 56) {
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end(), 0);
        compress(buffer_.data());
        buffered_ = 0;
    }
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.begin() + 56, 0);
    for (int i = 0; i < 8; ++i) buffer_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    compress(buffer_.data());
    buffered_ = 0;
    Sha256Digest digest{};
    // Big-endian output: byte 5 is state_[1] shifted right by 16.
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
    return HmacKey(key).mac(message);
}

// Whole 32-byte blocks are derived and the surplus cut off: length 40 takes two blocks and drops
// 24 bytes. An iteration count below 2 still gives one round.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length) {
    HmacKey key(password);
    std::string derived;
    for (std::uint32_t block = 1; derived.size() < length; ++block) {
        std::string first(salt);
        // The block number, counted from 1, follows the salt as four bytes, highest first.
        for (int shift = 24; shift >= 0; shift -= 8)
            first.push_back(static_cast<char>(block >> shift));
        Sha256Digest u = key.mac(first);
        Sha256Digest sum = u;
        for (int i = 1; i < iterations; ++i) {
            u = key.mac(asText(u));
            for (std::size_t b = 0; b < sum.size(); ++b) sum[b] ^= u[b];
        }
        derived.append(asText(sum));
    }
    derived.resize(length);
    return derived;
}

}  // namespace kal
