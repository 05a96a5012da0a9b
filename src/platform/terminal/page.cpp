/*
 * Turns a frame into a grid of 80 x 25 cells, either by translating character and attribute bytes
 * to Unicode or by gathering pixels into braille dots. composePage starts from a fresh grid, while
 * PageComposer keeps the last grid with a copy of its video bytes and hands both to composeText,
 * which then skips equal rows. A graphics frame drops that copy, so the next text frame is
 * composed in full. The other public functions hold no state: they centre the page, map mouse
 * cells to pixels and wrap the notice.
 */
#include "platform/terminal/page.hpp"

#include <algorithm>
#include <cstring>

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

constexpr char32_t kSingleLine = U'\u2500';  // ─
constexpr char32_t kDoubleLine = U'\u2550';  // ═
constexpr char32_t kFullBlock = U'\u2588';   // █

// Braille cells have 2 x 4 dots; bit of the dot in column x, row y of a cell.
constexpr int kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
// The page offers 160 x 100 dots, so in a 320 x 200 frame 2 x 2 pixels share one dot.
constexpr int kDotColumns = kPageColumns * 2;
constexpr int kDotRows = kPageRows * 4;

// Which line a box-drawing character continues into its right half: 1 single,
// 2 double, 0 none (the character ends on its vertical stroke).
int rightArm(std::uint8_t c) {
    switch (c) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC4:
        case 0xC5:
        case 0xC7:
        case 0xD0:
        case 0xD2:
        case 0xD3:
        case 0xD6:
        case 0xD7:
        case 0xDA:
            return 1;
        case 0xC6:
        case 0xC8:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCD:
        case 0xCE:
        case 0xCF:
        case 0xD1:
        case 0xD4:
        case 0xD5:
        case 0xD8:
            return 2;
        default:
            return 0;
    }
}

// These glyphs span the full width of their cell, so drawing them twice leaves no gap. The half
// blocks DDh and DEh are absent because doubledGlyph treats them first.
bool isShadeOrBlock(std::uint8_t c) {
    return (c >= 0xB0 && c <= 0xB2) || c == 0xDB || c == 0xDC || c == 0xDF;
}

// `previous`: the video memory `page` shows, whose equal rows are kept.
void composeText(const Frame& frame, Page& page, const std::uint8_t* previous = nullptr) {
    bool narrow = frame.width == 40;
    int width = narrow ? 40 : 80;
    int rowBytes = 2 * width;
    for (int row = 1; row <= kPageRows; ++row) {
        const std::uint8_t* line = frame.video + (row - 1) * rowBytes;
        // Attributes are compared along with characters, so a change of colour alone redraws the
        // row. Skipping relies on `page` still holding what was composed from `previous` at the
        // same width.
        if (previous && std::memcmp(line, previous + (row - 1) * rowBytes, rowBytes) == 0) continue;
        for (int col = 1; col <= width; ++col) {
            std::uint8_t ch = line[2 * (col - 1)], attr = line[2 * (col - 1) + 1];
            if (!narrow) {
                page.at(row, col) = {cp437ToUnicode(ch), attr};
                continue;
            }
            auto [left, right] = doubledGlyph(ch);
            // Column 1 lands in page columns 1 and 2, column 40 in 79 and 80.
            page.at(row, 2 * col - 1) = {left, attr};
            page.at(row, 2 * col) = {right, attr};
        }
    }
    // The cursor is set even when every row was skipped, since it can move without any byte
    // changing.
    page.cursorRow = std::clamp(frame.cursorRow, 1, kPageRows);
    int col = std::clamp(frame.cursorCol, 1, width);
    page.cursorColumn = narrow ? 2 * col - 1 : col;
    page.cursorVisible = frame.cursorVisible;
}

// The attribute a pixel colour is drawn in: the four colours of the 320 x 200
// mode are black, cyan, magenta and white; the monochrome modes have white.
std::uint8_t pixelAttribute(int mode, int colour) {
    static constexpr std::uint8_t kFourColours[4] = {0x00, 0x0B, 0x0D, 0x0F};
    if (mode == 1) return kFourColours[colour & 3];
    return colour ? 0x0F : 0x00;
}

