// The hint frame on the exercise screen, for each kind of mistake, with the
// class's hints switched on; and nothing of it with them off.
#include <gtest/gtest.h>

#include <string>

#include "engine/task.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "screen/globals.hpp"
#include "support/exercise_task.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using test::Scenario;

// One mistake on one task: the task's numbers, the keys that make the mistake, and the text
// expected on the screen.
struct HintCase {
    const char* name;
    int form;
    // Copied in this order to knownValue, knownPercent, targetValue and targetPercent; the 0
    // stands for the quantity the form asks for.
    long double v, p, t, q;
    const char* keys;  // up to the wrong answer or line
    const char* hint;  // the hint's first line (UTF-8)
};

// The fields are only as long as the task's answer, so each case is a task
// whose mistaken number can be typed.
const HintCase kCases[] = {
    {"only 1 %: 30 DM are 15 %, 2", 1, 30, 15, 0, 100, "E2<Enter>",
     "Das ist erst der Wert für 1 %."},
    {"only one unit: 100 % are 50 kg, 20 kg?", 4, 50, 100, 20, 0, "E2<Enter>",
     "Das gilt erst für 1 kg."},
    {"swapped base: 250 kg are 20 %, 50", 1, 250, 20, 0, 100, "E50<Enter>",
     "250 kg sind 20 %, nicht 100 %."},
    {"no division by 100: 20 % of 61.7, 1234", 2, 61.7L, 100, 0, 20, "E1234<Enter>",
     "Hier fehlt das Teilen durch 100:"},
    {"part above 100 %: 125 % of 80, 20", 2, 80, 100, 0, 125, "E20<Enter>",
     "Das ist nur der Teil über 100 %."},
    {"shifted point: 125 for 1250", 1, 250, 20, 0, 100, "E125<Enter>",
     "Die Ziffern stimmen, aber das Komma"},
    {"early rounding: 1140 for 1136.36", 1, 250, 22, 0, 100, "E1140<Enter>",
     "Fast! Hier wurde zu früh gerundet."},
    {"last rounding: 666.66 for 666.67", 1, 20, 3, 0, 100, "E666.66<Enter>",
     "Fast! Hier ist nur abgeschnitten."},
    {"typo against line 2", 2, 250, 100, 0, 20, "250/20=12.5<Enter>12.5*100=1250<Enter>12<Enter>",
     "Die 2. Zeile ergibt 1250,"},
    {"step 2 divides", 1, 250, 20, 0, 100, "250/20=12.5<Enter>12.5/100=0.125<Enter>0<Enter>",
     "Im 2. Schritt wird mit 100"},
    {"a line adds", 1, 250, 20, 0, 100, "250+20=270<Enter>E270<Enter>",
     "Im Dreisatz wird nur geteilt und"},
    {"line rounded", 1, 250, 20, 0, 100, "250/20=12<Enter>", "Fast! In der Zeile wird nicht"},
    {"line operation swapped", 1, 250, 20, 0, 100, "250/20=5000<Enter>",
     "5000 ist das Ergebnis von"},
    {"line added", 1, 250, 20, 0, 100, "250/20=12.5<Enter>12.5*100=112.5<Enter>",
     "112.5 ist das Ergebnis von"},
    {"line digits swapped", 1, 250, 20, 0, 100, "250/20=21.5<Enter>",
     "Zwei Ziffern sind vertauscht:"},
    {"simply wrong: the plain hint", 1, 250, 20, 0, 100, "E37<Enter>", "Das stimmt noch nicht."},
};

// Each row of kCases runs through both tests below, once with hints on and once with hints off.
// The Scenario member is built with the fixture, so it exists before SetUp touches the global
// task.
class HintFrame : public ::testing::TestWithParam<HintCase> {
  protected:
    void SetUp() override {
        // Sets up a complete task first; the case then overwrites its form and numbers. The unit
        // is not part of a case and is not set here.
        test::showExerciseTask(40);
        const HintCase& c = GetParam();
        Task& task = currentTask();
        task.taskForm = c.form;
        task.knownValue = c.v;
        task.knownPercent = c.p;
        task.targetValue = c.t;
        task.targetPercent = c.q;
        // The sentences are made from the fields, so they have to be rebuilt after the numbers
        // change.
        buildTaskLines(task);
    }
    // The class settings are global; resetting them keeps switched-on hints from reaching later
    // tests.
    void TearDown() override { classSettings() = {}; }

    // Runs the exercise with the case's keys and checks the screen while the
    // program waits for the key after the mistake, then after that key.
    void runCase(bool hints) {
        classSettings().hints = hints;
        // Keys and checks are lined up in order before run starts the exercise, so each check sees
        // the screen as it is after the keys before it.
        s.type(GetParam().keys);
        s.check([&] {
            // Row 17 carries the frame's title and row 18 the first line of the hint. The texts
            // are kept in members because the expectations run after the exercise has ended.
            shownAt17 = Scenario::text(17, 1, 40);
            shownAt18 = Scenario::text(18, 1, 40);
        });
        // Answers the wait after the mistake; the hint has to be gone by the next check.
        s.type("x");
        s.check([&] { afterKey = Scenario::text(18, 1, 40); });
        s.run([] { runExercise(); });
    }

    Scenario s;
    std::string shownAt17, shownAt18, afterKey;
};

TEST_P(HintFrame, ShowsTheHintOfItsKindUntilTheKey) {
    runCase(true);
    EXPECT_NE(shownAt17.find("Hinweis"), std::string::npos) << shownAt17;
    EXPECT_NE(shownAt18.find(GetParam().hint), std::string::npos) << shownAt18;
    EXPECT_EQ(afterKey.find(GetParam().hint), std::string::npos) << afterKey;
    // Reads the screen once more after the exercise has returned, so the title must not be left
    // behind either.
    EXPECT_EQ(Scenario::text(17, 1, 40).find("Hinweis"), std::string::npos);
}

TEST_P(HintFrame, ShowsNothingOfItWithHintsOff) {
    runCase(false);
    EXPECT_EQ(shownAt17.find("Hinweis"), std::string::npos) << shownAt17;
    EXPECT_EQ(shownAt18.find(GetParam().hint), std::string::npos) << shownAt18;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HintFrame, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Makes the swapped-base mistake twice in one exercise: the first time its own hint appears, the
// second time the general one.
TEST(HintFrameOnce, TheSameKindAgainGetsThePlainHint) {
    Scenario s;
    test::showExerciseTask(40);
    classSettings().hints = true;
    std::string first, second;
    s.type("E50<Enter>");
    s.check([&] { first = Scenario::text(18, 1, 40); });
    // The x dismisses the first hint; without it the second answer would not start from the input.
    s.type("xE50<Enter>");
    s.check([&] { second = Scenario::text(18, 1, 40); });
    s.type("x");
    s.run([] { runExercise(); });
    classSettings() = {};
    EXPECT_NE(first.find("250 kg sind 20 %, nicht 100 %."), std::string::npos) << first;
    EXPECT_NE(second.find("Das stimmt noch nicht."), std::string::npos) << second;
}

}  // namespace
}  // namespace kal
