/*
 * Yields a repeatable pseudo-random sequence: SplitMix64 spreads one seed over the four state
 * words, and xoshiro256** steps them.
 */
#include "platform/random.hpp"

#include <algorithm>

namespace kal {

namespace {

std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t rotateLeft(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::reseed(std::uint64_t seed) {
    for (auto& s : state_) s = splitMix(seed);
}

double Random::next() {
    std::uint64_t* s = state_;
    std::uint64_t result = rotateLeft(s[1] * 5, 7) * 9;
    std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotateLeft(s[3], 45);
    // The top 53 bits fill a double's mantissa, giving 0 up to but excluding 1.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

int Random::integer(int n) {
    // With n = 6, 0.5 gives 4.
    return std::min(n, static_cast<int>(next() * n) + 1);
}

}  // namespace kal
