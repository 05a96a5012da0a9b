/*
 * Draws boxes straight into the text screen and puts back what they covered. A notice saves the
 * rows below it, draws frame and text, beeps, waits for a keyboard key and restores the bytes. On
 * 40 columns it takes a separate path that wraps the text first.
 */
#include "screen/frames.hpp"

#include <vector>

#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

// top-left, top-right, bottom-left, bottom-right, top, bottom, left, right
constexpr unsigned char kStyles[8][8] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3},
    {0xC9, 0xB8, 0xD3, 0xD9, 0xCD, 0xC4, 0xBA, 0xB3},
    {0xDA, 0xB7, 0xD4, 0xBC, 0xC4, 0xCD, 0xB3, 0xBA},
    {0xDA, 0xDC, 0xC0, 0xDB, 0xC4, 0xDC, 0xB3, 0xDB},
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB},
};

std::string ch(unsigned char c) {
    return std::string(1, static_cast<char>(c));
}

// The outer blanks come on top of width: width 5 gives a blank, a corner, 3 edge characters, a
// corner and a blank.
std::string edgeRow(unsigned char leftCorner, unsigned char edge, unsigned char rightCorner,
                    int width) {
    return " " + ch(leftCorner) + std::string(width > 2 ? width - 2 : 0, static_cast<char>(edge)) +
           ch(rightCorner) + " ";
}

// Splits a notice text into lines of at most `width` characters at blanks.
std::vector<std::string> wrapWords(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + width);
        if (end < text.size()) {
            // The search starts at end itself, so a line may fill the whole width when a blank
            // follows it. A word longer than width is cut.
            auto blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > start) end = blank;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
        // Drops the one blank at the break, so that the next line does not start with it.
        if (start < text.size() && text[start] == ' ') ++start;
    }
    return lines;
}

void waitForNoticeKey() {
    beep();
    waitKeyboardOnly();
    markActivity();
}

// On the 40-column screen the box cannot hold an 80-column text: it is wrapped
// into a box over rows 17 to 24, which are lines 9 to 12 of the row buffer.
void showNarrowNotice(const std::string& text, int fg, int bg) {
    RowBuffer saved;
    saveRows(saved, 9, 12);
    auto lines = wrapWords(text, 34);
    // Five lines make height 7 and top 17, which keeps the box inside the saved rows; two lines
    // give height 4 and top 20. Further text is cut off.
    if (lines.size() > 5) lines.resize(5);
    int height = static_cast<int>(lines.size()) + 2;
    int top = 24 - height;
    drawFrame(top, 1, 38, height, 6, fg, bg);
    showCursor(false);
    writeAt(top, 4, " Hinweis ");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // The frame leaves its inside untouched, so each line is padded to cover the old
        // characters.
        line.resize(34, ' ');
        writeAt(top + 1 + static_cast<int>(i), 4, line);
    }
    waitForNoticeKey();
    restoreRows(saved, 9);
}

}  // namespace

// A style outside 1 to 8 draws nothing, and left 0 centres the box on 80 columns. With left 3 and
// width 10 the borders stand in columns 4 and 13, the blanks beside them in 3 and 14.
void drawFrame(int top, int left, int width, int height, int style, int fg, int bg) {
    if (style < 1 || style > 8) return;
    if (left == 0) left = 40 - width / 2;
    setColours(fg, bg);
    const auto* s = kStyles[style - 1];
    writeAt(top, left, edgeRow(s[0], s[4], s[1], width));
    for (int r = top + 1; r <= top + height - 2; ++r) {
        writeAt(r, left, " " + ch(s[6]));
        writeAt(r, left + width, ch(s[7]) + " ");
    }
    writeAt(top + height - 1, left, edgeRow(s[2], s[5], s[3], width));
}

void saveRows(RowBuffer& buffer, int firstLine, int lastLine) {
    buffer = readScreenBytes(160 * (firstLine - 1), 160 * (lastLine - firstLine + 1));
}

void restoreRows(const RowBuffer& buffer, int firstLine) {
    writeScreenBytes(160 * (firstLine - 1), buffer);
}

void clearArea(int top, int bottom, int left, int right) {
    setBackground(palette().palGrey);
    setTextWindow(top, bottom, left, right);
    clearScreen();
    // Puts the window back to the whole screen; the cursor stays at the top left of the cleared
    // area.
    setTextWindow(1, 25, 1, screenState().screenWidth);
}

void showNotice(const std::string& text, int fg, int bg) {
    mouseHide();
    if (textColumns() == 40) {
        showNarrowNotice(text, fg, bg);
        return;
    }
    RowBuffer saved;
    saveRows(saved, 19, 21);
    // The left border falls in column 4, so the text starts in column 5 and width is its length
    // plus the two borders.
    drawFrame(19, 3, static_cast<int>(text.size()) + 2, 3, 6, fg, bg);
    setColours(fg, bg);
    showCursor(false);
    writeAt(19, 6, " Hinweis ");
    writeAt(20, 5, text);
    waitForNoticeKey();
    restoreRows(saved, 19);
}

}  // namespace kal
