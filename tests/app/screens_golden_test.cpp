// Whole screens against their expected dumps in tests/golden/.
#include <gtest/gtest.h>

#include <string>

#include "app/menu.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "manual/viewer.hpp"
#include "results/password.hpp"
#include "results/result_file.hpp"
#include "results/statistics.hpp"
#include "screen/fields.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/capturing_port.hpp"
#include "support/exercise_task.hpp"
#include "support/golden.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"
#include "worksheet/worksheet.hpp"

namespace kal {
namespace {

using test::expectScreenMatches;
using test::Scenario;

// Compares whole screens with stored dumps. Each test first lists its keys and checks on a
// Scenario, in the order they are to happen, and only then hands run() the screen function that
// meets them. A check therefore sees the screen as the keys listed before it left it, so moving a
// check past a type() changes what is compared. The exercise tests draw their task through this
// helper before runExercise() takes over.
void showExerciseScreen(int width) {
    test::showExerciseTask(width, true);
}

TEST(Screens, TitleScreenAndMenu) {
    Scenario s;
    s.check([] { expectScreenMatches("title_menu"); });
    s.run([] { showMainMenu(); });
}

TEST(Screens, NameAndLevelEntry) {
    Scenario s;
    // The 1 picks the menu entry and the rest fills in the name. No level is typed, so the check
    // finds that prompt still open.
    s.type("1Anna Lena<Enter>");
    s.check([] { expectScreenMatches("level_entry"); });
    s.run([] { showMainMenu(); });
}

TEST(Screens, ExerciseScreenWithTwoLines) {
    Scenario s;
    showExerciseScreen(40);
    // The second line stays without a result and without Enter, so the dump holds one finished
    // line and one in progress.
    s.type("250/20=12.5<Enter>12.5*100=");
    s.check([] { expectScreenMatches("exercise_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, AnswerBox) {
    Scenario s;
    showExerciseScreen(40);
    s.type("e125");
    s.check([] { expectScreenMatches("answer_box_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, WrongLineBox) {
    Scenario s;
    showExerciseScreen(40);
    // 250/20 is 12.5, so 12 is a wrong result and brings up the box.
    s.type("250/20=12<Enter>");
    s.check([] { expectScreenMatches("wrong_line_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, CalculatorWithResult) {
    Scenario s;
    showExerciseScreen(40);
    // Typed with a decimal comma, unlike the exercise lines: 37,5/100 is 0.375.
    s.type("T37,5/100<Enter>");
    s.check([] { expectScreenMatches("calculator_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, MonochromeExerciseScreenBetweenBars) {
    Scenario s;
    // Chosen before the task is drawn, so that the drawing already uses this palette.
    setPalette('M');
    showExerciseScreen(80);
    s.type("e");
    s.check([] { expectScreenMatches("answer_box_80_mono"); });
    s.run([] { runExercise(); });
}

TEST(Screens, NotepadWithALine) {
    Scenario s;
    showExerciseScreen(40);
    s.type("N250 / 20 = 12.5<Enter>mal 100");
    s.check([] { expectScreenMatches("notepad_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, CalculatorOnTheEightyColumnLayout) {
    Scenario s;
    setPalette('M');
    showExerciseScreen(80);
    s.type("T250/20<Enter>");
    s.check([] { expectScreenMatches("calculator_80_mono"); });
    s.run([] { runExercise(); });
}

TEST(Screens, WorkedSolutionAfterEachStep) {
    Scenario s;
    showExerciseScreen(40);
    for (int step = 1; step <= 8; ++step) {
        s.type("H");
        // Captures step by value because the check runs inside run(), after the loop variable is
        // gone. Check 3, for example, follows three presses of H and reads solution_step_3.
        s.check([step] { expectScreenMatches("solution_step_" + std::to_string(step)); });
    }
    s.run([] { runExercise(); });
}

// A class directory with two pupils' files and the manual; the password is "geheim".
class ClassDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("kalviren.doc", "L\x84nge=  12345\r\n" + encodePassword(padPassword("geheim")) +
                                      "\r\nKALVIREN Handbuch\r\n\r\n1. Start\r\n"
                                      "Geben Sie Ihren Namen ein.\r\n\x1a");
        // The figures agree with each other: 10 of 12 is 83.3 percent, and below 5 of 5 is 100.
        ResultRecord anna{"Anna Lena", "mittel", "24.12.95", "10:15", "10:42", 12, 10, 1, 83.3f};
        ResultRecord tom{"Tom", "leicht", "27.12.95", "08:05", "08:20", 5, 5, 0, 100.0f};
        dir.write("Anna-Len.erg", resultRecordLine(anna) + resultRecordLine(tom));
        dir.write("Tom.erg", resultRecordLine(tom));
        printer::installPort(&port);
        markActivity();
    }
    test::TempDir dir;
    Scenario s;
    printer::CapturingPort port;
};

TEST_F(ClassDirectory, StatisticsListAndDetailView) {
    s.check([] { expectScreenMatches("statistics_list"); });
    s.type("1<Enter>");
    s.check([] { expectScreenMatches("statistics_detail"); });
    s.type("<Esc><Esc>");
    s.run([] { showStatistics(); });
}

TEST_F(ClassDirectory, ManualPage) {
    setWidth(80);
    s.check([] { expectScreenMatches("manual"); });
    s.run([] { showManual(80); });
}

TEST_F(ClassDirectory, PasswordEntryAndWorksheet) {
    // A fixed seed makes the random tasks repeat, so the worksheet can match a stored dump.
    taskRandom().reseed(7);
    // Half the password, so the check catches the entry unfinished; the next type() completes it.
    s.type("geh");
    s.check([] { expectScreenMatches("password_entry"); });
    s.type("eim<Enter>1<Enter>2<Enter>3H");
    s.check([] { expectScreenMatches("worksheet"); });
    s.run([] { worksheetScreen(nameChars()); });
}

}  // namespace
}  // namespace kal
