/*
 * Drives the exercise screen with scripted keys and mouse clicks and reads the resulting text and
 * colours back from the screen. A test first queues its keys, clicks and checks; they take effect
 * when run or runUntilExit starts the code under test, each check at its place between the keys.
 * The task, the run's counters, the notes and the input settings are shared state outside the
 * fixture, so tests preset them before running and inspect them afterwards. Positions are given as
 * row and column, and the 80-column layout is the same picture moved right by 20.
 */
#include "exercise/exercise_screen.hpp"

#include <gtest/gtest.h>

#include "exercise/answer.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/exercise_task.hpp"
#include "support/scenario.hpp"
#include "tools/notepad.hpp"

namespace kal {
namespace {

using test::Scenario;

// The characters handed to editLine as allowed. Letters are missing, so "abc" leaves no trace on
// the line; the comma is included and appears as a point.
const std::string kLineChars = "=,.+-*/0123456789";

// The 40-column exercise screen with the task "250 kg sind 20 % / Wieviel kg
// sind 100 %" (answer 1250) as task 1 of a run.
class ExerciseScreen : public ::testing::Test {
  protected:
    void SetUp() override { prepare(40); }

    void prepare(int width) { test::showExerciseTask(width); }

    // Runs the exercise cycle until it returns (true) or the script ends.
    bool runExerciseCycle() {
        return s.run([] { runExercise(); });
    }

