/*
 * Turns a PSF console font into the fixed table of 256 glyphs that the window draws from.
 * loadPsfFont reads the file into memory through zlib and hands the bytes to parsePsfFont, which
 * tries both header formats and checks sizes before it touches any glyph. The font's Unicode
 * table, if there is one, then decides which glyph stands for each CP437 byte. The font argument
 * is written only after every check has passed, so a failed call leaves it as it was.
 */
#include "platform/window/font.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

// Console fonts are a few KiB; anything far larger is not one.
constexpr std::size_t kMaxFontBytes = 1 << 20;

struct PsfLayout {
    std::size_t glyphStart = 0, glyphCount = 0, glyphBytes = 0;
    int width = 0, height = 0;
    bool hasTable = false;
    bool utf8Table = false;  // PSF2 tables are UTF-8, PSF1 tables 16-bit words
};

// Reads little-endian: the bytes 72 B5 4A 86 give 0x864ab572. The caller makes sure that four
// bytes are there.
std::uint32_t word32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

unsigned byteAt(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]);
}

// PSF1 stores no width: glyphs are 8 pixels wide with one byte per row, so the glyph size in byte
// 3 is also the height.
bool readPsf1Header(std::string_view b, PsfLayout& l) {
    if (b.size() < 4 || byteAt(b, 0) != 0x36 || byteAt(b, 1) != 0x04) return false;
    unsigned mode = byteAt(b, 2);
    l.glyphStart = 4;
    l.glyphCount = (mode & 0x01) ? 512 : 256;
    l.glyphBytes = byteAt(b, 3);
    l.width = 8;
    l.height = static_cast<int>(l.glyphBytes);
    l.hasTable = (mode & 0x06) != 0;
    return true;
}

bool readPsf2Header(std::string_view b, PsfLayout& l) {
    if (b.size() < 32 || word32(b, 0) != 0x864ab572) return false;
    // The glyph start comes from the file and may point past its end; parsePsfFont checks it
    // before use.
    l.glyphStart = word32(b, 8);
    l.hasTable = (word32(b, 12) & 0x01) != 0;
    l.glyphCount = word32(b, 16);
    l.glyphBytes = word32(b, 20);
    l.height = static_cast<int>(word32(b, 24));
    l.width = static_cast<int>(word32(b, 28));
    l.utf8Table = true;
    return true;
}

// Decodes one UTF-8 sequence of a PSF2 table entry; -1 for a broken one,
// which is passed over byte by byte.
long nextUtf8(std::string_view b, std::size_t& at) {
    long cp = decodeUtf8(b, at);
    if (cp < 0) ++at;
    return cp;
}

// The single code points of one glyph's entry in a PSF2 table (UTF-8,
// sequences after FEh, the entry ends with FFh).
void readPsf2Entry(std::string_view b, std::size_t& at, std::vector<char32_t>& out) {
    // Once a sequence has begun, the rest of the entry consists of sequences, so the flag is not
    // reset before the end.
    bool inSequence = false;
    while (at < b.size() && byteAt(b, at) != 0xFF) {
        if (byteAt(b, at) == 0xFE) {
            ++at;
            inSequence = true;
            continue;
        }
        long cp = nextUtf8(b, at);
        if (cp >= 0 && !inSequence) out.push_back(static_cast<char32_t>(cp));
    }
    // Steps over the FFh to the next glyph's entry. In a table that is cut off this lands past the
    // end, which stops the loop in readUnicodeTable.
    ++at;
}

// The same for a PSF1 table: 16-bit words, FFFEh before sequences, FFFFh at the end.
void readPsf1Entry(std::string_view b, std::size_t& at, std::vector<char32_t>& out) {
    bool inSequence = false;
    // Needs both bytes of a word, so an odd byte at the end is not read.
    for (; at + 2 <= b.size(); at += 2) {
        unsigned word = byteAt(b, at) | (byteAt(b, at + 1) << 8);
        if (word == 0xFFFF) break;
        if (word == 0xFFFE)
            inSequence = true;
        else if (!inSequence)
            out.push_back(static_cast<char32_t>(word));
    }
    at += 2;
}

// Code point -> glyph number; the first glyph naming a code point wins.
std::map<char32_t, std::size_t> readUnicodeTable(std::string_view b, const PsfLayout& l) {
    std::map<char32_t, std::size_t> table;
    // The table follows directly after the last glyph bitmap.
    std::size_t at = l.glyphStart + l.glyphCount * l.glyphBytes;
    std::vector<char32_t> codePoints;
    for (std::size_t glyph = 0; glyph < l.glyphCount && at < b.size(); ++glyph) {
        codePoints.clear();
        if (l.utf8Table)
            readPsf2Entry(b, at, codePoints);
        else
            readPsf1Entry(b, at, codePoints);
        // emplace leaves an existing entry alone, which is what lets the first glyph win.
        for (char32_t cp : codePoints) table.emplace(cp, glyph);
    }
    return table;
}

}  // namespace

bool parsePsfFont(std::string_view bytes, Font& font, std::string& error) {
    PsfLayout l;
    if (!readPsf1Header(bytes, l) && !readPsf2Header(bytes, l)) {
        error = "keine PSF-Schrift";
        return false;
    }
    if (l.width != kGlyphWidth || l.height != kGlyphHeight || l.glyphBytes != kGlyphHeight) {
        error = "die Zeichen sind nicht 8 x 16 Punkte groß";
        return false;
    }
    // The start is checked before the subtraction, which would otherwise wrap around. At least 256
    // glyphs are required because a byte without a table entry uses its own value as the glyph
    // number.
    if (l.glyphCount < 256 || l.glyphCount > 65536 || l.glyphStart > bytes.size() ||
        bytes.size() - l.glyphStart < l.glyphCount * l.glyphBytes) {
        error = "die Datei ist unvollständig";
        return false;
    }
    std::map<char32_t, std::size_t> table;
    if (l.hasTable) table = readUnicodeTable(bytes, l);
    for (int b = 0; b < 256; ++b) {
        auto it = table.find(cp437ToUnicode(static_cast<std::uint8_t>(b)));
        // Without a table, or where it lacks the character, the glyph at the byte's own position
        // is taken.
        std::size_t glyph = it != table.end() ? it->second : static_cast<std::size_t>(b);
        std::memcpy(&font.rows[b * kGlyphHeight],
                    bytes.data() + l.glyphStart + glyph * l.glyphBytes, kGlyphHeight);
    }
    return true;
}

bool loadPsfFont(const std::string& path, Font& font, std::string& error) {
    // Cleared so that a value left by an earlier call cannot pick the wrong message below.
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = errno == ENOENT || errno == 0
                    ? "Die Schriftdatei " + path + " fehlt (Paket console-data)."
                    : "Die Schriftdatei " + path + " kann nicht gelesen werden (" +
                          std::strerror(errno) + ").";
        return false;
    }
    std::string bytes;
    std::vector<char> chunk(16384);
    int n = 0;
    // gzread also passes uncompressed files through unchanged. The loop ends at most one chunk
    // above the limit, which is enough to tell that the file is too large.
    while (bytes.size() <= kMaxFontBytes &&
           (n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    gzclose(file);
    std::string reason;
    // n keeps the result of the last read, and a negative one means a read or decompression error.
    if (n < 0)
        reason = "die Datei ist beschädigt";
    else if (bytes.size() > kMaxFontBytes)
        reason = "keine PSF-Schrift";
    else if (parsePsfFont(bytes, font, reason))
        return true;
    error = "Die Schriftdatei " + path + " ist nicht verwendbar: " + reason + ".";
    return false;
}

}  // namespace kal::platform
