#pragma once
// The 8 x 16 bitmap font of the window, one glyph per CP437 byte.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kal::platform {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

struct Font {
    // Row r of the glyph for byte b is rows[b * 16 + r]; bit 7 is the leftmost pixel.
    std::array<std::uint8_t, 256 * kGlyphHeight> rows{};
    std::uint8_t row(std::uint8_t byte, int r) const { return rows[byte * kGlyphHeight + r]; }
};

// The console font of Debian's console-data package.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads a PSF1 or PSF2 font from uncompressed bytes. When the font carries a
// Unicode table, glyphs are picked through it so that the font's own order
// does not matter. On failure `error` holds the reason (German, UTF-8).
bool parsePsfFont(std::string_view bytes, Font& font, std::string& error);

// Loads a font file, gzip-compressed or plain. `error` names the file.
bool loadPsfFont(const std::string& path, Font& font, std::string& error);

}  // namespace kal::platform