    // Constructed before SetUp runs, so the scenario already exists when prepare draws the task.
    Scenario s;
};

// A name in angle brackets, such as <BS>, is one special key; the other characters are typed as
// they stand. The expected text omits trailing blanks.
struct LineCase {
    const char* keys;
    const char* shown;
};

// The fixture is a plain test class, so the parameter comes in through WithParamInterface as a
// second base.
class LineTyping : public ExerciseScreen, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTyping, ShowsTheLineAfterTheKeys) {
    std::string text;
    s.type(GetParam().keys);
    // None of the cases contains Enter: the script runs out while the line is still being edited,
    // and the result is read from the screen rather than from the variable.
    s.run([&] { editLine(12, kLineChars, text); });
    std::string shown = GetParam().shown;
    // Padding to 37 columns also demands blanks behind the line. After "250/<BS>=", the text "250"
    // must be followed by 34 of them, so leftovers of the deleted operator would fail.
    if (shown.size() < 37) shown.resize(37, ' ');
    EXPECT_EQ(s.text(12, 2, static_cast<int>(shown.size())), shown) << "keys: " << GetParam().keys;
}

// The cases show the limits before and after the point: 7 and 4 digits for the first number, 4 and
// 4 for the second, 6 and 4 for the result. An operator needs a number before it, and "=" needs a
// second number, so "250/=" stays at "250 / ". Backspace takes an operator away together with its
// blanks: "250/<BS>*4" becomes "250 * 4". Once "=" is gone, typing continues the second number, as
// "250 / 203" shows.
INSTANTIATE_TEST_SUITE_P(
    Rules, LineTyping,
    ::testing::Values(
        LineCase{"250/20=12.5", "250 / 20 = 12.5"}, LineCase{"+-*/=250", "250"},
        LineCase{"12345678", "1234567"}, LineCase{"1234567.12345", "1234567.1234"},
        LineCase{"1.2.3", "1.23"}, LineCase{"250//20", "250 / 20"}, LineCase{"250/*20", "250 / 20"},
        LineCase{"250/12345", "250 / 1234"}, LineCase{"250/1.23456", "250 / 1.2345"},
        LineCase{"250/1.2.3", "250 / 1.23"}, LineCase{"250=", "250"}, LineCase{"250/=", "250 / "},
        LineCase{"250/20==", "250 / 20 = "}, LineCase{"250/20=1234567", "250 / 20 = 123456"},
        LineCase{"250/20=1.23456", "250 / 20 = 1.2345"}, LineCase{"250/20=1..5", "250 / 20 = 1.5"},
        LineCase{"250/20=5+", "250 / 20 = 5"}, LineCase{"12,5*2", "12.5 * 2"},
        LineCase{"250/20<BS>", "250 / 2"}, LineCase{"250/<BS>=", "250"},
        LineCase{"250/<BS><BS>", "25"}, LineCase{"250/<BS>*4", "250 * 4"},
        LineCase{"250/20=5<BS><BS>", "250 / 20"}, LineCase{"250/20=5<BS><BS>3", "250 / 203"},
        LineCase{"250/20<Del>9", "9"}, LineCase{"1234567.1234+5", "1234567.1234 + 5"},
        LineCase{"abc<Tab><Left>7", "7"},
        LineCase{"1234567.1234/1234.1234=123456.1234", "1234567.1234 / 1234.1234 = 123456.1234"}));

// The longest line has 12 + 3 + 9 + 3 + 11 = 38 characters and starts in column 2, so its last one
// stands in column 39. Clearing just 37 columns would leave that digit behind.
TEST_F(ExerciseScreen, AShortenedLongestLineLeavesNothingAtColumnThirtyNine) {
    const std::string longest = "1234567.1234/1234.1234=123456.1234";
    for (const char* shorten : {"<BS>", "<Del>"}) {
        // Each pass starts from a fresh empty line. The queued check refers to variables of this
        // pass, so the script must also be run within it.
        std::string text;
        s.type(longest + shorten);
        s.check([&] { EXPECT_EQ(s.text(12, 39, 1), " ") << shorten << ": " << s.text(12); });
        s.run([&] { editLine(12, kLineChars, text); });
    }
}

TEST_F(ExerciseScreen, ALongerDirectAnswerCanBeTyped) {
    // "379 % sind 9933.03 kg / Wieviel % sind 1963.17 kg": 75 stepwise, 74.9 directly.
    currentTask().taskForm = 3;
    // The L suffix keeps the decimal from being rounded to a double first. The direct way gives
    // 1963.17 / 9933.03 * 379 = 74.906, hence 74.9.
    currentTask().knownValue = 9933.03L;
    currentTask().knownPercent = 379;
    currentTask().targetValue = 1963.17L;
    currentTask().targetPercent = 0;
    bool hadWrongAnswer = false;
    AnswerOutcome outcome = AnswerOutcome::Cancelled;
    s.type("74.9");
    // Looked at before Enter, while the field is still open: "74.9" has four characters where the
    // stepwise "75" has two, and none may be refused.
    s.check([&] { EXPECT_NE(s.text(19).find("74.9"), std::string::npos) << s.text(19); });
    s.type("<Enter>x");
    s.run([&] { outcome = askAnswer(hadWrongAnswer); });
    EXPECT_EQ(outcome, AnswerOutcome::Solved);
    EXPECT_FALSE(hadWrongAnswer);
}

TEST_F(ExerciseScreen, ExerciseScreenShowsPanelLabelsAndKeyBar) {
    EXPECT_EQ(s.text(3, 9, 9), "dein Name");
    EXPECT_EQ(s.text(3, 19, 3), "Tom");
    EXPECT_EQ(s.text(4, 19, 6), "leicht");
    EXPECT_EQ(s.text(5, 8, 14), "Aufgabe Nr 1  ");
    EXPECT_EQ(s.text(7, 10, 17), "das sind 0 %     ");
    EXPECT_EQ(s.text(2, 2, 3), "╔══");
    std::string rule;
    // The line character takes several bytes in UTF-8, so the rule is built by appending strings;
    // a std::string filled with one char could not hold it.
    for (int i = 0; i < 40; ++i) rule += "─";
    EXPECT_EQ(s.text(11, 1, 40), rule);
    EXPECT_EQ(s.text(23, 1, 40), rule);
    EXPECT_EQ(s.text(24, 3, 36), "▌Hilfe   ▌Taschenrechner   ▌Notitzen");
    EXPECT_EQ(s.fg(3, 9), palette().palMagenta);
    EXPECT_EQ(s.bg(24, 4), palette().palMagenta);
    EXPECT_EQ(s.fg(24, 5), palette().palBlue);
}

// Follows the rule of three: 250 / 20 = 12.5 is one per cent, times 100 gives 1250. The second
// accepted line opens the answer box by itself, without the E key.
TEST_F(ExerciseScreen, SolvingByTwoLinesAndTheAnswerCountsTheTask) {
    s.type("250/20=12.5<Enter>12.5*100=1250<Enter>");
    s.check([&] {
        EXPECT_EQ(s.text(19, 9, 12), "  100 % sind") << s.text(19, 1, 40);
        EXPECT_EQ(s.text(24, 2, 17), "Nachkommastellen:");
        EXPECT_EQ(s.text(24, 19, 3), " 0 ");
    });
    s.type("1250<Enter>");
    s.check([&] { EXPECT_EQ(s.bg(24, 2), palette().palCyan) << "praise ticker"; });
    // The praise ticker runs until a key is pressed; without this one the cycle would not return.
    s.type("x");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().correctCount, 1);
    EXPECT_EQ(s.text(6, 18, 3), " 1 ");
    EXPECT_EQ(s.text(7, 18, 6), " 100 %");
    EXPECT_EQ(s.text(12, 2, 15), "250 / 20 = 12.5");
    EXPECT_EQ(s.text(14, 2, 17), "12.5 * 100 = 1250");
}

