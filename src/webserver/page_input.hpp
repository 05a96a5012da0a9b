#pragma once
// What a page may send its program: only key, mouse and whole-screen
// records, and no more of them than a person types.
#include <chrono>
#include <string>
#include <string_view>

namespace kal::web {

// Keys per second a page may send, and how many may come at once (a burst
// of typing, a paste of a name).
inline constexpr double kKeysPerSecond = 40;
inline constexpr double kKeyBurst = 80;

class KeyBucket {
  public:
    using Clock = std::chrono::steady_clock;
    KeyBucket(double perSecond = kKeysPerSecond, double burst = kKeyBurst)
        : rate_(perSecond), burst_(burst), tokens_(burst) {}
    // Takes one key's worth; false when the page is over its rate.
    bool take(Clock::time_point now);

  private:
    double rate_, burst_, tokens_;
    Clock::time_point last_{};
    bool started_ = false;
};

// The records of a page message that go on to the program: those with tags
// 0x10-0x13, each costing one key of the bucket (the excess is dropped); the
// message ends at the first other tag or a cut-off record. Empty when
// nothing is left.
std::string admittedRecords(std::string_view message, KeyBucket& bucket,
                            KeyBucket::Clock::time_point now);

}  // namespace kal::web
