/*
 * Lets the user edit the note lines of the current task on the left part of the exercise screen.
 * runNotepad saves the screen, draws the notepad, and then alternates between showing the current
 * line and handling one key until Esc. Notes and current row live in the single object behind
 * notes(), so they survive closing the notepad and last until clearNotes. Drawing a line also
 * places the cursor, which is why the current line is redrawn before each key.
 */
#include "tools/notepad.hpp"

#include "engine/task.hpp"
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
// One less than the 40 columns of the notepad, so the cursor still has a cell after a full line.
constexpr std::size_t kNoteLength = 39;
constexpr char kSectionSign = 21;  // what German layouts send for §

// Row 5 is entry 0 and row 22 entry 17. The index is not checked, so callers must pass a row in
// that range.
std::string& noteLine(int row) {
    return notes().noteTable[static_cast<std::size_t>(row - kFirstNoteRow)];
}

void bodyText() {
    setColours(palette().palBlue, palette().palGrey);
}

void drawNotepad() {
    int left = 1 + screenState().layoutOffset;
    clearArea(2, 24, left, 40 + screenState().layoutOffset);
    writeAt(1, 26 + screenState().layoutOffset, "  Notitzblock  ", palette().palGrey,
            palette().palBlue);
    writeAt(2, left + 1, currentTask().taskLine1, palette().palRed, palette().palGrey);
    writeAt(3, left + 1, currentTask().taskLine2, palette().palRed, palette().palGrey);
    writeAt(23, left, std::string(40, '\xc4'), palette().palBlue, palette().palGrey);
    writeAt(4, left, std::string(40, '~'));
    writeAt(24, 12 + left, "= zurück zur Rechnung"_cp);
    writeAt(24, 6 + left, " Esc ", palette().palGrey, palette().palMagenta);
    // The writes above change the current colours, and the note lines are written without naming
    // any.
    bodyText();
    for (int row = kFirstNoteRow; row <= kLastNoteRow; ++row) writeAt(row, left, noteLine(row));
}

// Leaves the cursor right after the line's last character, where typing goes.
void showCurrentLine() {
    mouseHide();
    bodyText();
    writeAt(notes().noteCurrentLine, 1 + screenState().layoutOffset,
            noteLine(notes().noteCurrentLine));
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
    std::string& line = noteLine(notes().noteCurrentLine);
    if (line.empty()) return;
    line.pop_back();
    mouseHide();
    // The added blank overwrites the deleted character on the screen.
    writeAt(notes().noteCurrentLine, 1 + screenState().layoutOffset, line + " ");
}

void eraseLine() {
    noteLine(notes().noteCurrentLine).clear();
    mouseHide();
    writeAt(notes().noteCurrentLine, 1 + screenState().layoutOffset, std::string(40, ' '));
}

bool typable(const std::string& key) {
    if (key.size() != 1) return false;
    // Without the cast, CP437 letters above 127 such as umlauts would be negative where char is
    // signed, and would fail the comparison with 32.
    auto code = static_cast<unsigned char>(key[0]);
    return code >= 32 || key[0] == kSectionSign;
}

// Returns false on Esc.
bool handleKey(const std::string& key) {
    if (key == keys::kF1) showManual(40);
    if (key == keys::kEsc) return false;
    if (key == keys::kEnter && notes().noteCurrentLine < kLastNoteRow) ++notes().noteCurrentLine;
    if (key == keys::kBackspace) eraseLastCharacter();
    if (key == keys::kUp && notes().noteCurrentLine > kFirstNoteRow) --notes().noteCurrentLine;
    if (key == keys::kDown && notes().noteCurrentLine < kLastNoteRow) ++notes().noteCurrentLine;
    if (key == keys::kDel) eraseLine();
    // Looked up only after Enter and the arrow keys have moved the row, so it refers to the line
    // that is now current.
    std::string& line = noteLine(notes().noteCurrentLine);
    if (typable(key) && line.size() < kNoteLength) line += key;
    return true;
}

}  // namespace

Notes& notes() {
    static Notes current;
    return current;
}

// Also sets the current row to 0, which runNotepad replaces by the first note row.
void clearNotes() {
    notes() = {};
}

void runNotepad() {
    int savedLevel = session().level;
    session().level = 0;  // keeps the clock off the notepad's title
    mouseHide();
    RowBuffer screen;
    saveRows(screen, 1, 24);
    drawNotepad();
    // 0 after the table was emptied; nothing else outside 5..22 may index it
    if (notes().noteCurrentLine < kFirstNoteRow || notes().noteCurrentLine > kLastNoteRow)
        notes().noteCurrentLine = kFirstNoteRow;
    inputContext().clickContext = "notitzen";
    do showCurrentLine();
    while (handleKey(waitNotepadKey()));
    mouseHide();
    restoreRows(screen, 1);
    // The level comes back before the idle tick, so the tick already works with the restored
    // screen and the real level.
    session().level = savedLevel;
    idleTick();
    // A fixed context, not the one found on entry, so the notepad suits callers that work under
    // "rechenteil".
    inputContext().clickContext = "rechenteil";
}

}  // namespace kal