// 12.50 is accepted for 12.5: editing moves on to the second line in row 14 and no bell has
// sounded.
TEST_F(ExerciseScreen, WrittenResultsAreComparedAsNumbers) {
    s.type("250/20=12.50<Enter>");
    s.check([&] { EXPECT_EQ(s.text(14, 2, 3), "   ") << "line 2 is being edited"; });
    s.type("<Esc>");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(s.backend().bells(), 0);
}

TEST_F(ExerciseScreen, AWrongLineIsRejectedWithItsBox) {
    s.type("10/3=3.33<Enter>");
    s.check([&] {
        EXPECT_EQ(s.text(19, 14, 13), " 10 / 3 = ?? ");
        EXPECT_EQ(s.text(24, 2, 17), "falsches Ergebnis");
    });
    s.type("x");
    s.check([&] {
        EXPECT_EQ(s.text(19, 2, 30), std::string(30, ' ')) << "box taken away";
        EXPECT_EQ(s.text(24, 4, 5), "Hilfe");
        EXPECT_EQ(s.text(12, 2, 14), "10 / 3 = 3.33 ") << "same line kept";
    });
    s.type("<Esc>");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(s.backend().bells(), 1);
}

// 3-3=0 is right but does not finish the first line: the next keys still land in row 12. Neither
// does 5/0=0, whereas 5/0 with the result 3 gets the rejection box.
TEST_F(ExerciseScreen, LinesOfValueZeroOrDivisionByZeroStayOpen) {
    s.type("3-3=0<Enter>");
    s.check([&] { EXPECT_EQ(s.text(14, 2, 3), "   "); });
    s.type("<Del>5/0=0<Enter>");
    s.check([&] { EXPECT_EQ(s.text(12, 2, 9), "5 / 0 = 0"); });
    s.type("<BS>3<Enter>");
    s.check([&] { EXPECT_EQ(s.text(19, 15, 12), " 5 / 0 = ?? "); });
    s.type("x<Esc>");
    EXPECT_TRUE(runExerciseCycle());
}

TEST_F(ExerciseScreen, AZeroLineOnRowFourteenStillOpensTheAnswerBox) {
    s.type("250/20=12.5<Enter>3-3=0<Enter>");
    s.check([&] { EXPECT_EQ(s.text(24, 2, 17), "Nachkommastellen:"); });
    // The first Esc closes the answer box, the second leaves the exercise.
    s.type("<Esc><Esc>");
    EXPECT_TRUE(runExerciseCycle());
}

