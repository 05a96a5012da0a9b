// Whole runs of the program on the headless backend, from the menu through tasks.
#include <gtest/gtest.h>

#include "app/program.hpp"
#include "engine/expression.hpp"
#include "engine/numbers.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/exit.hpp"
#include "screen/globals.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

using test::Scenario;

// Formats the value as it is typed after "=", so the keys carry the same number text that the
// engine's own evaluation gives.
std::string lineValueText(const std::string& expression) {
    return trimmedNumberText(evaluateExpression(expression).result);
}

// Types the two rule-of-three lines of the task on screen and its answer.
std::string solvingKeys() {
    // Must be called while the task is on screen, since it reads currentTask() at that moment. The
    // lines are a/b=q and q*c=result. With a known value of 50 at 25 percent and the preset c of
    // 100, they are 50/25=2 and 2*100=200.
    Task t = currentTask();
    long double a = t.knownValue, b = t.knownPercent, c = 100;
    // The comma joins both assignments into one statement, so both depend on the condition.
    if (t.taskForm == 2 || t.taskForm == 5 || t.taskForm == 6) b = 100, c = t.targetPercent;
    if (t.taskForm == 3) a = t.knownPercent, b = t.knownValue, c = t.targetValue;
    if (t.taskForm == 4) a = 100, b = t.knownValue, c = t.targetValue;
    std::string first = trimmedNumberText(a) + "/" + trimmedNumberText(b);
    std::string q = lineValueText(first);
    // Goes on with the text of q, not the unrounded quotient, so that the second line follows from
    // the first as typed.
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
    // The checks are nested because the keys for a task can be worked out only once the running
    // program has generated it. Each check therefore pushes the solution of the task now on screen
    // and then the check for the next one.
    s.check([&] {
        s.backend().pushKeys(solvingKeys() + "xj");
        s.backend().pushCheck([&] {
            EXPECT_EQ(exerciseRun().taskCount, 2);
            EXPECT_EQ(s.text(5, 18, 3), " 2 ");
            EXPECT_EQ(s.text(7, 18, 6), " 100 %");
            EXPECT_EQ(s.text(12, 2, 10), std::string(10, ' ')) << "lines blanked";
            s.backend().pushKeys(solvingKeys() + "xj");
            s.backend().pushCheck([&] {
                EXPECT_EQ(exerciseRun().taskCount, 3);
                s.backend().pushKeys("<Esc>n");
            });
        });
    });
    EXPECT_FALSE(s.run([] { runProgram(""); }));
    // The third task counts as aborted, not as correct, although taskCount had already reached 3.
    EXPECT_EQ(exerciseRun().correctCount, 2);
    EXPECT_EQ(exerciseRun().abortedCount, 1);
}

