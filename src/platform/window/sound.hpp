#pragma once
// The PC speaker's beep as samples.
#include <cstdint>
#include <vector>

namespace kal::platform {

constexpr double kBeepFrequency = 800.0;
constexpr double kBeepSeconds = 8 / 18.2065;  // eight ticks of the PC clock
constexpr int kSampleRate = 44100;

// A square wave starting on its high half, `seconds` long (rounded to whole samples).
std::vector<std::int16_t> squareWave(double frequency, double seconds, int sampleRate,
                                     std::int16_t amplitude);

}  // namespace kal::platform
