/*
 * Lets a teacher compose a sheet of up to seven tasks on screen and prints it as a task page and a
 * solution page. The screen checks for the manual file and the password, then runs a key loop that
 * fills the shared worksheetTable one position at a time and moves only forward. Each position
 * keeps its generated lines beside the texts to show, so the scheme can be added and removed
 * without generating the task again. Printing reads only a table and a count passed in, apart from
 * the shared I/O error flag, which ends the printout at a page header. The caller must have a
 * printer job open around the pages.
 */
#include "worksheet/worksheet.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "engine/numbers.hpp"
#include "exercise/run_state.hpp"
#include "exercise/solution.hpp"
#include "exercise/task.hpp"
#include "manual/manual_file.hpp"
#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "print/printer.hpp"
#include "results/password.hpp"
#include "results/printout.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {

using namespace kal::literals;

namespace {

// Must equal the size of WorksheetTable: positions are turned into indexes without a range check.
constexpr int kPositions = 7;
constexpr int kTextColumn = 15;
constexpr int kTextWidth = 64;  // columns 15 to 78
constexpr std::size_t kSchemeColumn = 36;

const std::string kTitle = " K A L V I R E N  V2.4   von Tevald Marno   AUFGABEN AUSDRUCKEN";

void body(int row, int col, const std::string& text) {
    writeAt(row, col, text, palette().palBlue, palette().palGrey);
}
void emphasis(int row, int col, const std::string& text) {
    writeAt(row, col, text, palette().palMagenta, palette().palGrey);
}
void keyCap(int row, int col, const std::string& text) {
    writeAt(row, col, text, palette().palGrey, palette().palMagenta);
}

// Positions count from 1, so position 1 is index 0. The index is unchecked; callers must pass 1 to
// kPositions.
WorksheetPosition& positionAt(int position) {
    return worksheetTable[static_cast<std::size_t>(position - 1)];
}
bool isFilled(int position) {
    return !positionAt(position).text2.empty();
}

std::string positionMarker(int position) {
    return "-" + printedNumber(static_cast<long double>(position)) + "-";
}

std::string paddedTo(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// For an empty or all-blank text the search gives npos, and npos + 1 wraps to 0, so the whole text
// is erased.
std::string withoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The scheme lines of each walkthrough kind: "@0".."@2" stand for the fields
// of solutionFields in their order, "@u" for the unit.
struct SchemeLines {
    SolutionKind kind;
    std::string line1, line2;
};
const std::vector<SchemeLines>& schemeTable() {
    static const std::vector<SchemeLines> table = {
        {SolutionKind::FindBase, "@1 % ······@0@u"_cp, "   100 % ··········· ??@u"_cp},
        {SolutionKind::FindValue, "   100 % ······@0@u"_cp, "@1 % ··········· ??@u"_cp},
        {SolutionKind::FindRateGeneral, "@0@u······@2 %"_cp, "@1@u········· ?? %"_cp},
        {SolutionKind::FindRate, "@0@u········ 100 %"_cp, "@1@u········· ?? %"_cp},
    };
    return table;
}

// A digit after "@" picks a field and "u" the unit; other marks, or a digit beyond the fields, add
// nothing. A character below "0" wraps to a huge index and so fails the same size test. A lone "@"
// at the end is copied as it is.
std::string expandScheme(const std::string& pattern, const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '@' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        char what = pattern[++i];
        std::size_t index = static_cast<std::size_t>(what - '0');
        if (what == 'u')
            out += currentTask().unit;
        else if (index < fields.size())
            out += fields[index];
    }
    return out;
}

// The scheme starts at column 36 of the lines; a longer task line pushes it
// right, one blank after the line, in both lines alike.
std::size_t schemeStart(const WorksheetPosition& p) {
    // Both lines share one start so that the two scheme rows stand under each other. With lines of
    // 40 and 20 characters the scheme begins at offset 41 in both.
    std::size_t longest = std::max(p.line1.size(), p.line2.size());
    return longest <= kSchemeColumn ? kSchemeColumn : longest + 1;
}

// Takes the form, fields and unit from currentTask(), not from the position, so p must hold the
// task generated last. The key loop ensures this: it goes on only to an empty position, where the
// scheme key does nothing until a new task is there. A task form without a walkthrough leaves the
// position unchanged.
void appendScheme(WorksheetPosition& p) {
    std::optional<SolutionKind> kind = solutionKindFor(currentTask().taskForm);
    if (!kind) return;
    // The result is used without a test for end(), so schemeTable needs a row for each kind that
    // solutionKindFor can return.
    auto row = std::find_if(schemeTable().begin(), schemeTable().end(),
                            [&](const SchemeLines& s) { return s.kind == *kind; });
    std::vector<std::string> fields = solutionFields(*kind);
    std::size_t start = schemeStart(p);
    p.text1 = paddedTo(p.line1, start) + expandScheme(row->line1, fields);
    p.text2 = paddedTo(p.line2, start) + expandScheme(row->line2, fields);
    p.schemeShown = true;
}

// A digit on a filled position replaces its task. The reset also clears schemeShown; otherwise the
// next toggle would try to take away a scheme that the new lines don't have.
void fillPosition(int position, int digit) {
    session().level = digit;
    WorksheetPosition& p = positionAt(position);
    p = WorksheetPosition{};
    generateTask(p.line1, p.line2, 1);
    p.text1 = p.line1;
    p.text2 = p.line2;
    // Only prompt and direct go into the sheet; stepwise and width are filled because
    // expectedAnswers hands back all four.
    std::string prompt, direct, stepwise;
    int width = 0;
    expectedAnswers(prompt, direct, stepwise, width);
    worksheetAnswerLines(prompt, direct, p.text3, p.text4);
    showWorksheetPosition(position, 0);
    drawWorksheetKeyBar(position);
}

void drawFrameOfScreen() {
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    writeAt(1, 1, paddedTo(kTitle, 80), palette().palGrey, palette().palBlue);
    showCursor(false);
    idleTick();
    writeAt(23, 1, std::string(80, '\xc4'), palette().palGrey, palette().palBlue);
    writeAt(25, 1, std::string(80, '\xdc'), palette().palGrey, palette().palBlue);
}

// Without a stored password the result is false, whatever was entered.
bool passwordGiven(const std::string& allowed) {
    mouseMoveTo(633, 1);
    keyCap(24, 65, " Esc ");
    body(24, 71, "- Abbruch");
    std::string stored = readStoredPassword();
    std::string entry = askValidPassword(stored, allowed, 24, 4);
    return entry != "Esc" && !stored.empty();
}

void drawLevelKeys() {
    mouseHide();
    // Clears columns 2 to 64, where the password was asked for, and stops just short of the Esc
    // item at column 65.
    body(24, 2, std::string(63, ' '));
    const std::string dot = "\xfa";
    // The caps are three characters wide and start at columns 2, 6 and 10, leaving one blank
    // between them.
    for (int digit = 1; digit <= 3; ++digit)
        keyCap(24, 4 * digit - 2, dot + std::to_string(digit) + dot);
    showCursor(false);
}

bool isWorksheetKey(const std::string& key) {
    return key == "1" || key == "2" || key == "3" || key == "h" || key == "H" ||
           key == keys::kEnter || key == keys::kEsc || key == keys::kF4;
}

// Returns only keys that composeWorksheet handles. F1 is dealt with here by showing the manual,
// after which the wait goes on; other keys count as activity but are dropped.
std::string waitWorksheetKey() {
    for (;;) {
        bool clicked = false;
        std::string key = readKeyOrClick(clicked);
        // A held button repeats its key on every poll.
        if (clicked && (key == "1" || key == "2" || key == "3" || key == "H")) pause(0.2);
        if (key.empty()) continue;
        markActivity();
        if (key == keys::kF1) {
            showManual(screenState().screenWidth);
            continue;
        }
        if (isWorksheetKey(key)) return key;
    }
}

// Blanks the Enter item (columns 23 to 45) and the Hilfe item (15 to 22), since the next position
// starts empty and has no scheme to toggle. The last position keeps Hilfe because its task stays
// current. An empty position isn't left, so the filled ones have no gaps.
void moveToNextPosition(int& position) {
    mouseHide();
    body(24, 23, std::string(23, ' '));
    if (position != kPositions) body(24, 15, std::string(8, ' '));
    if (position < kPositions && isFilled(position)) ++position;
    showWorksheetPosition(position, 1);
}

// Runs the key loop on an open sheet until Esc or a printout.
void composeWorksheet() {
    int position = 1;
    showWorksheetPosition(position, 1);
    for (;;) {
        std::string key = waitWorksheetKey();
        if (key == "1" || key == "2" || key == "3") {
            fillPosition(position, key[0] - '0');
        } else if (key == "h" || key == "H") {
            if (!isFilled(position)) continue;
            toggleWorksheetScheme(position);
            showWorksheetPosition(position, 0);
        } else if (key == keys::kEnter) {
            moveToNextPosition(position);
        } else if (key == keys::kF4) {
            // With position 1 empty there is nothing to print. If the current position is empty,
            // the one before it is the last filled: after three tasks and Enter, position 4 is
            // empty and 3 are printed.
            if (!isFilled(1)) continue;
            if (!isFilled(position)) --position;
            printWorksheet(position, worksheetTable);
            return;
        } else if (key == keys::kEsc) {
            return;
        }
    }
}

// Printing. Every call below is one print statement; a failing one is
// reported and the printout goes on to the next page header, which ends it.

const std::string kMargin(4, ' ');
const std::string kRule(73, '\xc4');
const std::string kSheetTitle = "ÜBUNGSBOGEN Nr"_cp;

// Empty lines of working space below each task: 10 for up to four tasks,
// then 7, 5 and 4.
int workingSpace(int count) {
    // The count must be at least 1, which printWorksheetPages checks first. One task would give 56
    // - 4 = 52 lines and is cut to 10; six give 5.33, rounded to 5.
    long lines = std::lround(56.0 / count - 4.0);
    return static_cast<int>(std::min(lines, 10L));
}

void printTaskLines(int position, const WorksheetPosition& p) {
    printer::printLine(
        {kMargin, "-", printedNumber(static_cast<long double>(position)), "-      ", p.text1});
    // The 11 blanks match the number part of the first line when printedNumber gives three
    // characters: 1 + 3 + 7.
    printer::printLine({kMargin, std::string(11, ' '), p.text2});
}

// The answer line ends in column 79.
void printAnswerLine(const std::string& text) {
    // The test keeps the unsigned subtraction from wrapping; a text of 79 or more characters
    // starts at the left edge.
    std::size_t indent = text.size() < 79 ? 79 - text.size() : 0;
    printer::printLine({std::string(indent, ' '), text});
}

// The label, when there is one, stands on the first of the two empty lines,
// ending in column 79 like the answer lines.
void printTaskPage(int count, const WorksheetTable& table, const std::string& label) {
    if (label.empty())
        printer::printLineEnd();
    else
        printAnswerLine(label);
    printer::printLineEnd();
    printer::printLine({kMargin, "Name", std::string(35, ' '), "Datum"});
    printer::printLine({kMargin, kRule});
    int space = workingSpace(count);
    for (int i = 0; i < count; ++i) {
        const WorksheetPosition& p = table[static_cast<std::size_t>(i)];
        printTaskLines(i + 1, p);
        for (int line = 0; line < space; ++line) printer::printLineEnd();
        printAnswerLine(p.text3);
        printer::printLine({kMargin, kRule});
    }
}

// Repeats the tasks without working space and with text4 in place of text3, so the numbering
// matches the task page.
void printSolutionPage(int count, const WorksheetTable& table, const std::string& label) {
    if (!label.empty()) {
        printer::printLineEnd();
        printAnswerLine("Lösung zu "_cp + label);
        printer::printLine({kMargin, kRule});
    }
    for (int i = 0; i < count; ++i) {
        const WorksheetPosition& p = table[static_cast<std::size_t>(i)];
        printTaskLines(i + 1, p);
        printAnswerLine(p.text4);
        printer::printLine({kMargin, kRule});
    }
}

}  // namespace

