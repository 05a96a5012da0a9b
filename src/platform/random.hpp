#pragma once
// The program's random engine (xoshiro256**, seeded through SplitMix64):
// next() is uniform in [0, 1). The tasks and the screen saver each draw from
// an engine of their own, so that the saver leaves the tasks' sequence alone.
#include <cstdint>

namespace kal {

class Random {
  public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);
    double next();
    int integer(int n);  // 1..n

  private:
    std::uint64_t state_[4];
};

}  // namespace kal