TEST_F(ExerciseScreen, EnterOnAnIncompleteLineKeepsItOpen) {
    s.type("250/<Enter>");
    // The key bar is still in row 24, so no error message has taken its place.
    s.check([&] { EXPECT_EQ(s.text(24, 4, 5), "Hilfe"); });
    s.type("<Esc>");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().abortedCount, 1);
}

// The correct answer still ends the task, but after a wrong attempt it no longer raises the
// correct count, so the percentage stays at 0.
TEST_F(ExerciseScreen, WrongThenRightAnswerSolvesWithoutCounting) {
    s.type("e999<Enter>");
    s.check([&] {
        EXPECT_EQ(s.text(19, 21, 6), " ???? ") << s.text(19, 1, 40);
        EXPECT_EQ(s.text(24, 2, 17), "falsches Ergebnis");
    });
    s.type("x");
    s.check([&] { EXPECT_EQ(s.text(9, 33, 7), "rgebnis"); });
    s.type("E1250<Enter>x");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().correctCount, 0);
    EXPECT_EQ(s.text(7, 18, 4), " 0 %");
}

// Esc in the answer box returns to the calculation without marking an attempt as wrong, so the
// later 1250 counts in full.
TEST_F(ExerciseScreen, CancellingTheAnswerIsNoWrongAttempt) {
    s.type("e<Esc>e1250<Enter>x");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().correctCount, 1);
}

// One correct out of two tasks gives 50 %: the abandoned task stays in the divisor. Leaving it out
// would show 100 %.
TEST_F(ExerciseScreen, EscAbandonsAndCountsTheTaskInThePercentage) {
    exerciseRun().taskCount = 2;
    exerciseRun().correctCount = 1;
    s.type("250/<Esc>");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().abortedCount, 1);
    EXPECT_EQ(s.text(6, 34, 3), " 1 ");
    EXPECT_EQ(s.text(7, 18, 8), " 50 %   ");
}

// Even with the exit key armed, Alt+X between the digits does nothing; it is the Esc that ends the
// cycle, and the task counts as abandoned.
TEST_F(ExerciseScreen, AltXIsIgnoredOnCalculationLines) {
    inputContext().exitKeyArmed = 1;
    s.type("25<Alt+X>0<Esc>");
    EXPECT_FALSE(s.runUntilExit([] { runExercise(); }));
    EXPECT_EQ(exerciseRun().abortedCount, 1);
}

TEST_F(ExerciseScreen, AltXInTheAnswerFieldEndsTheProgram) {
    inputContext().exitKeyArmed = 1;
    s.type("e12<Alt+X>");
    EXPECT_TRUE(s.runUntilExit([] { runExercise(); }));
}

// T opens the calculator with its own input in row 15. J closes it and puts the result behind the
// waiting "=", with the padding and zeros of 3750.0000 stripped to 3750.
TEST_F(ExerciseScreen, CalculatorResultIsCopiedBehindEquals) {
    s.type("250*15=T250*15<Enter>");
    s.check([&] {
        EXPECT_EQ(s.text(15, 3, 8), "250*15= ");
        EXPECT_EQ(s.text(15, 26, 14), "     3750.0000");
        EXPECT_EQ(s.text(24, 2, 24), "  Taschenrechner beenden");
    });
    s.type("J");
    s.check([&] {
        EXPECT_EQ(s.text(12, 2, 16), "250 * 15 = 3750 ");
        EXPECT_EQ(s.text(15, 1, 3), "───");
        EXPECT_EQ(s.text(9, 31, 8), "▌Ergebni");
    });
    s.type("<Esc>");
    EXPECT_TRUE(runExerciseCycle());
}