void printWorksheetPages(int count, const WorksheetTable& table,
                         const std::function<void()>& betweenPages, const std::string& label) {
    // The upper end isn't checked here: count must not exceed the table size.
    if (count < 1) return;
    printPageHeader(kMargin, kSheetTitle);
    if (screenState().ioErrorFlag != 0) return;
    printTaskPage(count, table, label);
    printer::printFormFeed();
    // An empty function is allowed and means no stop between the pages.
    if (betweenPages) betweenPages();
    printPageHeader(kMargin, kSheetTitle);
    if (screenState().ioErrorFlag != 0) return;
    printSolutionPage(count, table, label);
    printer::printFormFeed();
}

// With the prompt "Es sind", five blanks and "kg", and the answer "12.50", text4 ends in "sind
// 12.50 kg", while text3 keeps an empty gap, widened from five blanks to seven.
void worksheetAnswerLines(const std::string& prompt, const std::string& direct, std::string& text3,
                          std::string& text4) {
    text3 = "Nachkommastellen:" + std::string(" ") + std::to_string(decimalPlaces(direct)) + "  " +
            prompt;
    text4 = text3;
    std::size_t sind = text4.find("sind");
    if (sind == std::string::npos) {
        text4 += " " + direct;
    } else {
        // The gap holds the stepwise answer; a longer direct answer widens it
        // so that it never covers the unit or the "%".
        std::size_t gapEnd = text4.find_first_not_of(' ', sind + 4);
        if (gapEnd == std::string::npos) gapEnd = text4.size();
        std::size_t blanks = gapEnd - (sind + 4);
        // Two blanks of the gap are kept back, one on each side of the answer. Five blanks leave
        // room for 3 characters, so a 5-character answer inserts 2 more.
        std::size_t room = blanks >= 2 ? blanks - 2 : 0;
        if (direct.size() > room) text4.insert(sind + 4, direct.size() - room, ' ');
        std::size_t at = sind + 5;
        // Needed when the text ends with "sind": replace would otherwise start or run beyond its
        // end.
        if (text4.size() < at + direct.size()) text4.resize(at + direct.size(), ' ');
        text4.replace(at, direct.size(), direct);
    }
    // The extra blanks, half the length of the answer, go in before the last four characters, so
    // the end of the line stays together.
    std::size_t insertAt = text3.size() >= 4 ? text3.size() - 4 : 0;
    text3.insert(insertAt, direct.size() / 2, ' ');
}

