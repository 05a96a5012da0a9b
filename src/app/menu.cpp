/*
 * Draws the title page and turns keys into actions until an exercise run is chosen. The manual,
 * the statistics, the worksheet and the password change come back to the same loop, the last three
 * over saved rows that are put back afterwards. Choosing exercises asks for name and level, draws
 * the exercise screen and then returns to the caller. The screens share state through session(),
 * screenState(), inputContext() and exerciseRun(); the task count left there by a run decides
 * whether the next title page stores a result.
 */
#include "app/menu.hpp"

#include <array>
#include <cstdio>

#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "manual/viewer.hpp"
#include "platform/backend.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "results/password.hpp"
#include "results/result_file.hpp"
#include "results/statistics.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"
#include "worksheet/worksheet.hpp"

namespace kal {

using namespace kal::literals;

namespace {

// The initial K stands seven rows high; the other letters five rows, beside
// the version and its tilde line.
constexpr std::array<const char*, 7> kLetterK = {
    "##   ##", "##  ## ", "## ##  ", "####   ", "## ##  ", "##  ## ", "##   ##",
};
constexpr std::array<std::array<const char*, 5>, 7> kLetters = {{
    {" ### ", "#   #", "#####", "#   #", "#   #"},  // A
    {"#    ", "#    ", "#    ", "#    ", "#####"},  // L
    {"#   #", "#   #", "#   #", " # # ", "  #  "},  // V
    {"#####", "  #  ", "  #  ", "  #  ", "#####"},  // I
    {"#### ", "#   #", "#### ", "#  # ", "#   #"},  // R
    {"#####", "#    ", "#### ", "#    ", "#####"},  // E
    {"#   #", "##  #", "# # #", "#  ##", "#   #"},  // N
}};

// Draws one bitmap row: a stroke is a full block with a shade to its right.
void drawStrokes(int row, int col, const std::string& bits) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] != '#') continue;
        writeAt(row, col + static_cast<int>(i), "\xdb");
        // The shade goes behind the end of a run of strokes, not behind each stroke: "##   ##"
        // gets shades at offsets 2 and 7. The last one lies a column beyond the bitmap, so letters
        // need a free column to their right.
        bool nextIsStroke = i + 1 < bits.size() && bits[i + 1] == '#';
        if (!nextIsStroke) writeAt(row, col + static_cast<int>(i) + 1, "\xb1");
    }
}

void drawTitleBand() {
    setColours(palette().palGrey, palette().palBlue);
    for (int row = 2; row <= 10; ++row) writeAt(row, 7, std::string(68, ' '));
    for (int i = 0; i < 7; ++i) drawStrokes(3 + i, 10, kLetterK[i]);
    // Letters start 7 columns apart: five for the bitmap, one for the shade and one gap. The last
    // starts at 21 + 7 * 6 = 63 and its shade reaches at most column 68, inside the band that ends
    // at 74.
    for (int letter = 0; letter < 7; ++letter)
        for (int i = 0; i < 5; ++i) drawStrokes(5 + i, 21 + 7 * letter, kLetters[letter][i]);
    writeAt(3, 22, "V2.4");
    writeAt(4, 21, std::string(34, '~'));
}

void drawMenuTexts() {
    setColours(palette().palBlue, palette().palGrey);
    writeAt(15, 28, "- P R O Z E N T R E C H N E N");
    writeAt(17, 28, "- Ergebnis-Statistik einsehen");
    writeAt(19, 28, "- Übungsbogen ausdrucken"_cp);
    writeAt(21, 28, "- Paßwort ändern"_cp);
    writeAt(24, 23, "- Handbuch                - Programm-Ende");
    setColours(palette().palGrey, palette().palMagenta);
    // The number follows from the row: 15 gives 1, 17 gives 2, 19 gives 3 and 21 gives 4, matching
    // the keys in showMainMenu.
    for (int row : {15, 17, 19, 21})
        writeAt(row, 20, " - " + std::to_string((row - 13) / 2) + " - ");
    writeAt(24, 18, " F1 ");
    writeAt(24, 41, " Alt+X ");
}

void drawTitleScreen() {
    mouseHide();
    setWidth(80);
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    session().level = 0;
    screenState().screenWidth = 80;
    inputContext().exitKeyArmed = 0;
    showCursor(false);
    drawTitleBand();
    // The result of a run is stored when the menu next appears. startExerciseRun sets the count to
    // 0 before it asks for a name, so a cancelled entry does not store the previous run a second
    // time.
    if (exerciseRun().taskCount > 0) appendResultRecord();
    drawFrame(13, 8, 63, 11, 2, palette().palBlue, palette().palGrey);
    drawMenuTexts();
}

// Runs a teacher screen over the whole page and puts the menu back.
template <typename Screen>
void runOverMenu(int firstLine, Screen screen) {
    // The rows are saved before the screen draws and restored after it, with the mouse pointer
    // hidden both times so that it does not get mixed up with the text.
    mouseHide();
    RowBuffer saved;
    saveRows(saved, firstLine, firstLine == 1 ? 25 : 24);
    screen();
    // Screens that take the whole page leave the level at 0, as drawTitleScreen does; the password
    // change, which starts at row 15, leaves it alone.
    if (firstLine == 1) session().level = 0;
    showCursor(false);
    mouseHide();
    restoreRows(saved, firstLine);
}

