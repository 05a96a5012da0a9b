/*
 * Asks for the final answer of the current task and reacts to it. askAnswer saves the rows under
 * its box, reads an answer, then either counts and praises it or shows it as wrong, and puts the
 * rows back. Its outcome tells runExercise whether the task goes on. askContinue is a separate
 * question, which keeps no copy of the rows it blanks.
 */
#include "exercise/answer.hpp"

#include <algorithm>
#include <array>

#include "engine/diagnosis.hpp"
#include "engine/judge.hpp"
#include "engine/numbers.hpp"
#include "engine/task.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/hint.hpp"
#include "exercise/run_state.hpp"
#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"
#include "tools/notepad.hpp"

namespace kal {

using namespace kal::literals;

namespace {

constexpr double kTickerStep = 0.16;

int col(int c) {
    return c + screenState().layoutOffset;
}

const std::array<std::string, 10>& praiseWords() {
    static const std::array<std::string, 10> words = {
        "RICHTIG", "SPITZE", "GEIL !!",      "KLASSE",   "SUPER",
        "BRAVO",   "JAWOHL", "STIMMT GENAU", "SO IST'S", "WEITER SO",
    };
    return words;
}

// Ten draws, repeats allowed, from the same generator as the tasks, so a ticker also moves the
// task sequence on. Even a five-letter word gives a piece of 24 characters, so the text stays far
// longer than the 36 shown at once.
std::string tickerText() {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text +=
            praiseWords()[taskRandom().integer(10) - 1] + " \x10" + " Taste drücken "_cp + "\x11 ";
    return text;
}

std::string padTo(const std::string& text, std::size_t width) {
    std::string padded = text;
    if (padded.size() < width) padded.resize(width, ' ');
    return padded;
}

struct AnswerBox {
    ExpectedAnswers expected;
    int promptColumn = 0, fieldColumn = 0;
    RowBuffer saved;
    int firstSavedLine = 0;
};

void openAnswerBox(AnswerBox& box) {
    const std::string& prompt = box.expected.prompt;
    box.promptColumn = 20 - static_cast<int>(prompt.size()) / 2;
    // The field starts two columns after the first 'd' of the prompt, which therefore has to
    // contain one: with promptColumn 12 and the 'd' at index 5 it starts at column 19.
    box.fieldColumn = box.promptColumn + static_cast<int>(prompt.find('d')) + 2;
    mouseHide();
    setColours(palette().palBlue, palette().palGrey);
    writeAt(9, col(31), std::string(9, ' '));
    writeAt(10, col(35), std::string(5, ' '));
    bool narrow = screenState().screenWidth == 40;
    box.firstSavedLine = narrow ? 9 : 17;
    saveRows(box.saved, box.firstSavedLine, narrow ? 11 : 21);
    drawFrame(17, col(box.promptColumn - 2), static_cast<int>(prompt.size()) + 2, 5, 7,
              palette().palRed, palette().palGrey);
    showCursor(false);
    setColours(palette().palBlue, palette().palGrey);
    writeAt(18, col(box.promptColumn), std::string(prompt.size(), ' '));
    writeAt(20, col(box.promptColumn), std::string(prompt.size(), ' '));
    writeAt(19, col(box.promptColumn), prompt);
}

void drawDecimalsLine(const std::string& stepwise) {
    setColours(palette().palMagenta, palette().palGrey);
    // The padded text has to come first, because the number and the Esc label are written into its
    // gap.
    writeAt(24, col(2), padTo("Nachkommastellen:            - Abbruch", 39));
    writeAt(24, col(19), printedNumber(static_cast<long double>(decimalPlaces(stepwise))));
    writeAt(24, col(25), " Esc ", palette().palGrey, palette().palMagenta);
}

// Point and comma are accepted as soon as one of the two answers has decimals; otherwise the field
// takes digits alone.
std::string answerChars(const ExpectedAnswers& expected) {
    bool point = expected.direct.find('.') != std::string::npos ||
                 expected.stepwise.find('.') != std::string::npos;
    return point ? "0123456789.," : "0123456789";
}

void showWrongAnswer(const AnswerBox& box, const std::string& answer, const PupilLines& lines) {
    mouseHide();
    showCursor(false);
    writeAt(19, col(box.fieldColumn), std::string(box.expected.width - 1, '?'),
            palette().palMagenta, palette().palGrey);
    writeAt(24, col(2), "falsches Ergebnis  -- Taste drücken -- "_cp);
    RowBuffer underHint;
    if (classSettings().hints)
        showHint(taskHints().hintFor(diagnoseAnswer(currentTask(), answer, lines)), underHint);
    beep();
    waitKeyboardOnly();
    // The hint was saved with the answer box under it, so it has to go before closeAnswerBox
    // restores what lay under the box.
    if (classSettings().hints) removeHint(underHint);
    markActivity();
}

void closeAnswerBox(const AnswerBox& box) {
    mouseHide();
    restoreRows(box.saved, box.firstSavedLine);
    showHelpKeyBar();
}

}  // namespace

// hadWrongAnswer is both read and set: after a wrong answer a later right one still returns Solved
// but no longer raises correctCount. Esc returns Cancelled and leaves the flag alone.
AnswerOutcome askAnswer(bool& hadWrongAnswer, const PupilLines& lines) {
    AnswerBox box;
    expectedAnswers(box.expected.prompt, box.expected.direct, box.expected.stepwise,
                    box.expected.width);
    openAnswerBox(box);
    drawDecimalsLine(box.expected.stepwise);
    inputContext().clickContext = "ergebnis";
    std::string answer;
    while (answer.empty())
        answer = editField("", 19, col(box.fieldColumn), box.expected.width - 1,
                           answerChars(box.expected));
    AnswerOutcome outcome = AnswerOutcome::Cancelled;
    if (answer != "Esc" && isCorrectAnswer(answer, box.expected)) {
        if (!hadWrongAnswer) ++exerciseRun().correctCount;
        // The ticker blocks until a key comes, so the new count has to be on screen before it
        // starts.
        refreshStatus(0);
        praiseTicker();
        closeAnswerBox(box);
        return AnswerOutcome::Solved;
    }
    if (answer != "Esc") {
        hadWrongAnswer = true;
        outcome = AnswerOutcome::Wrong;
        showWrongAnswer(box, answer, lines);
    }
    showResultKeyLabel();
    showEscKeyLabel();
    closeAnswerBox(box);
    return outcome;
}

void praiseTicker() {
    mouseHide();
    std::string text = tickerText();
    showCursor(false);
    for (;;) {
        // The deadline runs from before the drawing, so the time spent drawing does not slow the
        // ticker.
        double stepStart = monotonicSeconds();
        writeAt(24, col(2), " " + text.substr(0, 36) + " ", palette().palMagenta,
                palette().palCyan);
        // The first character moves to the end, which lets the text run round without a gap.
        std::rotate(text.begin(), text.begin() + 1, text.end());
        std::string key = readKeyUntil(stepStart + kTickerStep);
        markActivity();
        if (!key.empty()) return;
    }
}

// Waits for J or N in upper or lower case. F1 shows the manual and then the wait goes on; other
// keys do nothing. The notes are cleared after either answer.
std::string askContinue() {
    mouseHide();
    setColours(palette().palMagenta, palette().palGrey);
    writeAt(9, col(2), std::string(38, ' '));
    writeAt(10, col(2), std::string(38, ' '));
    writeAt(12, col(2), std::string(37, ' '));
    writeAt(14, col(2), std::string(37, ' '));
    clearArea(16, 22, col(2), col(40));
    setColours(palette().palMagenta, palette().palGrey);
    writeAt(24, col(3), padTo("  noch eine Rechnung ?      /    ", 38));
    writeAt(24, col(27), " J ", palette().palGrey, palette().palMagenta);
    writeAt(24, col(33), " N ", palette().palGrey, palette().palMagenta);
    inputContext().clickContext = "weiterrechnen";
    std::string answer;
    while (answer.empty()) {
        std::string key = waitKey();
        if (key == keys::kF1) showManual(40);
        std::string upper = keys::upperKey(key);
        if (upper == "J" || upper == "N") answer = upper;
    }
    markActivity();
    if (answer == "J") inputContext().exitKeyArmed = 1;
    clearNotes();
    showHelpKeyBar();
    return answer;
}

}  // namespace kal
