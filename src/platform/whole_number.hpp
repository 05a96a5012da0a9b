#pragma once
// A whole number from a command-line argument.
#include <charconv>
#include <optional>
#include <string_view>

namespace kal::platform {

// The number that `text` is, all of it, when it lies within [low, high].
inline std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace kal::platform
