/*
 * Runs one task on the exercise screen: the pupil types two calculation lines on rows 12 and 14
 * and may ask for the answer box at any time. runExercise calls editLine for a line, compares the
 * line's calculated value with the result the pupil wrote, and opens askAnswer on request or after
 * a correct second line. While a line is edited, its text is what the screen shows, and the shared
 * parts hold the same line split up for the key checks. Both have to be changed together. A task
 * ends when it is solved or abandoned with Esc.
 */
#include "exercise/exercise_screen.hpp"

#include "engine/diagnosis.hpp"
#include "engine/judge.hpp"
#include "engine/numbers.hpp"
#include "exercise/answer.hpp"
#include "exercise/hint.hpp"
#include "exercise/run_state.hpp"
#include "exercise/solution.hpp"
#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"
#include "tools/calculator.hpp"
#include "tools/notepad.hpp"

namespace kal {

using namespace kal::literals;

namespace {

const std::string kLineChars = "=,.+-*/0123456789";
const std::string kOperators = "+-*/";

// The four parts of the calculation line being edited; they survive between
// calls for the same line.
struct LineParts {
    std::string first, op, second, result;
};
// typeLineKey sets op, and recomputeParts derives the other three from the text. rejectsKey
// therefore sees the parts as they were before the new key.
LineParts parts;

int col(int c) {
    return c + screenState().layoutOffset;
}

bool hasOperator(const std::string& text) {
    return text.find_first_of(kOperators) != std::string::npos;
}

int digitCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c >= '0' && c <= '9';
    return n;
}

bool hasPoint(const std::string& text) {
    return text.find('.') != std::string::npos;
}

// "12.3456" has its point at index 2 and 7 - 2 - 1 = 4 places after it, so it is full.
bool hasFourDecimals(const std::string& text) {
    auto dot = text.find('.');
    return dot != std::string::npos && text.size() - dot - 1 >= 4;
}

// The limits of one operand: digits before the point, four after it, one point.
bool breaksOperandLimit(const std::string& operand, char key, int maxDigits, char allowedAfter) {
    bool digit = key >= '0' && key <= '9';
    // maxDigits holds only until a point is typed; after that the four decimals are the limit. A
    // first operand can thus reach 7 + 1 + 4 = 12 characters.
    if (digit && digitCount(operand) >= maxDigits && !hasPoint(operand)) return true;
    // A full operand refuses every key but allowedAfter. The second operand passes '=' here, or a
    // line with four decimals in it could not be finished.
    if (key != allowedAfter && hasFourDecimals(operand)) return true;
    return key == '.' && hasPoint(operand);
}

// One operator per line, and none at the start, so a typed line has no negative numbers. '=' needs
// an operator and a second operand before it and is taken once. With the limits below a typed line
// reaches at most 12 + 3 + 9 + 3 + 11 = 38 characters.
bool rejectsKey(const std::string& text, char key) {
    bool isOperator = kOperators.find(key) != std::string::npos;
    bool hasEquals = text.find('=') != std::string::npos;
    if (text.empty() && (isOperator || key == '=')) return true;
    if (isOperator) return hasOperator(text);
    if (parts.op.empty()) {
        if (breaksOperandLimit(parts.first, key, 7, '\0')) return true;
    } else if (!hasEquals) {
        if (breaksOperandLimit(parts.second, key, 4, '=')) return true;
    }
    if (hasEquals) {
        bool digit = key >= '0' && key <= '9';
        if (digit && digitCount(parts.result) >= 6 && !hasPoint(parts.result)) return true;
        if (hasFourDecimals(parts.result)) return true;
        if (key == '.' && hasPoint(parts.result)) return true;
    }
    if (key == '=') return parts.op.empty() || parts.second.empty() || hasEquals;
    return false;
}

void typeLineKey(std::string& text, char key) {
    if (key == ',') key = '.';
    if (rejectsKey(text, key)) return;
    bool isOperator = kOperators.find(key) != std::string::npos;
    if (isOperator) parts.op = std::string(1, key);
    // Operators and '=' get a blank on both sides; backspaceLine and recomputeParts count on this
    // spacing.
    if (isOperator || key == '=')
        text += std::string(" ") + key + " ";
    else
        text += key;
}

// A trailing blank means an operator or '=' with its blanks, which goes as one: "12 / " becomes
// "12". The parts behind a removed sign are cleared here because recomputeParts does not empty
// them.
void backspaceLine(std::string& text) {
    if (text.empty()) return;
    text.erase(text.back() == ' ' ? text.size() - std::min<std::size_t>(3, text.size())
                                  : text.size() - 1);
    if (!hasOperator(text)) parts.op.clear(), parts.second.clear();
    if (text.find('=') == std::string::npos) parts.result.clear();
}

// For "12 / 4 = 3" the operator is at index 3, so the second operand starts at index 5 and is cut
// before " =", giving "4"; the result is what follows "= ". The first operand is frozen once an
// operator is present.
void recomputeParts(const std::string& text, const std::string& key) {
    auto opAt = text.find_first_of(kOperators);
    if (opAt == std::string::npos) {
        parts.first = text;
    } else if (parts.result.empty() && key != "=") {
        parts.second = opAt + 2 <= text.size() ? text.substr(opAt + 2) : "";
        auto eq = parts.second.find(" =");
        if (eq != std::string::npos) parts.second.erase(eq);
    }
    auto eq = text.find("= ");
    if (eq != std::string::npos) parts.result = text.substr(eq + 2);
}

// The longest line is 38 characters; the filler covers all of them, so that a
// shortened line leaves nothing of the longer one behind.
constexpr std::size_t kLineWidth = 38;

void drawLine(int row, const std::string& text) {
    mouseHide();
    std::string shown = text;
    if (shown.size() < kLineWidth) shown.resize(kLineWidth, ' ');
    writeAt(row, col(2), shown, palette().palBlue, palette().palGrey);
}

// Reads one key of the calculation line; a click on Hilfe pauses so that a
// held button does not page through the solution.
std::string readLineKey(int row, const std::string& text) {
    std::string key;
    while (key.empty()) {
        moveCursor(row, col(2) + static_cast<int>(text.size()));
        showCursor(true);
        bool clicked = false;
        key = readKeyOrClick(clicked);
        if (clicked && keys::upperKey(key) == "H") pause(0.2);
    }
    return key;
}

// The result is taken over only where the line waits for one, directly after "= ". Zeros are
// dropped only behind a point: "2.50" becomes "2.5" and "3.00" becomes "3", but "100" stays.
void appendCalculatorResult(std::string& text, std::string result) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "= ") != 0) return;
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0') result.pop_back();
        if (!result.empty() && result.back() == '.') result.pop_back();
    }
    text += result;
}

