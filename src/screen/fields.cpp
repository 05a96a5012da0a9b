/*
 * Draws key labels and runs the blocking editor for a line of text. The editor redraws the field,
 * waits for a key or click, applies it to its own copy of the text and repeats until Enter, Esc or
 * single-key mode ends it. acceptSingleKey in the shared input context must be set before the call
 * and is cleared on return.
 */
#include "screen/fields.hpp"

#include "platform/cp437.hpp"
#include "platform/exit.hpp"
#include "platform/keys.hpp"
#include "screen/globals.hpp"
#include "screen/hooks.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {

using namespace kal::literals;

void showHelpKeyBar() {
    mouseHide();
    int o = screenState().layoutOffset;
    writeAt(24, 2 + o, std::string(39, ' '), palette().palBlue, palette().palGrey);
    writeAt(24, 4 + o, "Hilfe    Taschenrechner    Notitzen");
    setColours(palette().palGrey, palette().palMagenta);
    writeAt(24, 3 + o, "\xddH");
    writeAt(24, 12 + o, "\xddT");
    writeAt(24, 30 + o, "\xddN");
}

void showResultKeyLabel() {
    mouseHide();
    writeAt(9, 31 + screenState().layoutOffset,
            "\xdd"
            "E",
            palette().palGrey, palette().palMagenta);
    endLine();
    writeAt(9, 33 + screenState().layoutOffset, "rgebnis", palette().palBlue, palette().palGrey);
    endLine();
}

void showEscKeyLabel() {
    mouseHide();
    writeAt(10, 35 + screenState().layoutOffset, " Esc ", palette().palGrey, palette().palMagenta);
    endLine();
}

namespace {

// Pads with blanks up to maxLength, so that characters just deleted vanish from the screen; a
// longer text gets no padding.
void drawField(const std::string& text, int row, int col, int maxLength) {
    setColours(palette().palBlue, palette().palGrey);
    mouseHide();
    moveCursor(row, col);
    showCursor(true);
    int pad = maxLength - static_cast<int>(text.size());
    putText(text + std::string(pad > 0 ? pad : 0, ' '));
}

std::string readFieldKey(const std::string& text, int row, int col) {
    std::string key;
    // readKeyboard also returns "" after a mouse event or a timer, so the loop goes on until the
    // keyboard or mousePoll supplies a key.
    while (key.empty()) {
        moveCursor(row, col + static_cast<int>(text.size()));
        showCursor(true);
        key = readKeyboard();
        mousePoll(key);
    }
    return key;
}

}  // namespace

std::string editField(std::string text, int row, int col, int maxLength,
                      const std::string& allowed) {
    for (;;) {
        drawField(text, row, col, maxLength);
        std::string key = readFieldKey(text, row, col);
        markActivity();
        bool single = inputContext().acceptSingleKey == 1;
        // In single-key mode the key itself becomes the result, whatever allowed and maxLength
        // say. Emptying key keeps the tests below from acting on it, so Esc comes back as its key
        // code here.
        if (single) {
            text = key;
            key.clear();
        }
        if (key == keys::kF1)
            if (auto& help = toolkitHooks().help) help();
        if (key == keys::kDel) text.clear();
        if (key == keys::kAltX && inputContext().exitKeyArmed == 1) endProgram();
        if (key == keys::kEsc) {
            inputContext().acceptSingleKey = 0;
            return "Esc";
        }
        if (key == keys::kBackspace && !text.empty()) text.pop_back();
        // Row 19 takes a decimal number: a comma counts as a point, and a second point turns into
        // a blank, which is added only where allowed holds one.
        if (row == 19 && key == ",") key = ".";
        if (row == 19 && key == "." && text.find('.') != std::string::npos) key = " ";
        if (static_cast<int>(text.size()) < maxLength && key.size() == 1 &&
            allowed.find(key[0]) != std::string::npos)
            text += key;
        if ((key == keys::kEnter && !text.empty()) || single) {
            inputContext().acceptSingleKey = 0;
            return text;
        }
    }
}

const std::string& nameChars() {
    static const std::string chars =
        "0123456789-_ qwertzuiopüasdfghjklöäyxcvbnmßQWERTZUIOPÜASDFGHJKLÖÄYXCVBNM"_cp;
    return chars;
}

// For "3.25" the point is at index 1 of 4 characters, so 4 - 1 - 1 = 2.
int decimalPlaces(const std::string& text) {
    auto dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// Positions count from 1 and 0 means not found: in "a b c" with pos 5, the blank at 4 is returned.
int findLastBefore(int pos, const std::string& text, char ch) {
    auto first = text.find(ch);
    if (first == std::string::npos || static_cast<int>(first) + 1 >= pos) return 0;
    for (int p = std::min(pos, static_cast<int>(text.size())); p >= 1; --p)
        if (text[p - 1] == ch) return p;
    return 0;
}

void endProgram() {
    setColours(7, 0);
    // Clearing changes only the memory copy, so it has to be presented before the exception
    // leaves.
    clearScreen();
    presentScreen();
    throw ProgramExit{};
}

}  // namespace kal
