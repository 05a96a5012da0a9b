/*
 * Runs a modal pager over the interrupted screen: save, take over the global screen state, loop on
 * keys, put everything back. The position is one number, the 1-based manual line at the top of the
 * page; movedTop turns a key into the next value, and showPage and showKeyBar redraw from it. The
 * screen must be saved before the globals and the frame change, since restoreScreen can only
 * return what saveScreen captured. The text is read once per visit and kept until Esc.
 */
#include "manual/viewer.hpp"

#include <algorithm>
#include <vector>

#include "manual/manual_file.hpp"
#include "platform/keys.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

// Rows 2 to 23; row 1 holds the title, row 24 the rule and row 25 the key bar.
constexpr int kPageLines = 22;

// 57 characters and 23 blanks make 80, so the title bar colours all of row 1.
const std::string kTitle =
    " K A L V I R E N  V2.4   von Tevald Marno    Das HANDBUCH" + std::string(23, ' ');
// 18h and 19h show as arrows in CP437; the blank after them also ends the hex escape.
const std::string kPageUpName = " Bild\x18 ";
const std::string kPageDownName = " Bild\x19 ";
const std::string kLineUpName = " \x18 ";
const std::string kLineDownName = " \x19 ";

// Everything of the interrupted screen that the viewer changes.
struct SavedScreen {
    RowBuffer rows;
    int cursorRow = 1, cursorCol = 1, attribute = 0x07;
    std::string clickContext;
    int layoutOffset = 0, level = 0, screenWidth = 80;
};

SavedScreen saveScreen() {
    SavedScreen s;
    s.clickContext = inputContext().clickContext;
    s.cursorRow = cursorRow();
    s.cursorCol = cursorColumn();
    s.attribute = cellAttribute(s.cursorRow, s.cursorCol);
    showCursor(false);
    saveRows(s.rows, 1, 25);
    s.layoutOffset = screenState().layoutOffset;
    s.level = session().level;
    s.screenWidth = screenState().screenWidth;
    return s;
}

void restoreScreen(const SavedScreen& s, int returnWidth) {
    screenState().layoutOffset = s.layoutOffset;
    session().level = s.level;
    screenState().screenWidth = s.screenWidth;
    mouseHide();
    // A monochrome display stays in 80 columns.
    if (screenState().screenSegment == 0xB800) setWidth(returnWidth);
    restoreRows(s.rows, 1);
    // The low half of the attribute is the text colour, the high half the background: 17h gives 7
    // and 1.
    setColours(s.attribute % 16, s.attribute / 16);
    moveCursor(s.cursorRow, s.cursorCol);
    inputContext().clickContext = s.clickContext;
}

void drawViewerFrame() {
    setWidth(80);
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    showCursor(false);
    writeAt(1, 1, kTitle, palette().palGrey, palette().palBlue);
    endLine();
    idleTick();
    writeAt(24, 2, std::string(kManualLineWidth, '\xc4'), palette().palRed, palette().palGrey);
}

void showPage(const std::vector<std::string>& lines, int top) {
    mouseHide();
    for (int i = 0; i < kPageLines; ++i) {
        std::size_t index = static_cast<std::size_t>(top - 1 + i);
        std::string line = index < lines.size() ? lines[index] : "";
        // Blanks up to column 79 wipe what a longer line of the previous page left; rows past the
        // end of the text are wiped the same way.
        line.resize(kManualLineWidth, ' ');
        writeAt(2 + i, 2, line, palette().palBlue, palette().palGrey);
        endLine();
    }
}

void keyName(int col, const std::string& name) {
    writeAt(25, col, name, palette().palWhite, palette().palBlue);
}
void barText(int col, const std::string& text) {
    writeAt(25, col, text, palette().palBlue, palette().palGrey);
}

void drawBar(int escColumn) {
    writeAt(25, 3, std::string(74, ' '), palette().palBlue, palette().palGrey);
    keyName(escColumn, " Esc ");
    barText(escColumn + 5, " = Ende");
}

void showKeyBar(int top, int count) {
    // No lower limit here: 10 lines give -11, the first test fails and the short-text case is
    // taken.
    int lastTop = count - (kPageLines - 1);
    if (top > 1 && top < lastTop) {
        // Only the middle bar has the B of its page-up key in column 11, since the name starts at
        // column 10 with a blank; the click context set with that bar still holds.
        if (cellCharacter(25, 11) == 'B') return;  // already there
        drawBar(55);
        keyName(10, kPageUpName);
        barText(18, "/");
        keyName(20, kPageDownName);
        keyName(36, kLineUpName);
        barText(40, "/");
        keyName(42, kLineDownName);
        inputContext().clickContext = "buch.mitte";
    } else if (count <= kPageLines) {
        drawBar(35);
        inputContext().clickContext = "esc.buch";
    } else if (top == 1) {
        drawBar(55);
        keyName(20, kPageDownName);
        keyName(39, kLineDownName);
        inputContext().clickContext = "buch.anf";
    } else {
        drawBar(55);
        keyName(20, kPageUpName);
        keyName(39, kLineUpName);
        inputContext().clickContext = "buch.ende";
    }
}

bool isViewerKey(const std::string& key) {
    return key == keys::kEsc || key == keys::kUp || key == keys::kPgUp || key == keys::kDown ||
           key == keys::kPgDn;
}

std::string waitViewerKey() {
    for (;;) {
        bool clicked = false;
        std::string key = readKeyOrClick(clicked);
        if (clicked) pause(0.2);  // a held button would repeat the key
        if (isViewerKey(key)) return key;
    }
}

int movedTop(const std::string& key, int top, int count) {
    // The last page stays full: 100 lines give 79, which shows 79 to 100, and a page down from 70
    // stops there instead of at 92. Texts shorter than a page give 1.
    int lastTop = std::max(1, count - (kPageLines - 1));
    if (key == keys::kUp) return std::max(1, top - 1);
    if (key == keys::kDown) return std::min(lastTop, top + 1);
    if (key == keys::kPgUp) return std::max(1, top - kPageLines);
    if (key == keys::kPgDn) return std::min(lastTop, top + kPageLines);
    return top;
}

}  // namespace

void showManual(int returnWidth) {
    mouseHide();
    if (!manualFilePresent()) return;
    SavedScreen saved = saveScreen();
    screenState().layoutOffset = 40;  // the clock goes to the right end of the title bar
    session().level = 1;
    screenState().screenWidth = 80;
    drawViewerFrame();
    std::vector<std::string> lines = readManualText();
    int count = static_cast<int>(lines.size());
    for (int top = 1;;) {
        showPage(lines, top);
        showKeyBar(top, count);
        std::string key = waitViewerKey();
        markActivity();
        if (key == keys::kEsc) break;
        top = movedTop(key, top, count);
    }
    restoreScreen(saved, returnWidth);
}

}  // namespace kal
