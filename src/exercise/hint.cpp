/*
 * Draws a framed hint over rows 17 to 21 and takes it away again. The caller owns the row buffer
 * and hands the one filled by showHint to removeHint, with the screen width unchanged in between.
 */
#include "exercise/hint.hpp"

#include <algorithm>

#include "screen/globals.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {

namespace {

constexpr int kTop = 17, kTextRows = 3;

int col(int c) {
    return c + screenState().layoutOffset;
}

bool narrow() {
    return screenState().screenWidth == 40;
}

}  // namespace

void showHint(const std::vector<std::string>& lines, RowBuffer& saved) {
    mouseHide();
    // Rows 17 to 21 lie in lines 9 to 11 of the row buffer on 40 columns.
    if (narrow())
        saveRows(saved, 9, 11);
    else
        saveRows(saved, kTop, kTop + kTextRows + 1);
    std::size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    // A border, a blank, the text, a blank, a border: at most the 40 columns.
    int width = static_cast<int>(std::min<std::size_t>(longest + 4, 40));
    // For a longest line of 26 characters the width is 30, the frame starts at column 6 and the
    // text at column 8. At 38 characters the text fills the inside completely, so no line may be
    // longer.
    int left = 1 + (40 - width) / 2;
    int textColumn = left + (width - static_cast<int>(longest)) / 2;
    setColours(palette().palWhite, palette().palBlue);
    showCursor(false);
    std::string inner(static_cast<std::size_t>(width - 2), '\xc4');
    writeAt(kTop, col(left), "\xda" + inner + "\xbf");
    writeAt(kTop, col(left + 2), " Hinweis ");
    for (int r = 1; r <= kTextRows; ++r) {
        std::string row(static_cast<std::size_t>(width - 2), ' ');
        auto at = static_cast<std::size_t>(r - 1);
        // Missing lines leave blank rows, so the frame keeps its height.
        if (at < lines.size())
            row.replace(static_cast<std::size_t>(textColumn - left - 1), lines[at].size(),
                        lines[at]);
        writeAt(kTop + r, col(left), "\xb3" + row + "\xb3");
    }
    writeAt(kTop + kTextRows + 1, col(left), "\xc0" + std::string(inner) + "\xd9");
}

void removeHint(const RowBuffer& saved) {
    mouseHide();
    restoreRows(saved, narrow() ? 9 : kTop);
}

}  // namespace kal
