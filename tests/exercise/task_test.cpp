/*
 * Tests the tasks of the trainer: their sentences, their expected answers, the random generator
 * behind them and the global task shown on the screen. Hand-made tasks come from makeTask and are
 * compared with fixed texts. A fixed seed yields 90000 drawn tasks that the GeneratedTasks tests
 * share; their answers are recomputed in integers, and their numbers are compared with a table of
 * ranges. The last tests run generateTask on a simulated screen and check that it uses the global
 * generator and the global task.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/numbers.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/cp437.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace {

using namespace kal::literals;
using kal::Task;

// The numbers come in the order in which a task holds them, and a 0 marks the one the form asks
// for. buildTaskLines runs last because it forms the sentences from the fields set before it.
Task makeTask(int form, const std::string& unit, long double knownValue, long double knownPercent,
              long double targetValue, long double targetPercent) {
    Task t;
    t.taskForm = form;
    t.unit = unit;
    t.knownValue = knownValue;
    t.knownPercent = knownPercent;
    t.targetValue = targetValue;
    t.targetPercent = targetPercent;
    kal::buildTaskLines(t);
    return t;
}

// ---------------------------------------------------------------------------
// Lines and answers of hand-made tasks

TEST(TaskLines, FollowTheSevenSentenceForms) {
    struct Case {
        Task task;
        std::string line1, line2;
    };
    // Units carry a blank on both sides, which is why sentences that end with the unit end with a
    // blank. Form 5 has a single sentence, and its first line stays empty.
    const Case cases[] = {
        {makeTask(1, " kg ", 250, 20, 0, 100), "250 kg sind 20 %", "Wieviel kg sind 100 %"},
        {makeTask(2, " kg ", 250, 100, 0, 20), "250 kg sind 100 %", "Wieviel kg sind 20 %"},
        {makeTask(3, " kg ", 250, 20, 300, 0), "20 % sind 250 kg ", "Wieviel % sind 300 kg "},
        {makeTask(4, " kg ", 250, 100, 300, 0), "100 % sind 250 kg ", "Wieviel % sind 300 kg "},
        {makeTask(5, " kg ", 250, 100, 0, 20), "", "Berechne 20 % von 250 kg "},
        {makeTask(6, " DM ", 2500, 100, 0, 5), "Das Kapital beträgt 2500 DM"_cp,
         "Wieviel DM sind 5 % Zinsen"},
        {makeTask(7, " DM ", 125, 5, 0, 100), "5 % Zinsen sind 125 DM", "Wie hoch ist das Kapital"},
        {makeTask(3, " m² "_cp, 1234.56L, 499.9L, 0.5L, 0), "499.9 % sind 1234.56 m² "_cp,
         "Wieviel % sind 0.5 m² "_cp},
        {makeTask(6, " DM ", 99998, 100, 0, 14.99L), "Das Kapital beträgt 99998 DM"_cp,
         "Wieviel DM sind 14.99 % Zinsen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.task.taskLine1, c.line1) << "form " << c.task.taskForm;
        EXPECT_EQ(c.task.taskLine2, c.line2) << "form " << c.task.taskForm;
    }
}

TEST(ExpectedAnswers, WorkTheRuleOfThreeStepwiseAndDirectly) {
    // The stepwise answer rounds the quotient to four decimals before multiplying; the direct one
    // does not. For 379 % = 9933.03 kg and 1963.17 kg the quotient 0.03816 becomes 0.0382 and the
    // product 74.9931 gives 75, while the direct way gives 74.9.
    struct Case {
        Task task;
        const char* stepwise;
        const char* direct;
        // One more than the length of the longer answer: 75 and 74.9 give 5.
        int width;
        // As many blanks as the width stand between the word and the unit, whose own leading blank
        // follows them.
        std::string prompt;
    };
    const Case cases[] = {
        {makeTask(1, " kg ", 250, 20, 0, 100), "1250", "1250", 5,
         "  100 % sind" + std::string(5, ' ') + " kg  "},
        // q = 0.0455 cut at four places: 6.552 stepwise, 6.5454... directly
        {makeTask(3, " kg ", 22, 1, 144, 0), "6.6", "6.5", 4,
         "  144 kg sind" + std::string(4, ' ') + " %  "},
        {makeTask(2, " cm ", 250, 100, 0, 20), "50", "50", 3,
         "  20 % sind" + std::string(3, ' ') + " cm  "},
        {makeTask(5, " km ", 125, 100, 0, 10), "12.5", "12.5", 5,
         "  10 % sind" + std::string(5, ' ') + " km  "},
        {makeTask(2, " kg ", 3, 100, 0, 10), "0.3", "0.3", 4,
         "  10 % sind" + std::string(4, ' ') + " kg  "},
        {makeTask(6, " DM ", 2500, 100, 0, 5), "125", "125", 4,
         "  5 % sind" + std::string(4, ' ') + " DM  "},
        {makeTask(7, " DM ", 125, 5, 0, 100), "2500", "2500", 5,
         "  100 % sind" + std::string(5, ' ') + " DM  "},
        // rounds to zero: the text 0, no point in the field
        {makeTask(4, " m² "_cp, 9999, 100, 1, 0), "0", "0", 2,
         "  1 m² sind"_cp + std::string(2, ' ') + " %  "},
        // halves go away from zero, also when the binary value lies just below
        {makeTask(3, " kg ", 4, 1, 1, 0), "0.3", "0.3", 4,
         "  1 kg sind" + std::string(4, ' ') + " %  "},
        {makeTask(3, " kg ", 20, 3, 1, 0), "0.2", "0.2", 4,
         "  1 kg sind" + std::string(4, ' ') + " %  "},
        {makeTask(1, " kg ", 12.34L, 8, 0, 100), "154.25", "154.25", 7,
         "  100 % sind" + std::string(7, ' ') + " kg  "},
        {makeTask(2, " kg ", 9999.99L, 100, 0, 499.9L), "49989.95", "49989.95", 9,
         "  499.9 % sind" + std::string(9, ' ') + " kg  "},
        // The direct answer is the longer text: the field must still hold it.
        {makeTask(3, " kg ", 9933.03L, 379, 1963.17L, 0), "75", "74.9", 5,
         "  1963.17 kg sind" + std::string(5, ' ') + " %  "},
    };
    for (const auto& c : cases) {
        kal::ExpectedAnswers a = kal::expectedAnswers(c.task);
        EXPECT_EQ(a.stepwise, c.stepwise) << c.task.taskLine1 << " / " << c.task.taskLine2;
        EXPECT_EQ(a.direct, c.direct) << c.task.taskLine1 << " / " << c.task.taskLine2;
        EXPECT_EQ(a.width, c.width) << c.task.taskLine1 << " / " << c.task.taskLine2;
        EXPECT_EQ(a.prompt, c.prompt) << c.task.taskLine1 << " / " << c.task.taskLine2;
    }
}

TEST(ExpectedAnswers, FitOnlyWhenEveryRoundingStaysWithinSixPlaces) {
    struct Case {
        Task task;
        bool fits;
    };
    // The limit is six digits before the point: 100 / 1 * 9999.99 is 999999 and still fits, while
    // 500 / 1 * 9999 is 4999500 and does not.
    const Case cases[] = {
        {makeTask(3, " kg ", 22, 1, 144, 0), true},
        {makeTask(3, " kg ", 1, 500, 9999, 0), false},
        {makeTask(3, " kg ", 1, 100, 9999.99L, 0), true},       // 999999
        {makeTask(3, " kg ", 5, 500, 9999.99L, 0), true},       // 999999
        {makeTask(3, " kg ", 4.99L, 500, 9999.99L, 0), false},  // 1002003.9
        {makeTask(4, " kg ", 1, 100, 9999.99L, 0), true},
        {makeTask(1, " kg ", 9999.99L, 1, 0, 100), true},
    };
    for (const auto& c : cases) EXPECT_EQ(kal::answersFit(c.task), c.fits) << c.task.taskLine1;
}

// ---------------------------------------------------------------------------
// The generator

TEST(Random, DrawsUniformNumbersAndIntegersInRange) {
    kal::Random random(42);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        double r = random.next();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        sum += r;
    }
    // The mean of 20000 uniform draws has a standard deviation of about 0.002, so the tolerance is
    // roughly five of them.
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
    for (int n : {1, 2, 5, 7, 14}) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int k = random.integer(n);
            ASSERT_GE(k, 1);
            ASSERT_LE(k, n);
            seen.insert(k);
        }
        // All values from 1 to n have to turn up, so neither end of the range may be lost; n = 1
        // has to give 1 each time.
        EXPECT_EQ(static_cast<int>(seen.size()), n);
    }
    // Equal seeds have to give equal sequences, and a different seed has to differ somewhere
    // within ten draws.
    kal::Random a(7), b(7), c(8);
    bool cDiffers = false;
    for (int i = 0; i < 10; ++i) {
        double x = a.next();
        EXPECT_EQ(x, b.next());
        cDiffers = cDiffers || x != c.next();
    }
    EXPECT_TRUE(cDiffers);
}

TEST(Random, IsSeededFromTheTimeOfDay) {
    kal::test::Scenario s;
    // Sets the time fields and leaves the rest of the LocalTime at its defaults, so two starts
    // differ in the time of day alone.
    auto timeOfDay = [](int hour, int minute, int second) {
        kal::platform::LocalTime start;
        start.hour = hour;
        start.minute = minute;
        start.second = second;
        return start;
    };
    auto drawsAt = [&](kal::platform::LocalTime t) {
        s.backend().setLocalStart(t);
        kal::seedTaskRandomFromClock();
        // The elements of a braced list are evaluated from left to right, so the array holds the
        // three draws in sequence.
        return std::array<double, 3>{kal::taskRandom().next(), kal::taskRandom().next(),
                                     kal::taskRandom().next()};
    };
    auto first = drawsAt(timeOfDay(10, 15, 0));
    EXPECT_EQ(drawsAt(timeOfDay(10, 15, 0)), first);
    // A start one second later already has to lead to other numbers.
    EXPECT_NE(drawsAt(timeOfDay(10, 15, 1)), first);
}

// Every generated number has at most two decimals: kept here in hundredths.
long long hundredths(long double v) {
    long double scaled = v * 100;
    // Multiplying by 100 can leave a tiny binary error, which llround removes; the expectation
    // then makes sure that nothing more was removed. 12.34 gives 1234, but 12.345 would miss the
    // nearest integer by half and fail.
    long long n = std::llround(scaled);
    EXPECT_NEAR(static_cast<double>(scaled - n), 0.0, 1e-9) << static_cast<double>(v);
    return n;
}

// Keeps the answers beside the task, so that they are computed once for all tests that read them.
struct Generated {
    int level;
    Task task;
    kal::ExpectedAnswers answers;
};

class GeneratedTasks : public ::testing::Test {
  protected:
    // GoogleTest runs this once before the first test of the suite, so the tests below see the
    // same 30000 tasks for each level. They only read the list and do not depend on each other's
    // order.
    static void SetUpTestSuite() {
        kal::Random random(20260105);
        for (int level = 1; level <= 3; ++level)
            for (int i = 0; i < 30000; ++i) {
                Task t = kal::drawTask(random, level);
                tasks().push_back({level, t, kal::expectedAnswers(t)});
            }
    }
    // The list is created on the first call and lives until the program ends, which lets the
    // static set-up and the tests share it.
    static std::vector<Generated>& tasks() {
        static std::vector<Generated> all;
        return all;
    }
};

// ---- exact answers in integers

using Int = __int128;

Int pow10(int n) {
    Int p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Adds half the denominator before the truncating division: 5 / 2 becomes 12 / 4 = 3, and 7 / 3
// becomes 17 / 6 = 2. This holds for non-negative numerators and positive denominators; there,
// rounding up at the half is the same as rounding away from zero.
Int roundHalfUp(Int numerator, Int denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

// n / 10^decimals without trailing zeros after the point.
std::string decimalText(Int n, int decimals) {
    Int unitScale = pow10(decimals);
    std::string text = std::to_string(static_cast<long long>(n / unitScale));
    std::string fraction = std::to_string(static_cast<long long>(n % unitScale));
    // The remainder loses its leading zeros as a number: 1205 with two decimals leaves 5, which is
    // padded to 05 so that the text reads 12.05. The remainder never has more digits than there
    // are decimals, so the subtraction cannot wrap.
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // 1250 with two decimals loses one zero and gives 12.5; 1200 loses both, and the point goes
    // with them.
    return fraction.empty() ? text : text + "." + fraction;
}

struct ExactAnswers {
    std::string stepwise, direct;
};

// a / b * c for a, b, c in hundredths, the same rounding rules on exact rationals.
ExactAnswers exactAnswers(Int a, Int b, Int c, int decimals) {
    // The hundredths of a and b cancel, so the factor 10000 alone sets the scale. For 1 % = 22 kg
    // and 144 kg this is 1000000 / 2200, rounded to 455, which stands for 0.0455.
    Int q = roundHalfUp(a * 10000, b);  // a / b in ten-thousandths
    // The product is rounded to four decimals before the final rounding, and that can change the
    // answer: 0.24996 becomes 0.2500 and then 0.3 at one decimal, where a single rounding would
    // give 0.2. In the 22 kg example 455 * 14400 / 100 is 65520, and the next step makes it 66, or
    // 6.6.
    Int s = roundHalfUp(q * c, 100);    // q * c in ten-thousandths
    Int stepwise = roundHalfUp(s, pow10(4 - decimals));
    // Rounds once, with no intermediate result: 100 * 14400 * 10 / 220000 is 65.45, so the same
    // example gives 65, or 6.5.
    Int direct = roundHalfUp(a * c * pow10(decimals), b * 100);
    return {decimalText(stepwise, decimals), decimalText(direct, decimals)};
}

TEST_F(GeneratedTasks, AnswersAgreeWithExactComputation) {
    for (const auto& g : tasks()) {
        const Task& t = g.task;
        Int kv = hundredths(t.knownValue), kp = hundredths(t.knownPercent);
        Int tv = hundredths(t.targetValue), tp = hundredths(t.targetPercent);
        ExactAnswers exact;
        // Forms 1 and 7 divide the value by its percentage and multiply by 100. Forms 3 and 4 ask
        // for a percentage, so they divide by the known value and keep one decimal. The others
        // divide by 100 and multiply by the wanted percentage. The constant 10000 is 100 in
        // hundredths.
        switch (t.taskForm) {
            case 1:
            case 7:
                exact = exactAnswers(kv, kp, 10000, 2);
                break;
            case 3:
                exact = exactAnswers(kp, kv, tv, 1);
                break;
            case 4:
                exact = exactAnswers(10000, kv, tv, 1);
                break;
            default:
                exact = exactAnswers(kv, 10000, tp, 2);
                break;
        }
        ASSERT_EQ(g.answers.stepwise, exact.stepwise) << t.taskLine1 << " / " << t.taskLine2;
        ASSERT_EQ(g.answers.direct, exact.direct) << t.taskLine1 << " / " << t.taskLine2;
        ASSERT_EQ(g.answers.width,
                  static_cast<int>(std::max(exact.stepwise.size(), exact.direct.size())) + 1);
        // Measures the digits before the point, or the whole text when there is no point; more
        // than six would break the limit that drawn tasks have to keep.
        ASSERT_LE(exact.stepwise.find('.') == std::string::npos ? exact.stepwise.size()
                                                                : exact.stepwise.find('.'),
                  6u)
            << t.taskLine1 << " / " << t.taskLine2;
        ASSERT_LE(exact.direct.find('.') == std::string::npos ? exact.direct.size()
                                                              : exact.direct.find('.'),
                  6u)
            << t.taskLine1 << " / " << t.taskLine2;
    }
}

TEST_F(GeneratedTasks, LinesAndPromptsHaveTheirShape) {
    const std::set<std::string> units = {" DM ", " kg ", " cm ", " m² "_cp, " km "};
    // Collects the units that occur for each form, so the end of the test can tell which forms
    // draw from all five and which are fixed to one.
    std::map<int, std::set<std::string>> unitsByForm;
    for (const auto& g : tasks()) {
        const Task& t = g.task;
        ASSERT_TRUE(units.count(t.unit)) << t.unit;
        unitsByForm[t.taskForm].insert(t.unit);
        EXPECT_EQ(t.taskLine1.empty(), t.taskForm == 5) << t.taskLine2;
        if (t.taskForm == 3 || t.taskForm == 4) {
            // With equal values the answer would simply be the known percentage, already printed
            // in the task.
            ASSERT_NE(t.targetValue, t.knownValue) << t.taskLine1;
        }
        // Two decimals at most, written without binary noise.
        long long v = hundredths(t.knownValue);
        std::string exact = std::to_string(v / 100);
        if (v % 100) exact += "." + decimalText(v % 100, 2).substr(2);
        ASSERT_EQ(kal::trimmedNumberText(t.knownValue), exact);
        // Both lines are searched together because the known value stands in the second one when
        // the form has no first line.
        ASSERT_NE((t.taskLine1 + t.taskLine2).find(exact), std::string::npos)
            << t.taskLine1 << t.taskLine2;
        // The answer field starts two columns after the first "d" and covers only blanks.
        const std::string& prompt = g.answers.prompt;
        // Finding the field by the first d works only while nothing before it contains that
        // letter, so the check makes sure it is the one that ends the word.
        std::size_t d = prompt.find('d');
        ASSERT_NE(d, std::string::npos) << prompt;
        ASSERT_EQ(prompt.substr(d - 3, 4), "sind") << prompt;
        // One blank separates the word from the field and the others are the field itself, hence
        // width + 1.
        ASSERT_EQ(prompt.substr(d + 1, static_cast<std::size_t>(g.answers.width) + 1),
                  std::string(static_cast<std::size_t>(g.answers.width) + 1, ' '))
            << prompt;
        ASSERT_NE(prompt.find(t.unit), std::string::npos) << prompt;
    }
    for (int form = 1; form <= 5; ++form) EXPECT_EQ(unitsByForm[form], units) << form;
    EXPECT_EQ(unitsByForm[6], std::set<std::string>{" DM "});
    EXPECT_EQ(unitsByForm[7], std::set<std::string>{" DM "});
}

// A field of a form is drawn (kDrawn) or fixed.
constexpr long long kDrawn = -1;

struct FormLayout {
    long long knownPercent, targetValue, targetPercent;  // in hundredths
};
// The entry 10000 means 100 %, and 0 marks the quantity that is asked for. The known value has no
// entry because it is drawn in all seven forms.
const std::map<int, FormLayout> kLayouts = {
    {1, {kDrawn, 0, 10000}}, {2, {10000, 0, kDrawn}}, {3, {kDrawn, kDrawn, 0}},
    {4, {10000, kDrawn, 0}}, {5, {10000, 0, kDrawn}}, {6, {10000, 0, kDrawn}},
    {7, {kDrawn, 0, 10000}},
};

// Quantities: forms 1-5, 6 (capital), 7 (interest); percentages: forms 1-5, 6-7.
enum Group { Quantity, Capital, Interest, Percent, Rate };

// The values a level may draw for one group: low to high in equal steps, both ends included, plus
// the extras that lie off that grid.
struct Range {
    int level;
    Group group;
    long long low, high, step;  // hundredths
    std::vector<long long> extras;
    bool everyValue;  // small enough to be reached completely
};

// Reading an entry: level 1 quantities run from 10 to 90 in tens, nine values in all. Level 1
// percentages have the same grid with 25 and 75 added, so eleven values have to turn up.
const Range kRanges[] = {
    {1, Quantity, 1000, 9000, 1000, {}, true}, {1, Capital, 1000, 49000, 1000, {}, true},
    {1, Interest, 100, 7400, 100, {}, true},   {2, Quantity, 100, 49900, 100, {}, true},
    {2, Capital, 100, 99900, 100, {}, false},  {2, Interest, 100, 14900, 100, {}, true},
    {3, Quantity, 100, 999900, 1, {}, false},  {3, Capital, 100, 9999800, 100, {}, false},
    {3, Interest, 100, 999900, 10, {}, false}, {1, Percent, 1000, 9000, 1000, {2500, 7500}, true},
    {1, Rate, 100, 1400, 100, {}, true},       {2, Percent, 100, 9800, 100, {}, true},
    {2, Rate, 100, 1500, 10, {}, true},        {3, Percent, 100, 50000, 10, {}, false},
    {3, Rate, 100, 1500, 1, {}, false},
};

Group valueGroup(int form) {
    return form <= 5 ? Quantity : form == 6 ? Capital : Interest;
}
Group percentGroup(int form) {
    return form <= 5 ? Percent : Rate;
}

TEST_F(GeneratedTasks, NumbersComeFromTheirLevelTables) {
    // Gathers the drawn numbers by level and group. Forms that share a table add to the same list,
    // and so do the known and the target value of one task.
    std::map<std::pair<int, Group>, std::vector<long long>> drawn;
    std::map<int, int> forms;
    for (const auto& g : tasks()) {
        const Task& t = g.task;
        ++forms[t.taskForm];
        const FormLayout& layout = kLayouts.at(t.taskForm);
        drawn[{g.level, valueGroup(t.taskForm)}].push_back(hundredths(t.knownValue));
        // Sorts one field of a task: a drawn number goes to its group, a fixed one has to equal
        // the layout. A failing assertion leaves this lambda but not the test, so the loop goes on
        // with the next field.
        auto field = [&](long long fixed, long double value, Group group) {
            if (fixed == kDrawn)
                drawn[{g.level, group}].push_back(hundredths(value));
            else
                ASSERT_EQ(hundredths(value), fixed) << "form " << t.taskForm;
        };
        field(layout.knownPercent, t.knownPercent, percentGroup(t.taskForm));
        field(layout.targetValue, t.targetValue, valueGroup(t.taskForm));
        field(layout.targetPercent, t.targetPercent, percentGroup(t.taskForm));
    }
    // With 90000 tasks the share of a form has a standard deviation of about 0.0012, so 0.01
    // leaves ample room around 1/7.
    for (int form = 1; form <= 7; ++form) EXPECT_NEAR(forms[form] / 90000.0, 1 / 7.0, 0.01);
    for (const Range& r : kRanges) {
        const auto& values = drawn[{r.level, r.group}];
        // Looking up a pair that never occurred creates an empty list, so this catches a table
        // entry that no drawn task belongs to, before the ends of the range are read.
        ASSERT_FALSE(values.empty());
        std::set<long long> seen(values.begin(), values.end());
        for (long long v : seen) {
            // The distance from low has to be a whole number of steps. With low 100 and step 10
            // the value 1230 is on the grid, while 1235 is not.
            bool onGrid = v >= r.low && v <= r.high && (v - r.low) % r.step == 0;
            bool extra = std::find(r.extras.begin(), r.extras.end(), v) != r.extras.end();
            ASSERT_TRUE(onGrid || extra)
                << "level " << r.level << " group " << r.group << ": " << v;
        }
        // Counts both ends: from 1000 to 9000 in steps of 1000 there are 9 values.
        long long gridSize = (r.high - r.low) / r.step + 1;
        if (r.everyValue) {
            EXPECT_EQ(static_cast<long long>(seen.size()),
                      gridSize + static_cast<long long>(r.extras.size()))
                << "level " << r.level << " group " << r.group;
            continue;
        }
        // Large ranges: both ends come close, and the last decimal takes every digit.
        long long slack = (r.high - r.low) / 100;
        EXPECT_LE(*seen.begin(), r.low + slack) << "level " << r.level << " group " << r.group;
        EXPECT_GE(*seen.rbegin(), r.high - slack) << "level " << r.level << " group " << r.group;
        std::set<long long> lastDigits;
        // Dividing by the step brings the finest drawn digit to the units place: 1230 with step 10
        // gives 123 and the digit 3.
        for (long long v : seen) lastDigits.insert((v / r.step) % 10);
        EXPECT_EQ(lastDigits.size(), 10u) << "level " << r.level << " group " << r.group;
    }
}

TEST_F(GeneratedTasks, EasyPercentagesFavourQuartersAsTheTableSays) {
    std::map<long long, int> count;
    int total = 0;
    // Counts a percentage only where the form draws it; the fixed 100 % would distort the shares.
    // Rounding to a whole number loses nothing, because level 1 percentages are whole.
    auto record = [&](long long fixed, long double percent) {
        if (fixed != kDrawn) return;
        ++count[std::llround(percent)];
        ++total;
    };
    for (const auto& g : tasks()) {
        // Forms 6 and 7 take their rates from another table and are left out.
        if (g.level != 1 || g.task.taskForm > 5) continue;
        record(kLayouts.at(g.task.taskForm).knownPercent, g.task.knownPercent);
        record(kLayouts.at(g.task.taskForm).targetPercent, g.task.targetPercent);
    }
    // The shares add up to one: 25 and 75 have a fifth each, and the nine tens have a fifteenth
    // each.
    EXPECT_NEAR(count[25] / double(total), 0.2, 0.02);
    EXPECT_NEAR(count[75] / double(total), 0.2, 0.02);
    for (long long p = 10; p <= 90; p += 10)
        EXPECT_NEAR(count[p] / double(total), 1 / 15.0, 0.015) << p;
}

TEST(DrawTask, DrawsTheNumbersOfARateTaskAgainWhenItsAnswerIsTooLong) {
    // Find a seed whose first level-3 draw does not fit (about one in 10^5).
    for (std::uint64_t seed = 1; seed < 5000000; ++seed) {
        kal::Random probe(seed);
        // Form 3 alone can exceed the limit, since it can reach 500 / 1 * 9999; form 4 ends at 100
        // / 1 * 9999 = 999900. Skipping the other forms here saves drawing their whole task.
        if (probe.integer(7) != 3) continue;  // the form is drawn first
        // The look at the form has used up a draw, so the generator goes back to the start of its
        // sequence before the complete task is drawn.
        probe.reseed(seed);
        Task once = kal::drawTaskOnce(probe, 3);
        if (kal::answersFit(once)) continue;
        ASSERT_EQ(once.taskForm, 3);
        // Starts from the same seed, so drawTask meets the overlong task first and has to replace
        // it. Form and unit must survive; only the numbers are drawn again.
        kal::Random random(seed);
        Task task = kal::drawTask(random, 3);
        EXPECT_EQ(task.taskForm, once.taskForm);
        EXPECT_EQ(task.unit, once.unit);
        EXPECT_TRUE(kal::answersFit(task));
        EXPECT_NE(task.taskLine1, once.taskLine1);
        // Building the lines again from the final numbers must change nothing, which shows that
        // the sentences belong to the new numbers and not to the rejected ones.
        kal::Task rebuilt = task;
        kal::buildTaskLines(rebuilt);
        EXPECT_EQ(task.taskLine1, rebuilt.taskLine1);
        EXPECT_EQ(task.taskLine2, rebuilt.taskLine2);
        // One such seed is enough; the failure below is reached only when the whole search finds
        // none.
        return;
    }
    FAIL() << "no overlong rate task drawn";
}

// ---------------------------------------------------------------------------
// The global task

TEST(GenerateTask, WritesTheLinesAtRowsNineAndTenWithoutClearing) {
    kal::test::Scenario s;
    kal::session().level = 2;
    // Shifts the layout by 20 columns, so the sentences are expected to start at column 22.
    kal::screenState().layoutOffset = 20;
    kal::taskRandom().reseed(3);
    std::set<int> formsSeen;
    // Draws until each of the seven forms has been shown, with 200 attempts as the limit. The
    // fixed seed makes the number of rounds repeatable.
    for (int i = 0; i < 200 && formsSeen.size() < 7; ++i) {
        // Covers columns 21 to 58 of both rows. The sentence has to overwrite just its own
        // columns, so an x must remain directly before and directly after it.
        const std::string marker(38, 'x');
        kal::writeAt(9, 21, marker, kal::palette().palBlack, kal::palette().palGrey);
        kal::writeAt(10, 21, marker, kal::palette().palBlack, kal::palette().palGrey);
        // The strings passed for the result are those of the global task itself, so generateTask
        // has to cope with writing into the object it fills.
        kal::generateTask(kal::currentTask().taskLine1, kal::currentTask().taskLine2, 0);
        const std::string& line1 = kal::currentTask().taskLine1;
        const std::string& line2 = kal::currentTask().taskLine2;
        formsSeen.insert(kal::currentTask().taskForm);
        EXPECT_EQ(s.textCp(10, 22, static_cast<int>(line2.size())), line2);
        EXPECT_EQ(s.fg(10, 22), kal::palette().palBlue);
        EXPECT_EQ(s.bg(10, 22), kal::palette().palGrey);
        EXPECT_EQ(s.textCp(10, 21, 1), "x");
        EXPECT_EQ(s.textCp(10, 22 + static_cast<int>(line2.size()), 1), "x");
        // Form 5 has an empty first line, so row 9 must keep the whole marker, its first column
        // included.
        if (kal::currentTask().taskForm == 5) {
            EXPECT_EQ(s.textCp(9, 21, 38), marker);
        } else {
            EXPECT_EQ(s.textCp(9, 22, static_cast<int>(line1.size())), line1);
            EXPECT_EQ(s.textCp(9, 22 + static_cast<int>(line1.size()), 1), "x");
        }
    }
    EXPECT_EQ(formsSeen.size(), 7u);
}

TEST(GenerateTask, LeavesTheScreenAloneForTheWorksheetAndKeepsTheTaskGlobal) {
    kal::test::Scenario s;
    kal::session().level = 3;
    kal::taskRandom().reseed(11);
    std::string before = s.screenDump();
    std::string line1, line2;
    // The last argument 1 stands for the worksheet: the lines come back in the strings and the
    // screen stays as it was, whereas 0 in the test above writes them to the screen.
    kal::generateTask(line1, line2, 1);
    EXPECT_EQ(s.screenDump(), before);
    Task task = kal::currentTask();
    EXPECT_EQ(task.taskLine1, line1);
    EXPECT_EQ(task.taskLine2, line2);
    EXPECT_EQ(kal::currentTask().taskLine1, line1);
    EXPECT_GE(task.taskForm, 1);

    // A separate generator with the same seed has to produce the same task, so generateTask draws
    // from the global generator and uses no draw before the task itself.
    kal::Random same(11);
    Task expected = kal::drawTask(same, 3);
    EXPECT_EQ(task.taskForm, expected.taskForm);
    EXPECT_EQ(task.unit, expected.unit);
    EXPECT_EQ(task.knownValue, expected.knownValue);
    EXPECT_EQ(task.knownPercent, expected.knownPercent);
    EXPECT_EQ(task.targetValue, expected.targetValue);
    EXPECT_EQ(task.targetPercent, expected.targetPercent);

    std::string prompt, direct, stepwise;
    int width = 0;
    // This overload takes no task and works on the global one. Its strings come in the order
    // prompt, direct, stepwise; exchanging the last two would still compile, and for many tasks
    // both hold the same text.
    kal::expectedAnswers(prompt, direct, stepwise, width);
    kal::ExpectedAnswers answers = kal::expectedAnswers(expected);
    EXPECT_EQ(prompt, answers.prompt);
    EXPECT_EQ(direct, answers.direct);
    EXPECT_EQ(stepwise, answers.stepwise);
    EXPECT_EQ(width, answers.width);
}

}  // namespace