// An unsaved run keeps the program open even in contexts that otherwise end it, such as "haupt"
// and "buch.mitte". For "deinname" the answer depends on the armed value: 0 stays, 1 ends. A
// context that isn't known stays open.
TEST(CloseRequest, EndsAtOnceOnlyWhereNothingIsLost) {
    struct Case {
        bool runUnsaved;
        int armed;
        const char* context;
        bool ends;
    };
    const Case cases[] = {
        {false, 0, "haupt", true},         {false, 0, "", true},  // the start-up messages
        {false, 0, "buch.mitte", true},    {false, 0, "esc.buch", true},
        {false, 0, "buch.anf", true},      {false, 0, "buch.ende", true},
        {false, 0, "stat.namen", true},    {false, 0, "einzel.stat", true},
        {false, 1, "deinname", true},      {false, 1, "stufenwahl", true},
        {false, 0, "deinname", false},     {false, 0, "pasw.esc", false},  // entries
        {false, 0, "stat.esc", false},     {false, 0, "aufg.drucken", false},
        {true, 1, "rechenteil", false},    {true, 1, "ergebnis", false},  // a run
        {true, 1, "weiterrechnen", false}, {true, 1, "tasch.rech", false},
        {true, 1, "notitzen", false},      {true, 1, "buch.mitte", false},  // F1 in a run
        {true, 1, "haupt", false},         {false, 0, "unbekannt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.context) + (c.runUnsaved ? " in a run" : ""));
        EXPECT_EQ(closeEndsProgram(c.runUnsaved, c.armed, c.context), c.ends);
    }
}

// Looks for the plain ASCII start of a word, so the test needs no CP437 byte. The box may stand
// anywhere in rows 17 to 24.
bool noticeShown(Scenario& s) {
    for (int row = 17; row <= 24; ++row)
        if (s.text(row, 1, 80).find("Hauptmen") != std::string::npos) return true;
    return false;
}

// Each case gets its own directory and scenario, so nothing carries over. The context is checked
// before the close request, which proves that the keys really led to the screen meant. The manual
// file serves the F1 case and the result file the statistics.
TEST(CloseRequest, EndsTheMainMenuTheManualAndTheStatisticsAtOnce) {
    struct Case {
        const char* keys;
        const char* context;
    };
    for (const Case c : {Case{"", "haupt"}, Case{"<F1>", "esc.buch"}, Case{"2", "stat.namen"}}) {
        SCOPED_TRACE(c.keys);
        test::TempDir dir;
        dir.write("kalviren.doc", "L\x84nge=      5\r\n            \r\nHandbuch\r\n\x1a");
        dir.write("Tom.erg", "\"Tom\",\"1\",\"01.02.2026\",\"10:00\",\"10:05\",1,1,0,100\r\n");
        Scenario s;
        s.type(c.keys)
            .check([&] { EXPECT_EQ(inputContext().clickContext, c.context); })
            .type("<Close>");
        EXPECT_TRUE(s.runUntilExit([] { mainLoop(); }));
    }
}

// Without the manual file the program stops at its start-up message. The exception is caught
// inside the run, so a plain return from runProgram leaves ended false and fails the test. The
// empty script shows that the close request was used up.
TEST(CloseRequest, EndsTheStartUpMessageAtOnce) {
    test::TempDir dir;
    dir.write("kalviren", "12345");  // and no manual file
    Scenario s;
    s.check([&] {
         EXPECT_NE(s.text(3, 1, 80).find("KALVIREN.DOC"), std::string::npos);
         EXPECT_EQ(s.text(5, 1, 32), "Eine Taste beendet das Programm.");
     }).type("<Close>");
    bool ended = false;
    s.run([&] {
        try {
            runProgram("");
        } catch (const ProgramExit&) {
            ended = true;
        }
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(s.backend().scriptEmpty());
}

TEST(CloseRequest, DuringARunANoticeSaysHowToEndAndTheRunGoesOn) {
    test::TempDir dir;
    Scenario run;
    run.type("1Tom<Enter>1<Enter>");
    run.check([&] {
        // Rows 17 and 20 lie in the area searched for the notice; comparing them later shows that
        // the screen beneath it was restored.
        std::string before = run.text(17, 1, 80) + run.text(20, 1, 80);
        run.backend().pushKeys("<Close>");
        // The text is captured by value because this check runs after the enclosing lambda has
        // returned and its local is gone. The scenario outlives all the checks, so a reference to
        // it is enough.
        run.backend().pushCheck([&, before] {
            EXPECT_TRUE(noticeShown(run)) << "the notice box";
            std::string shown;
            for (int row = 17; row <= 24; ++row) shown += run.text(row, 1, 80);
            EXPECT_NE(shown.find("Esc"), std::string::npos) << shown;
            EXPECT_NE(shown.find("Alt+X"), std::string::npos) << shown;
            run.backend().pushKeys("x");
            run.backend().pushCheck([&, before] {
                EXPECT_FALSE(noticeShown(run)) << "the key took the notice away";
                EXPECT_EQ(run.text(17, 1, 80) + run.text(20, 1, 80), before);
                EXPECT_EQ(inputContext().clickContext, "rechenteil");
            });
        });
    });
    EXPECT_FALSE(run.runUntilExit([] { mainLoop(); })) << "the run goes on";
}

}  // namespace
}  // namespace kal