void showWorksheetPosition(int position, int mode) {
    mouseHide();
    // Each position takes three rows: position 1 starts on row 3 and position 7 on row 21.
    int row = 3 * position;
    if (mode == 1) {
        emphasis(row, 4, positionMarker(position));
        return;
    }
    const WorksheetPosition& p = positionAt(position);
    // Padding wipes what a longer text left behind, such as a scheme just taken away; the cut
    // keeps the text within column 78. Only the display is cut, the table keeps the full line.
    body(row, kTextColumn, paddedTo(p.text1, kTextWidth).substr(0, kTextWidth));
    body(row + 1, kTextColumn, paddedTo(p.text2, kTextWidth).substr(0, kTextWidth));
    // Position 7 has no tilde line, as it would fall on row 23, the upper bar of the key row.
    if (position < kPositions) body(row + 2, kTextColumn - 1, std::string(kTextWidth, '~'));
}

// The columns of the Hilfe and Enter items must agree with the blanks written in
// moveToNextPosition.
void drawWorksheetKeyBar(int position) {
    mouseHide();
    keyCap(24, 15, "\xddH");
    body(24, 17, "ilfe");
    if (position < kPositions) {
        keyCap(24, 23, " Enter ");
        body(24, 31, "- nächste Übung"_cp);
    }
    keyCap(24, 48, " F4 ");
    body(24, 53, "- drucken");
}

