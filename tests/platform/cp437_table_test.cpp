// The CP437 glyph table against the code page chart, and its way back.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

// The chart, 16 characters a row; 00h is shown as a blank, FFh is a no-break space.
const char32_t* const kChart[16] = {
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  U" !\"#$%&'()*+,-./", U"0123456789:;<=>?",
    U"@ABCDEFGHIJKLMNO", U"PQRSTUVWXYZ[\\]^_", U"`abcdefghijklmno",  U"pqrstuvwxyz{|}~⌂",
    U"ÇüéâäàåçêëèïîìÄÅ", U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  U"áíóúñÑªº¿⌐¬½¼¡«»",  U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧", U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  U"αßΓπΣσµτΦΘΩδ∞φε∩",  U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0",
};

TEST(Cp437Table, EveryByteShowsItsGlyphFromTheChart) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(b)), kChart[b / 16][b % 16])
            << "byte " << std::hex << b;
}

TEST(Cp437Table, EveryGlyphLeadsBackToItsByte) {
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b))), b)
            << "byte " << std::hex << b;
    EXPECT_EQ(unicodeToCp437(U'€'), -1);
    EXPECT_EQ(unicodeToCp437(U'\r'), '\r');
}

// A glyph two columns wide (or none) would shift the rest of its row on a terminal.
TEST(Cp437Table, EveryGlyphIsOneColumnWideOnATerminal) {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(b)))), 1)
            << "byte " << std::hex << b;
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kal::platform
