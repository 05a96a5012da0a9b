// Whole screens against their expected dumps in tests/golden/.
#include <gtest/gtest.h>

#include "app/menu.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/exercise_task.hpp"
#include "support/golden.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using test::expectScreenMatches;
using test::Scenario;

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
    s.type("1Anna Lena<Enter>");
    s.check([] { expectScreenMatches("level_entry"); });
    s.run([] { showMainMenu(); });
}

TEST(Screens, ExerciseScreenWithTwoLines) {
    Scenario s;
    showExerciseScreen(40);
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
    s.type("250/20=12<Enter>");
    s.check([] { expectScreenMatches("wrong_line_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, CalculatorWithResult) {
    Scenario s;
    showExerciseScreen(40);
    s.type("T37,5/100<Enter>");
    s.check([] { expectScreenMatches("calculator_40"); });
    s.run([] { runExercise(); });
}

TEST(Screens, MonochromeExerciseScreenBetweenBars) {
    Scenario s;
    setPalette('M');
    showExerciseScreen(80);
    s.type("e");
    s.check([] { expectScreenMatches("answer_box_80_mono"); });
    s.run([] { runExercise(); });
}

}  // namespace
}  // namespace kal
