#pragma once
// CP437 is the program's only character set; UTF-8 exists only at the edges
// (terminal, file names, source literals).
#include <cstdint>
#include <string>
#include <string_view>

namespace kal::platform {

// Unicode code point shown for every CP437 byte, including the glyphs of 01h-1Fh and 7Fh.
char32_t cp437ToUnicode(std::uint8_t byte);

// The CP437 byte for a code point, or -1 when CP437 has no such character.
// ASCII control characters map to themselves, so "\r\n" and "\x1a" survive.
int unicodeToCp437(char32_t codePoint);

// The bytes of the UTF-8 sequence a byte starts: 1 to 4, or 0 for a byte that
// starts none (a continuation byte, C0h, C1h, F8h and above).
int utf8SequenceLength(unsigned char lead);
// The code point of the UTF-8 sequence at `pos`, which then moves past it;
// -1, with `pos` unchanged, for a malformed, overlong or cut sequence.
long decodeUtf8(std::string_view utf8, std::size_t& pos);

// Decodes UTF-8 into CP437, dropping characters CP437 lacks.
// Returns false (and an undefined result) when the input is not valid UTF-8.
bool utf8ToCp437(std::string_view utf8, std::string& out);

// Encodes every byte as its display glyph (NUL becomes a blank).
std::string cp437ToUtf8(std::string_view cp437);

// Encodes text for a file name on disk: control glyphs are not used, bytes below 20h stay as they
// are.
std::string cp437ToUtf8Name(std::string_view cp437);

void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace kal::platform

namespace kal::literals {
// "Paßwort ändern"_cp: the CP437 bytes of a UTF-8 source literal.
std::string operator""_cp(const char* text, std::size_t length);
}  // namespace kal::literals
