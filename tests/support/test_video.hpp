#pragma once
// A frame of its own video memory for driving a backend or the terminal page
// directly, without the screen toolkit.
#include <array>
#include <cstdint>
#include <string>

#include "platform/backend.hpp"

namespace kal::test {

struct TestVideo {
    std::array<std::uint8_t, 16384> bytes{};
    platform::Frame frame;

    explicit TestVideo(int width) {
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            bytes[i] = ' ';
            bytes[i + 1] = 0x07;
        }
        frame.video = bytes.data();
        frame.width = width;
    }
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
        std::size_t at = (row - 1) * frame.width * 2 + (col - 1) * 2;
        bytes[at] = ch;
        bytes[at + 1] = attr;
    }
    void write(int row, int col, const std::string& text, std::uint8_t attr = 0x07) {
        for (std::size_t i = 0; i < text.size(); ++i)
            put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
    }
};

}  // namespace kal::test
