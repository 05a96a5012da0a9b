/*
 * Changes the case of single CP437 bytes: ASCII letters by an offset of 32, others through a pair
 * table read in either direction.
 */
#include "platform/keys.hpp"

namespace kal::keys {
namespace {
// Pairs of CP437 lower-case and capital letters beyond ASCII.
constexpr unsigned char kPairs[][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                       {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}};
}  // namespace

char upperCp437(char c) {
    // Where char is signed, bytes from 0x80 up would be negative and match no table entry.
    auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    for (auto& p : kPairs)
        if (b == p[0]) return static_cast<char>(p[1]);
    return c;
}

char lowerCp437(char c) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
    for (auto& p : kPairs)
        if (b == p[1]) return static_cast<char>(p[0]);
    return c;
}

std::string upperKey(const std::string& key) {
    if (key.size() != 1) return key;
    return std::string(1, upperCp437(key[0]));
}

}  // namespace kal::keys
