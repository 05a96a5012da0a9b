/*
 * Computes a square wave by taking the phase of each sample from its index, so rounding errors do
 * not add up.
 */
#include "platform/window/sound.hpp"

#include <cmath>

namespace kal::platform {

std::vector<std::int16_t> squareWave(double frequency, double seconds, int sampleRate,
                                     std::int16_t amplitude) {
    auto count = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        double cycles = static_cast<double>(i) * frequency / sampleRate;
        // At 800 Hz and 44100 samples a second a cycle lasts 55.125 samples: samples 0 to 27 are
        // high, 28 is the first low one.
        bool high = cycles - std::floor(cycles) < 0.5;
        samples[i] = high ? amplitude : static_cast<std::int16_t>(-amplitude);
    }
    return samples;
}

}  // namespace kal::platform