// Taking the scheme away restores the generated lines, so repeated toggling doesn't pile up
// schemes. Only the texts change; the caller must redraw the position.
void toggleWorksheetScheme(int position) {
    WorksheetPosition& p = positionAt(position);
    if (p.schemeShown) {
        p.text1 = withoutTrailingBlanks(p.line1);
        p.text2 = withoutTrailingBlanks(p.line2);
        p.schemeShown = false;
        return;
    }
    appendScheme(p);
}

void worksheetScreen(const std::string& allowed) {
    screenState().layoutOffset = 40;
    session().level = 1;
    drawFrameOfScreen();
    if (!manualFilePresent()) return;
    if (!passwordGiven(allowed)) return;
    drawLevelKeys();
    // Cleared before composing because isFilled reads this table, and again afterwards so that no
    // task outlives the screen.
    worksheetTable = WorksheetTable{};
    inputContext().clickContext = "aufg.drucken";
    composeWorksheet();
    worksheetTable = WorksheetTable{};
}

void printWorksheet(int count, const WorksheetTable& table) {
    mouseHide();
    body(24, 2, std::string(78, ' '));
    showNotice("  Wenn der Drucker bereit ist ...  -- Taste drücken --  "_cp, palette().palWhite,
               palette().palBlue);
    printer::beginJob();
    // The clamp keeps the count within the table; a count of 0 prints no page, though the job is
    // still begun and ended.
    printWorksheetPages(std::clamp(count, 0, kPositions), table, [] {
        showNotice("  Pause zum Papier wechseln ...  -- Taste drücken --  "_cp, palette().palWhite,
                   palette().palBlue);
    });
    // A failed line of the last page leaves the flag for nobody to clear.
    screenState().ioErrorFlag = 0;
    printer::endJob();
}

}  // namespace kal