TEST_F(ExerciseScreen, MouseClicksActAsKeysInFortyColumns) {
    s.click(9, 35);  // on "Ergebnis"
    s.check([&] { EXPECT_EQ(s.text(24, 2, 17), "Nachkommastellen:"); });
    s.click(24, 26);  // the answer box's Esc cap
    s.check([&] { EXPECT_EQ(s.text(24, 4, 5), "Hilfe"); });
    s.click(10, 37);  // the Esc cap of the exercise screen
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().abortedCount, 1);
}

TEST_F(ExerciseScreen, EightyColumnLayoutSitsBetweenTheBars) {
    // Draws the screen again over the 40-column one from SetUp. Columns shift by 20: the name
    // label moves from 9 to 29, the answer prompt from 2 to 22.
    prepare(80);
    EXPECT_EQ(s.text(3, 29, 9), "dein Name");
    s.click(9, 51);  // the cap "▌E" only
    s.check([&] { EXPECT_EQ(s.text(24, 22, 17), "Nachkommastellen:"); });
    s.type("1250<Enter>x");
    EXPECT_TRUE(runExerciseCycle());
    EXPECT_EQ(exerciseRun().correctCount, 1);
}

TEST_F(ExerciseScreen, ContinueQuestionTakesOnlyJOrN) {
    // Both are set to something else first, so that the clearing of the notes after the question
    // can be seen.
    notes().noteTable[0] = "Notiz";
    notes().noteCurrentLine = 7;
    // x, Esc and Enter are passed over; the small j is taken and comes back as "J".
    s.type("x<Esc><Enter>j");
    std::string answer;
    EXPECT_TRUE(s.run([&] { answer = askContinue(); }));
    EXPECT_EQ(answer, "J");
    EXPECT_EQ(inputContext().exitKeyArmed, 1);
    EXPECT_EQ(notes().noteTable[0], "");
    EXPECT_EQ(notes().noteCurrentLine, 0);
    EXPECT_EQ(s.text(9, 2, 20), std::string(20, ' '));
    EXPECT_EQ(s.text(24, 4, 5), "Hilfe");
}

TEST_F(ExerciseScreen, ContinueQuestionByMouse) {
    s.check([&] { EXPECT_EQ(s.text(24, 5, 20), "noch eine Rechnung ?"); });
    s.click(24, 34);  // " N "
    std::string answer;
    EXPECT_TRUE(s.run([&] { answer = askContinue(); }));
    EXPECT_EQ(answer, "N");
}

// The last number, n, is passed to refreshStatus, which takes it off the task count before
// dividing.
struct StatusCase {
    int tasks, correct, aborted, n;
    const char* percent;
};

class StatusPanel : public ExerciseScreen, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusPanel, ShowsTheRoundedPercentage) {
    auto c = GetParam();
    exerciseRun().taskCount = c.tasks;
    exerciseRun().correctCount = c.correct;
    exerciseRun().abortedCount = c.aborted;
    refreshStatus(c.n);
    // The expected text is 10 columns wide with its blanks, so remains of a longer percentage
    // would be caught.
    EXPECT_EQ(s.text(7, 18, 10), std::string(c.percent));
}

// With n = 1, three correct of four tasks make 3 / (4 - 1) = 100 %, and a single task leaves 0 to
// divide by, shown as 0 %. Ties go to the even digit: 6.25 becomes 6.2, 18.75 becomes 18.8.
INSTANTIATE_TEST_SUITE_P(
    Rounding, StatusPanel,
    ::testing::Values(StatusCase{1, 0, 0, 1, " 0 %      "}, StatusCase{3, 2, 0, 0, " 66.7 %   "},
                      StatusCase{16, 1, 0, 0, " 6.2 %    "}, StatusCase{16, 3, 0, 0, " 18.8 %   "},
                      StatusCase{4, 3, 1, 1, " 100 %    "}, StatusCase{8, 1, 0, 0, " 12.5 %   "}));

}  // namespace
}  // namespace kal