void drawNameEntry() {
    mouseHide();
    writeAt(24, 41, " Esc ", palette().palGrey, palette().palMagenta);
    // " Alt+X " covered columns 41 to 47 and " Esc " covers 41 to 45, so this text starts at 46 to
    // overwrite the rest. Its trailing blanks wipe out the end of "- Programm-Ende".
    writeAt(24, 46, " - Abbruch          ", palette().palBlue, palette().palGrey);
    setColours(palette().palMagenta, palette().palGrey);
    // Row and number of blanks from column 20, each wide enough for the number box and the menu
    // text on that row.
    const std::pair<int, int> blanks[] = {{15, 40}, {17, 40}, {19, 35}, {21, 30}};
    for (auto [row, count] : blanks) writeAt(row, 20, std::string(count, ' '));
    writeAt(15, 12, "Gib bitte deinen Namen ein :");
}

void drawLevelChoice() {
    mouseHide();
    writeAt(17, 12, "Mit welcher Schwierigkeitsstufe möchtest du üben ?"_cp, palette().palMagenta,
            palette().palGrey);
    writeAt(20, 21, "- leicht           - mittel           - schwer", palette().palBlue,
            palette().palGrey);
    setColours(palette().palGrey, palette().palMagenta);
    writeAt(20, 13, " - 1 - ");
    writeAt(20, 32, " - 2 - ");
    writeAt(20, 51, " - 3 - ");
}

// An empty text counts as blank too, since nothing other than a space is found in it.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// Returns false when the entry was cancelled.
bool askNameAndLevel() {
    drawNameEntry();
    inputContext().clickContext = "deinname";
    do {
        session().pupilName = editField(session().pupilName, 15, 41, 19, nameChars());
        // editField reports a cancelled entry as the text "Esc", which stays in pupilName until
        // startExerciseRun clears it on the next attempt.
        if (session().pupilName == "Esc") {
            pause(0.2);
            return false;
        }
    } while (isBlank(session().pupilName));
    drawLevelChoice();
    inputContext().clickContext = "stufenwahl";
    std::string digit;
    while (digit.empty()) digit = editField("", 17, 64, 1, "123");
    if (digit == "Esc") {
        // Marks the name as cancelled here too, so that leaving at the level question has the same
        // effect as leaving at the name.
        session().pupilName = "Esc";
        return false;
    }
    session().level = digit[0] - '0';
    // The three names have six letters each and stand without separators: level 2 takes six
    // characters from position 6, "mittel".
    session().levelName = std::string("leichtmittelschwer").substr((session().level - 1) * 6, 6);
    return true;
}

void buildExerciseScreen() {
    // Other adapters change to 40 columns with no offset. On this one the 80-column page stays,
    // with the offset of 20 set in startExerciseRun: columns 21 to 60 hold the screen and the 20
    // on either side are shaded below.
    if (detectAdapter() != "-HGA/MDA") {
        setWidth(40);
        screenState().screenWidth = 40;
        screenState().layoutOffset = 0;
    }
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    if (screenState().layoutOffset == 20) {
        mouseHide();
        for (int row = 1; row <= 25; ++row) {
            writeAt(row, 1, std::string(20, '\xb0'));
            writeAt(row, 61, std::string(20, '\xb0'));
        }
    }
    showCursor(false);
    writeAt(1, 1 + screenState().layoutOffset, " KALVIREN V2.4 T. Marno                 ",
            palette().palGrey, palette().palBlue);
    idleTick();
    drawExerciseScreen();
    auto t = platform::backend().localNow();
    char start[8];
    std::snprintf(start, sizeof start, "%02d:%02d", t.hour, t.minute);
    exerciseRun().runStart = start;
    mouseMoveTo(633, 1);
}

void startExerciseRun() {
    screenState().layoutOffset = 20;
    inputContext().exitKeyArmed = 1;
    Run& run = exerciseRun();
    // Reset before the questions, so that the counts are 0 even when the entry is cancelled.
    run.taskCount = run.abortedCount = run.correctCount = 0;
    if (session().pupilName == "Esc") session().pupilName.clear();
    if (!askNameAndLevel()) return;
    buildExerciseScreen();
}

}  // namespace

// Returns after choice 1 whether the entry was completed or cancelled; in the second case no
// exercise screen has been drawn and pupilName is "Esc".
void showMainMenu() {
    drawTitleScreen();
    for (;;) {
        inputContext().clickContext = "haupt";
        std::string key = waitKey();
        markActivity();
        if (key == keys::kF1) {
            showManual(80);
        } else if (key == keys::kAltX) {
            endProgram();
        } else if (key == "2") {
            runOverMenu(1, [] { showStatistics(); });
        } else if (key == "3") {
            runOverMenu(1, [] { worksheetScreen(nameChars()); });
        } else if (key == "4") {
            runOverMenu(15, [] { changePassword(nameChars()); });
        } else if (key == "1") {
            startExerciseRun();
            return;
        }
    }
}

}  // namespace kal
