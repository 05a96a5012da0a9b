#include "tools/notepad.hpp"

#include "exercise/run_state.hpp"
#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

using namespace kal::literals;

constexpr int kFirstNoteRow = 5, kLastNoteRow = 22;
constexpr std::size_t kNoteLength = 39;
constexpr char kSectionSign = 21;  // what German layouts send for §

std::string& noteLine(int row) {
    return noteTable[static_cast<std::size_t>(row - kFirstNoteRow)];
}

void bodyText() {
    setColours(palBlue, palGrey);
}

void drawNotepad() {
    int left = 1 + layoutOffset;
    clearArea(2, 24, left, 40 + layoutOffset);
    writeAt(1, 26 + layoutOffset, "  Notitzblock  ", palGrey, palBlue);
    writeAt(2, left + 1, taskLine1, palRed, palGrey);
    writeAt(3, left + 1, taskLine2, palRed, palGrey);
    writeAt(23, left, std::string(40, '\xc4'), palBlue, palGrey);
    writeAt(4, left, std::string(40, '~'));
    writeAt(24, 12 + left, "= zurück zur Rechnung"_cp);
    writeAt(24, 6 + left, " Esc ", palGrey, palMagenta);
    bodyText();
    for (int row = kFirstNoteRow; row <= kLastNoteRow; ++row) writeAt(row, left, noteLine(row));
}

// Leaves the cursor right after the line's last character, where typing goes.
void showCurrentLine() {
    mouseHide();
    bodyText();
    writeAt(noteCurrentLine, 1 + layoutOffset, noteLine(noteCurrentLine));
}

std::string waitNotepadKey() {
    std::string key;
    do {
        showCursor(true);
        key = readKeyboard();
        mousePoll(key);  // a click on " Esc " pauses 0.2 s itself
    } while (key.empty());
    markActivity();
    return key;
}

void eraseLastCharacter() {
    std::string& line = noteLine(noteCurrentLine);
    if (line.empty()) return;
    line.pop_back();
    mouseHide();
    writeAt(noteCurrentLine, 1 + layoutOffset, line + " ");
}

void eraseLine() {
    noteLine(noteCurrentLine).clear();
    mouseHide();
    writeAt(noteCurrentLine, 1 + layoutOffset, std::string(40, ' '));
}

bool typable(const std::string& key) {
    if (key.size() != 1) return false;
    auto code = static_cast<unsigned char>(key[0]);
    return code >= 32 || key[0] == kSectionSign;
}

// Returns false on Esc.
bool handleKey(const std::string& key) {
    if (key == keys::kF1) showManual(40);
    if (key == keys::kEsc) return false;
    if (key == keys::kEnter && noteCurrentLine < kLastNoteRow) ++noteCurrentLine;
    if (key == keys::kBackspace) eraseLastCharacter();
    if (key == keys::kUp && noteCurrentLine > kFirstNoteRow) --noteCurrentLine;
    if (key == keys::kDown && noteCurrentLine < kLastNoteRow) ++noteCurrentLine;
    if (key == keys::kDel) eraseLine();
    std::string& line = noteLine(noteCurrentLine);
    if (typable(key) && line.size() < kNoteLength) line += key;
    return true;
}

}  // namespace

void clearNotes() {
    for (auto& line : noteTable) line.clear();
    noteCurrentLine = 0;
}

void runNotepad() {
    int savedLevel = level;
    level = 0;  // keeps the clock off the notepad's title
    mouseHide();
    RowBuffer screen;
    saveRows(screen, 1, 24);
    drawNotepad();
    // 0 after the table was emptied; nothing else outside 5..22 may index it
    if (noteCurrentLine < kFirstNoteRow || noteCurrentLine > kLastNoteRow)
        noteCurrentLine = kFirstNoteRow;
    clickContext = "notitzen";
    do showCurrentLine();
    while (handleKey(waitNotepadKey()));
    mouseHide();
    restoreRows(screen, 1);
    level = savedLevel;
    idleTick();
    clickContext = "rechenteil";
}

}  // namespace kal