// The cast picks the float version of printedNumber, which keeps the status to 7 significant
// digits.
std::string statusNumber(long double value) {
    return printedNumber(static_cast<float>(value));
}

}  // namespace

void resetLineParts() {
    parts = LineParts{};
}

void drawExerciseScreen() {
    showCursor(false);
    setColours(palette().palMagenta, palette().palGrey);
    writeAt(3, col(9), "dein Name");
    writeAt(4, col(5), "Schwierigkeit");
    writeAt(5, col(8), "Aufgabe Nr");
    writeAt(6, col(4), "bisher richtig");
    writeAt(6, col(23), "abgebrochen");
    writeAt(7, col(10), "das sind");
    drawFrame(2, col(1), 38, 7, 2, palette().palBlue, palette().palGrey);
    writeAt(3, col(19), session().pupilName);
    writeAt(4, col(19), session().levelName);
    for (int row : {11, 15, 23}) writeAt(row, col(1), std::string(40, '\xc4'));
    writeAt(25, col(1), std::string(40, '\xdc'));
    showHelpKeyBar();
}

// n is the number of counted tasks not yet over; 0 takes the current one as finished. With 2 right
// out of 3 the rate is 66.7, and with none finished it is 0 instead of a division by zero.
void refreshStatus(int n) {
    mouseHide();
    int finished = exerciseRun().taskCount - n;
    long double percent =
        finished == 0 ? 0 : roundHalfEven(100.0L / finished * exerciseRun().correctCount, 1);
    setColours(palette().palBlue, palette().palGrey);
    writeAt(5, col(18), statusNumber(exerciseRun().taskCount));
    writeAt(6, col(18), statusNumber(exerciseRun().correctCount));
    writeAt(6, col(34), statusNumber(exerciseRun().abortedCount));
    writeAt(7, col(18), statusNumber(percent));
    setColours(palette().palMagenta, palette().palGrey);
    // The blanks wipe what a longer percentage left behind.
    putText("%   ");
}