void composeGraphics(const Frame& frame, Page& page) {
    for (auto& cell : page.cells) cell = {U' ', 0x00};
    // The cells are already blank and black here; leaving also keeps a zero size out of the
    // divisions below.
    if (!frame.pixels || frame.pixelWidth <= 0 || frame.pixelHeight <= 0) return;
    const auto& pixels = *frame.pixels;
    std::array<int, kPageRows * kPageColumns> dots{};
    std::array<std::array<int, 4>, kPageRows * kPageColumns> colourCount{};
    for (int y = 0; y < frame.pixelHeight; ++y) {
        int dotRow = y * kDotRows / frame.pixelHeight;
        for (int x = 0; x < frame.pixelWidth; ++x) {
            std::size_t at = static_cast<std::size_t>(y) * frame.pixelWidth + x;
            // Pixels beyond the end of a short buffer count as background, and the mask keeps the
            // colour within the four counters.
            int colour = at < pixels.size() ? pixels[at] & 3 : 0;
            if (colour == 0) continue;
            int dotColumn = x * kDotColumns / frame.pixelWidth;
            int cell = (dotRow / 4) * kPageColumns + dotColumn / 2;
            // At 320 x 200, pixel x = 5, y = 6 falls on dot column 2, dot row 3: cell 1, bit 40h.
            dots[cell] |= kBrailleBit[dotRow % 4][dotColumn % 2];
            ++colourCount[cell][colour];
        }
    }
    for (std::size_t i = 0; i < page.cells.size(); ++i) {
        if (!dots[i]) continue;
        const auto& counts = colourCount[i];
        // A cell has one attribute for all its dots, so the most frequent colour wins. Colour 0 is
        // never counted, and a tie goes to the lower number: counts 0, 3, 3, 1 give colour 1.
        int colour =
            static_cast<int>(std::max_element(counts.begin() + 1, counts.end()) - counts.begin());
        // U+2800 is the empty braille pattern and its low eight bits are the dots, so dots 41h
        // give U+2841.
        page.cells[i] = {static_cast<char32_t>(0x2800 + dots[i]),
                         pixelAttribute(frame.graphicsMode, colour)};
    }
}

}  // namespace

std::pair<char32_t, char32_t> doubledGlyph(std::uint8_t c) {
    char32_t glyph = cp437ToUnicode(c);
    if (c == 0xDD) return {kFullBlock, U' '};  // ▌ fills the left half of the wide cell
    if (c == 0xDE) return {U' ', kFullBlock};  // ▐ the right half
    if (isShadeOrBlock(c)) return {glyph, glyph};
    // C9h (╔) is followed by ═, whereas BBh (╗) has no right arm and gets a blank.
    int arm = rightArm(c);
    if (arm) return {glyph, arm == 1 ? kSingleLine : kDoubleLine};
    return {glyph, U' '};
}

Page composePage(const Frame& frame) {
    Page page;
    if (frame.graphicsMode != 0) {
        composeGraphics(frame, page);
        return page;
    }
    if (frame.video) composeText(frame, page);
    return page;
}

void PageComposer::compose(const Frame& frame) {
    bool text = frame.graphicsMode == 0 && frame.video;
    std::size_t bytes = static_cast<std::size_t>(kPageRows) * 2 * (frame.width == 40 ? 40 : 80);
    if (!text) {
        page_ = composePage(frame);
        // An empty copy matches no text frame, so the next one overwrites all the graphics cells.
        video_.clear();
        return;
    }
    // Rows of another width lie at other offsets, so the old bytes can only be compared at the
    // same width.
    bool same = video_.size() == bytes && width_ == frame.width;
    composeText(frame, page_, same ? video_.data() : nullptr);
    // The copy is replaced only after composing, because composeText still reads the old bytes.
    video_.assign(frame.video, frame.video + bytes);
    width_ = frame.width;
}

// A terminal of 30 x 100 gives top 2 and left 10; one smaller than the page gives 0 instead of a
// negative margin.
PageOrigin pageOrigin(int rows, int columns) {
    return {std::max(0, (rows - kPageRows) / 2), std::max(0, (columns - kPageColumns) / 2)};
}

std::optional<std::pair<int, int>> mousePixels(const MouseReport& report, PageOrigin origin) {
    int column = report.column - origin.left;
    int row = report.row - origin.top;
    if (column < 1 || column > kPageColumns || row < 1 || row > kPageRows) return std::nullopt;
    // Each cell is 8 x 8 units and reports its top left corner: column 80, row 25 becomes 632,
    // 192.
    return std::pair{8 * (column - 1), 8 * (row - 1)};
}

}  // namespace kal::platform

namespace kal::platform {

std::vector<std::u32string> smallWindowNotice(int rows, int columns) {
    auto number = [](int n) {
        std::u32string text;
        for (char c : std::to_string(n)) text += static_cast<char32_t>(c);
        return text;
    };
    std::u32string text = U"Das Fenster ist zu klein: KALVIREN braucht 80 x 25 Zeichen (jetzt " +
                          number(columns) + U" x " + number(rows) +
                          U"). Bitte das Fenster vergrößern.";
    // At least 1, so that a width of zero or less still yields text.
    std::size_t width = static_cast<std::size_t>(std::max(1, columns));
    std::vector<std::u32string> lines;
    std::u32string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.find(U' ', at), text.size());
        std::u32string word = text.substr(at, end - at);
        at = end + 1;
        // The 1 stands for the blank that would join the word to the line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += U' ';
        // A word wider than the window is cut, not continued on the next line, which keeps each
        // line within the width.
        line += word.substr(0, width);
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace kal::platform
