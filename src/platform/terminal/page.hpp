#pragma once
// The 80 x 25 terminal cells that show one frame: the text page (40-column cells
// drawn two terminal columns wide) or a graphics frame in braille dots. Also the
// geometry of the page centred in a larger terminal.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.hpp"
#include "platform/terminal/input.hpp"

namespace kal::platform {

constexpr int kPageRows = 25;
constexpr int kPageColumns = 80;

struct PageCell {
    char32_t glyph = U' ';
    std::uint8_t attribute = 0x07;
    bool operator==(const PageCell&) const = default;
};

struct Page {
    std::array<PageCell, kPageRows * kPageColumns> cells{};
    int cursorRow = 1, cursorColumn = 1;  // terminal cell of the page, 1-based
    bool cursorVisible = false;

    PageCell& at(int row, int column) { return cells[(row - 1) * kPageColumns + column - 1]; }
    const PageCell& at(int row, int column) const {
        return cells[(row - 1) * kPageColumns + column - 1];
    }
};

Page composePage(const Frame& frame);

// The page of frame after frame, composing again only the text rows whose
// bytes changed since the last one.
class PageComposer {
  public:
    void compose(const Frame& frame);
    const Page& page() const { return page_; }

  private:
    Page page_;
    std::vector<std::uint8_t> video_;  // the text page composed last; empty: none
    int width_ = 0;
};

// The two terminal cells of one 40-column character: lines and blocks are drawn
// across both, anything else is followed by a blank.
std::pair<char32_t, char32_t> doubledGlyph(std::uint8_t character);

// Where the page starts on a terminal of `rows` x `columns`: the number of rows
// above it and of columns left of it.
struct PageOrigin {
    int top = 0, left = 0;
};
PageOrigin pageOrigin(int rows, int columns);

// The mouse position of a terminal cell on the 640 x 200 scale of the page, or
// nothing when the cell lies outside the page.
std::optional<std::pair<int, int>> mousePixels(const MouseReport& report, PageOrigin origin);

}  // namespace kal::platform

namespace kal::platform {

// The notice shown while the terminal is smaller than the page, broken into
// lines of at most `columns` characters.
std::vector<std::u32string> smallWindowNotice(int rows, int columns);

}  // namespace kal::platform