LineOutcome editLine(int row, const std::string& allowed, std::string& text) {
    // A text that is not empty is a line being taken up again, and its parts still belong to it.
    if (text.empty()) resetLineParts();
    inputContext().clickContext = "rechenteil";
    for (;;) {
        drawLine(row, text);
        std::string key = readLineKey(row, text);
        markActivity();
        std::string upper = keys::upperKey(key);
        if (upper == "E") return LineOutcome::AnswerRequested;
        if (upper == "H") {
            showSolutionStep();
        } else if (upper == "N") {
            runNotepad();
        } else if (key == keys::kF1) {
            showManual(40);
        } else if (key == keys::kDel) {
            text.clear();
            resetLineParts();
        } else if (key == keys::kEnter) {
            // Enter is ignored until both operands and the result are there.
            if (!parts.first.empty() && !parts.second.empty() && !parts.result.empty())
                return LineOutcome::Complete;
        } else if (key == keys::kEsc) {
            text = "Esc";
            // The abort is counted here, so the caller only has to refresh the status.
            ++exerciseRun().abortedCount;
            return LineOutcome::Abandoned;
        } else if (upper == "T") {
            std::string result = runCalculator(",.+-*/0123456789");
            inputContext().clickContext = "rechenteil";
            showResultKeyLabel();
            appendCalculatorResult(text, result);
        } else if (key == keys::kBackspace) {
            backspaceLine(text);
        } else if (key.size() == 1 && allowed.find(key[0]) != std::string::npos) {
            typeLineKey(text, key[0]);
        }
        recomputeParts(text, key == "," ? "." : key);
    }
}

void showWrongLine(const std::string& text, const std::string& wholeLine) {
    mouseHide();
    int half = static_cast<int>(text.size()) / 2;
    RowBuffer saved;
    bool narrow = screenState().screenWidth == 40;
    if (narrow)
        saveRows(saved, 9, 10);
    else
        saveRows(saved, 18, 20);
    drawFrame(18, col(16 - half), static_cast<int>(text.size()) + 7, 3, 7, palette().palRed,
              palette().palGrey);
    showCursor(false);
    writeAt(19, col(18 - half), " " + text + " ?? ", palette().palBlue, palette().palGrey);
    writeAt(24, col(2), "falsches Ergebnis  -- Taste drücken -- "_cp, palette().palMagenta,
            palette().palGrey);
    RowBuffer underHint;
    if (classSettings().hints)
        showHint(taskHints().hintFor(diagnoseLine(readPupilLine(wholeLine))), underHint);
    beep();
    waitKeyboardOnly();
    // Undone in reverse order: the hint covers the frame, and the frame covers the rows in saved.
    if (classSettings().hints) removeHint(underHint);
    restoreRows(saved, narrow ? 9 : 18);
    showHelpKeyBar();
}

void runExercise() {
    showResultKeyLabel();
    showEscKeyLabel();
    int row = 12;
    bool hadWrongAnswer = false;
    taskHints().clear();
    PupilLines accepted;
    for (;;) {
        std::string text;
        long double value = 0, written = 0;
        // Stays on the same line, with its text kept, until the line is accepted. A value of 0
        // stands for "not accepted", so a correct line with the result 0 does not pass either.
        do {
            LineOutcome outcome = editLine(row, kLineChars, text);
            if (outcome == LineOutcome::Abandoned) {
                refreshStatus(0);
                return;
            }
            written = writtenResult(text);
            value = 0;
            if (outcome == LineOutcome::Complete) {
                value = readPupilLine(text).value;
                if (value != written) showWrongLine(text.substr(0, text.find('=') + 1), text);
            }
            bool requested =
                outcome == LineOutcome::AnswerRequested || (row == 14 && value == written);
            if (requested) {
                PupilLines evidence = accepted;
                // Only a second line joins the evidence; a first line still being typed when the
                // answer is requested is left out.
                if (row == 14) evidence.second = readPupilLine(text);
                AnswerOutcome answer = askAnswer(hadWrongAnswer, evidence);
                if (answer == AnswerOutcome::Solved) return;
                if (answer == AnswerOutcome::Wrong) hadWrongAnswer = true;
                value = 0;
            }
        } while (!(value > 0) || value != written);
        // Reached from row 12 alone: on row 14 a correct line opens the answer box and value goes
        // back to 0, so that row is left only by a return.
        if (row == 12) accepted.first = readPupilLine(text);
        if (row == 12) row = 14;
    }
}

}  // namespace kal
