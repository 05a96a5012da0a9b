// Whole runs of the program on the headless backend, from the menu through tasks.
#include <gtest/gtest.h>

#include "app/program.hpp"
#include "exercise/numbers.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "screen/globals.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"
#include "tools/expression.hpp"

namespace kal {
namespace {

using test::Scenario;

std::string lineValueText(const std::string& expression) {
    return trimmedNumberText(evaluateExpression(expression).result);
}

// Types the two rule-of-three lines of the task on screen and its answer.
std::string solvingKeys() {
    Task t = currentTask();
    long double a = t.knownValue, b = t.knownPercent, c = 100;
    if (t.form == 2 || t.form == 5 || t.form == 6) b = 100, c = t.targetPercent;
    if (t.form == 3) a = t.knownPercent, b = t.knownValue, c = t.targetValue;
    if (t.form == 4) a = 100, b = t.knownValue, c = t.targetValue;
    std::string first = trimmedNumberText(a) + "/" + trimmedNumberText(b);
    std::string q = lineValueText(first);
    std::string second = q + "*" + trimmedNumberText(c);
    return first + "=" + q + "<Enter>" + second + "=" + lineValueText(second) + "<Enter>" +
           expectedAnswers(t).stepwise + "<Enter>";
}

TEST(Program, APupilSolvesTwoTasksAndAbandonsOne) {
    test::TempDir dir;
    dir.write("kalviren", "12345");
    dir.write("kalviren.doc", "L\x84nge=      5\r\n            \r\nHandbuch\r\n\x1a");
    Scenario s;
    taskRandom().reseed(7);
    s.type("1Tom<Enter>1<Enter>");
    s.check([&] {
        s.backend().pushKeys(solvingKeys() + "xj");
        s.backend().pushCheck([&] {
            EXPECT_EQ(taskCount, 2);
            EXPECT_EQ(s.text(5, 18, 3), " 2 ");
            EXPECT_EQ(s.text(7, 18, 6), " 100 %");
            EXPECT_EQ(s.text(12, 2, 10), std::string(10, ' ')) << "lines blanked";
            s.backend().pushKeys(solvingKeys() + "xj");
            s.backend().pushCheck([&] {
                EXPECT_EQ(taskCount, 3);
                s.backend().pushKeys("<Esc>n");
            });
        });
    });
    EXPECT_FALSE(s.run([] { runProgram(""); }));
    EXPECT_EQ(correctCount, 2);
    EXPECT_EQ(abortedCount, 1);
}

TEST(CloseRequest, EndsTheProgramOnlyOutsideAnExerciseRun) {
    struct Case {
        int armed;
        const char* context;
        bool ends;
    };
    const Case cases[] = {
        {0, "haupt", true},          {1, "deinname", true},    {1, "stufenwahl", true},
        {0, "deinname", false},      {1, "rechenteil", false}, {1, "ergebnis", false},
        {1, "weiterrechnen", false}, {0, "stat.namen", false}, {0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(closeEndsProgram(c.armed, c.context), c.ends);
    }
}

TEST(CloseRequest, EndsTheMainMenuAndIsRefusedWithABeepOnTheExerciseScreen) {
    Scenario s;
    s.type("<Close>");
    EXPECT_TRUE(s.runUntilExit([] { mainLoop(); })) << "the main menu ends at once";

    Scenario run;
    run.type("1Tom<Enter>1<Enter>");
    run.check([&] {
        int bells = run.backend().bells();
        run.backend().pushKeys("<Close>");
        run.backend().pushCheck([&, bells] {
            EXPECT_EQ(run.backend().bells(), bells + 1) << "a beep says no";
            EXPECT_EQ(clickContext, "rechenteil");
        });
    });
    EXPECT_FALSE(run.runUntilExit([] { mainLoop(); })) << "the run goes on";
}

}  // namespace
}  // namespace kal
