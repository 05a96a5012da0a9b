/*
 * Checks the hints for wrong answers and wrong calculation lines in two ways. Tables of
 * hand-worked cases pin the kind of a hint and parts of its text, including cases where no hint
 * may come. Property tests then draw tasks and lines from a fixed seed, turn them into likely
 * mistakes and test what a hint claims with separate arithmetic. For answers that path runs from
 * probes through diagnoseAnswer to claimHolds, which works the claimed mistake again from the
 * numbers of the task. A further test covers HintLog, which remembers the kinds already told until
 * it is cleared.
 */
#include "engine/diagnosis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/judge.hpp"
#include "engine/numbers.hpp"
#include "engine/task.hpp"
#include "platform/cp437.hpp"

namespace {

using namespace kal;
using namespace kal::literals;

// Builds a task from its four numbers, with 0 for the one that is asked. The task lines are built
// last because they need the other fields to be set.
Task task(int form, long double v, long double p, long double t, long double q,
          const char* unit = " kg ") {
    Task out;
    out.taskForm = form;
    out.unit = unit;
    out.knownValue = v;
    out.knownPercent = p;
    out.targetValue = t;
    out.targetPercent = q;
    buildTaskLines(out);
    return out;
}

// Hint texts are held in CP437 while the literals here are UTF-8, so an expected text with an
// umlaut has to be converted before it is compared.
std::string cp437(const char* utf8) {
    std::string out;
    kal::platform::utf8ToCp437(utf8, out);
    return out;
}

// 250 kg are 100 %, asked 20 %: the answer is 50.
Task value250() {
    return task(2, 250, 100, 0, 20);
}

// A null pointer leaves that line as a default PupilLine, so a case can give one line of work or
// none.
PupilLines lines(const char* first, const char* second = nullptr) {
    PupilLines out;
    if (first) out.first = readPupilLine(first);
    if (second) out.second = readPupilLine(second);
    return out;
}

struct AnswerCase {
    const char* name;
    Task task;
    const char* answer;
    PupilLines work;
    std::optional<HintKind> kind;  // nothing: no specific hint
    // Null means that only the kind is compared, not the wording.
    const char* firstLine;         // of the hint, when one is given
};

// Worked by hand: V, P, T, Q of the task, X its answer.
std::vector<AnswerCase> answerCases() {
    // The answers follow from the value for one unit times the number of units: 250 / 20 = 12.5
    // for 1 %, times 100 is 1250. For the rates it is percent per kg: 100 / 250 = 0.4, times 300
    // is 120.
    Task base250 = task(1, 250, 20, 0, 100);   // X = 1250
    Task rate4 = task(4, 250, 100, 300, 0);    // X = 120
    Task rate3 = task(3, 250, 20, 300, 0);     // X = 24
    Task thirds = task(1, 20, 3, 0, 100);      // X = 666.666..., 666.67
    Task early = task(1, 250, 22, 0, 100);     // X = 1136.3636..., 1136.36
    Task above2 = task(2, 80, 100, 0, 125);    // X = 100
    Task above1 = task(1, 300, 150, 0, 100);   // X = 200
    Task above4 = task(4, 200, 100, 300, 0);   // X = 150
    // Chosen so that one wrong answer fits two mistakes: 2500 is 250 * 10 with the division
    // forgotten and also 250 / 10 * 100 with the base swapped. With two explanations no hint is
    // expected.
    Task collide = task(2, 250, 100, 0, 10);   // X = 25
    // Directly 144 / 22 = 6.545, so 6.5. With the step rounded to four places, 1 / 22 = 0.0455 and
    // 0.0455 * 144 = 6.552, so 6.6. Both count as right and must draw no hint.
    Task twoAnswers = task(3, 22, 1, 144, 0);  // 6.5 direct, 6.6 stepwise
    return {
        // only the 1 % (or one unit) value
        {"value: 2.5 is 250 / 100",
         value250(),
         "2.5",
         {},
         HintKind::OnlyFirstStep,
         "Das ist erst der Wert für 1 %."},
        {"base: 12.5 is 250 / 20", base250, "12.5", {}, HintKind::OnlyFirstStep, nullptr},
        {"rate: 0.4 is 100 / 250",
         rate4,
         "0.4",
         {},
         HintKind::OnlyFirstStep,
         "Das gilt erst für 1 kg."},
        // the base taken wrongly
        {"value: 1250 takes 250 kg for 20 %",
         value250(),
         "1250",
         {},
         HintKind::SwappedBase,
         "250 kg sind 100 %, nicht 20 %."},
        {"base: 50 takes 250 kg for 100 %",
         base250,
         "50",
         {},
         HintKind::SwappedBase,
         "250 kg sind 20 %, nicht 100 %."},
        {"rate 3: 120 takes 250 kg for 100 %", rate3, "120", {}, HintKind::SwappedBase, nullptr},
        {"rate 3: 16.7 takes 300 kg for 20 %",
         rate3,
         "16.7",
         {},
         HintKind::SwappedBase,
         "20 % sind 250 kg,"},
        {"rate 4: 83.3 takes 300 kg for 100 %",
         rate4,
         "83.3",
         {},
         HintKind::SwappedBase,
         "100 % sind 250 kg,"},
        // divided by 100 forgotten, the fraction instead of the percentage
        {"value: 5000 is 250 * 20", value250(), "5000", {}, HintKind::NoDivisionBy100, nullptr},
        {"rate 4: 1.2 is 300 / 250", rate4, "1.2", {}, HintKind::NoDivisionBy100, nullptr},
        {"rate 3: 0.2 is 0.24 rounded", rate3, "0.2", {}, HintKind::NoDivisionBy100, nullptr},
        // only the part above 100 %
        {"value: 20 is 25 % of 80", above2, "20", {}, HintKind::AboveHundred, nullptr},
        {"base: 100 is the 50 % above", above1, "100", {}, HintKind::AboveHundred, nullptr},
        {"rate: 50 is 150 - 100",
         above4,
         "50",
         {},
         HintKind::AboveHundred,
         "Das ist nur der Teil über 100 %."},
        // the point in the wrong place
        {"value: 500 is ten times 50", value250(), "500", {}, HintKind::ShiftedPoint, nullptr},
        {"value: 5 is a tenth of 50", value250(), "5", {}, HintKind::ShiftedPoint, nullptr},
        {"base: 125 is a tenth of 1250", base250, "125", {}, HintKind::ShiftedPoint, nullptr},
        // rounded too early, the last rounding wrong
        {"base: 1140 from 11.4 * 100", early, "1140", {}, HintKind::EarlyRounding, nullptr},
        {"base: 1100 from 11 * 100", early, "1100", {}, HintKind::EarlyRounding, nullptr},
        {"base: 666.66 is cut",
         thirds,
         "666.66",
         {},
         HintKind::LastRounding,
         "Fast! Hier ist nur abgeschnitten."},
        {"base: 666.6 has one place", thirds, "666.6", {}, HintKind::LastRounding, nullptr},
        // the lines as evidence
        {"a typo against the second line", value250(), "125",
         lines("250 / 20 = 12.5", "12.5 * 100 = 1250"), HintKind::Typo,
         "Die 2. Zeile ergibt 1250,"},
        {"the swapped base, shown by the lines", value250(), "1250",
         lines("250 / 20 = 12.5", "12.5 * 100 = 1250"), HintKind::SwappedBase, nullptr},
        {"divided in step 2", base250, "0.13", lines("250 / 20 = 12.5", "12.5 / 100 = 0.125"),
         HintKind::StepTwoOperation, "Im 2. Schritt wird mit 100"},
        {"multiplied in step 2", value250(), "500000",
         lines("250 * 20 = 5000", "5000 * 100 = 500000"), HintKind::StepTwoOperation,
         "Im 2. Schritt wird durch 100"},
        {"a line subtracts", value250(), "230", lines("250 - 20 = 230"), HintKind::PlusMinus,
         nullptr},
        // must not fire
        {"a different route that leads to X", value250(), "5",
         lines("250 * 20 = 5000", "5000 / 100 = 50"), std::nullopt, nullptr},
        {"a one-line route that leads to X", value250(), "500", lines("250 * 0.2 = 50"),
         std::nullopt, nullptr},
        {"simply wrong", value250(), "37", {}, std::nullopt, nullptr},
        {"Q = 10: 2500 is 250 * 10 and 250 / 10 * 100", collide, "2500", {}, std::nullopt, nullptr},
        {"early and last rounding both give 1136", early, "1136", {}, std::nullopt, nullptr},
        {"the direct answer", twoAnswers, "6.5", {}, std::nullopt, nullptr},
        {"the stepwise answer", twoAnswers, "6.6", {}, std::nullopt, nullptr},
        {"the answer itself", value250(), "50", {}, std::nullopt, nullptr},
    };
}

TEST(DiagnoseAnswer, NamesTheKindOfEachHandWorkedCase) {
    for (const auto& c : answerCases()) {
        SCOPED_TRACE(c.name);
        auto d = diagnoseAnswer(c.task, c.answer, c.work);
        // Comparing the presence first makes both dereferences below valid: past the continue, the
        // hint and the expected kind both exist.
        ASSERT_EQ(d.has_value(), c.kind.has_value());
        if (!d) continue;
        EXPECT_EQ(d->kind, *c.kind);
        if (c.firstLine) {
            EXPECT_EQ(d->text.at(0), cp437(c.firstLine));
        }
    }
}

TEST(DiagnoseAnswer, ShiftedPointSaysHowManyTimes) {
    // 5000 is 250 * 20 and also 100 times the answer 50, so this pins which of the two kinds wins.
    auto larger = diagnoseAnswer(value250(), "5000", {});  // forgotten division comes first
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->kind, HintKind::NoDivisionBy100);
    // The answer is 1250, and 1.25 / 1250 = 0.001, hence 1000 times too small.
    auto small = diagnoseAnswer(task(1, 250, 20, 0, 100), "1.25", {});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->text.at(1), "nicht: 1000-mal zu klein.");
    auto big = diagnoseAnswer(value250(), "500", {});
    ASSERT_TRUE(big);
    // \xe1 is the sharp s in CP437. The point after it also ends the hex escape, which would
    // otherwise take in a following hex digit.
    EXPECT_EQ(big->text.at(1), "nicht: 10-mal zu gro\xe1.");
}

struct LineCase {
    const char* line;
    std::optional<HintKind> kind;
};

TEST(DiagnoseLine, NamesTheSlipOfAWrongLine) {
    // The written operator decides the kind: 250 + 20 = 230 is a difference in place of a sum and
    // counts as LineOperation, while 250 * 20 = 230 is a difference in place of a product and
    // counts as LinePlusMinus. Swapped digits are those of the right result, 21.5 for 12.5 and 63
    // for 36.
    const LineCase cases[] = {
        {"10 / 3 = 3.33", HintKind::LineRounded},
        {"10 / 3 = 3.333", HintKind::LineRounded},
        {"2 / 3 = 0.666", HintKind::LineRounded},  // cut
        {"250 / 20 = 5000", HintKind::LineOperation},
        {"250 + 20 = 230", HintKind::LineOperation},
        {"12.5 * 100 = 112.5", HintKind::LinePlusMinus},
        {"250 * 20 = 230", HintKind::LinePlusMinus},
        {"250 / 20 = 21.5", HintKind::LineDigitsSwapped},
        {"12 * 3 = 63", HintKind::LineDigitsSwapped},
        {"250 / 20 = 14", std::nullopt},    // simply wrong
        {"9 * 9 = 18", std::nullopt},       // 9 + 9 and 81 swapped: two kinds
        {"5 / 0 = 3", std::nullopt},        // no division by 0
        {"250 / 20 = 12.5", std::nullopt},  // right
        {"250 / 20 = 1", std::nullopt},     // rounded far from 12.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto d = diagnoseLine(readPupilLine(c.line));
        ASSERT_EQ(d.has_value(), c.kind.has_value());
        if (d) {
            EXPECT_EQ(d->kind, *c.kind);
        }
    }
    auto d = diagnoseLine(readPupilLine("250 / 20 = 5000"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, (std::vector<std::string>{"5000 ist das Ergebnis von", "250 * 20.",
                                                 "In der Zeile steht aber geteilt."}));
}

// The same hint is asked for twice to see the plain one take its place. Another kind still gets
// its own text, and after clear() the first kind is told again.
TEST(HintLog, TellsEachKindOncePerTaskThenThePlainHint) {
    HintLog log;
    auto only = diagnoseAnswer(value250(), "2.5", {});
    auto swapped = diagnoseAnswer(value250(), "1250", {});
    EXPECT_EQ(log.hintFor(only), only->text);
    EXPECT_EQ(log.hintFor(only), plainHint());
    EXPECT_EQ(log.hintFor(swapped), swapped->text);
    EXPECT_EQ(log.hintFor(std::nullopt), plainHint());
    log.clear();
    EXPECT_EQ(log.hintFor(only), only->text);
    EXPECT_EQ(plainHint(), (std::vector<std::string>{"Das stimmt noch nicht.",
                                                     "Mit H siehst du den Dreisatz."}));
}

// ---- The property over generated tasks ----

long double halfUnit(const Task& t) {
    // Forms 3 and 4 ask for a percentage with one decimal place, so half a unit is 0.05. The other
    // forms ask for a value with two places, so it is 0.005.
    return (t.taskForm == 3 || t.taskForm == 4) ? 0.05L : 0.005L;
}

// Equal up to the rounding of an answer, worked without the engine's patterns.
bool roundsTo(long double answer, long double exact, long double half) {
    // The small allowances keep an answer exactly on the edge valid: 0.13 for 0.125 differs by
    // 0.005, which binary arithmetic can turn into slightly more.
    return std::fabs(answer - exact) <= half * (1 + 1e-9L) + 1e-12L;
}

// Halves up, for the decimal number the binary value stands for.
long double roundAway(long double value, int places) {
    // A decimal half can be stored a little too low, such as 100.5 as 100.4999..., and would then
    // round down. The factor lifts it over the edge before std::round takes halves away from zero.
    long double scale = std::pow(10.0L, places);
    return std::round(value * scale * (1 + 1e-15L)) / scale;
}

// Any character other than *, / and + counts as minus, so callers must pass one of the four
// operators.
long double applyOp(long double x, char op, long double y) {
    return op == '*' ? x * y : op == '/' ? x / y : op == '+' ? x + y : x - y;
}

// The answer is x op1 y op2 z, worked directly or with a four-place step.
bool chainHolds(long double a, long double x, char op1, long double y, char op2, long double z,
                long double h) {
    // The second form is needed because rounding the step can change the answer: 1 / 22 * 144 is
    // 6.545, too far from 6.6, but 0.0455 * 144 = 6.552 is within 0.05 of it.
    return roundsTo(a, applyOp(applyOp(x, op1, y), op2, z), h) ||
           roundsTo(a, roundAway(applyOp(roundAway(applyOp(x, op1, y), 4), op2, z), 4), h);
}

// What each kind claims of the answer, checked by plain arithmetic.
bool claimHolds(const Task& t, HintKind kind, long double a, const std::vector<std::string>& text) {
    Operands op = operandsOf(t);
    long double V = t.knownValue, P = t.knownPercent, T = t.targetValue, Q = t.targetPercent;
    // x is the exact answer and q the value for one unit or 1 %, both unrounded. For 250 kg at 20
    // %, q is 12.5 and x is 1250.
    long double x = op.a / op.b * op.c, q = op.a / op.b, h = halfUnit(t);
    bool rate = t.taskForm == 3 || t.taskForm == 4, base = t.taskForm == 1 || t.taskForm == 7;
    switch (kind) {
        case HintKind::OnlyFirstStep:
            return roundsTo(a, q, h);
        case HintKind::NoDivisionBy100:
            // A rate given as a fraction is scaled back to percent, and its rounding error grows
            // with it. 0.2 for 24 % becomes 20, and the difference of 4 lies within 0.05 * 100 =
            // 5.
            return rate ? chainHolds(a * 100, op.a, '/', op.b, '*', op.c, h * 100)
                        : roundsTo(a, V * Q, h);
        // Each branch works the task with the wrong number as 100 %. Base: 250 * 20 / 100 = 50.
        // Form 4: 100 / 300 * 250 = 83.3. Form 3 has two ways to go wrong, 100 / 250 * 300 = 120
        // and 20 / 300 * 250 = 16.7. Value: 250 / 20 * 100 = 1250.
        case HintKind::SwappedBase:
            if (base) return chainHolds(a, V, '*', P, '/', 100, h);
            if (t.taskForm == 4) return chainHolds(a, 100, '/', T, '*', V, h);
            if (t.taskForm == 3)
                return chainHolds(a, 100, '/', V, '*', T, h) || chainHolds(a, P, '/', T, '*', V, h);
            return chainHolds(a, V, '/', Q, '*', 100, h);
        // The claim makes sense only when the percentage really exceeds 100. A rate of 50 is
        // tested as 150 after adding 100 back, a base by 300 / 150 * 50 = 100, a value by 80 / 100
        // * 25 = 20.
        case HintKind::AboveHundred:
            if (rate) return x > 100 && chainHolds(a + 100, op.a, '/', op.b, '*', op.c, h);
            if (base) return P > 100 && chainHolds(a, V, '/', P, '*', P - 100, h);
            return Q > 100 && chainHolds(a, V, '/', 100, '*', Q - 100, h);
        case HintKind::ShiftedPoint: {
            // the digits of an accepted answer
            ExpectedAnswers e = expectedAnswers(t);
            // The direction is read from the hint itself, so a hint that says too large for a
            // number that is too small fails. The search text stops before the sharp s, which is a
            // CP437 byte in the hint.
            bool larger = text.at(1).find("zu gro") != std::string::npos;
            for (long double accepted : {readNumber(e.direct), readNumber(e.stepwise)}) {
                long double ratio = a / accepted;
                // k is the number of places the point has moved: 1.25 / 1250 gives -3. The ratio
                // must then be that power of ten almost exactly, and k = 0 would be no shift at
                // all.
                long double k = std::round(std::log10(ratio));
                if (k != 0 && (k > 0) == larger &&
                    std::fabs(ratio / std::pow(10.0L, k) - 1) < 1e-9L)
                    return true;
            }
            return false;
        }
        // Rounding the step to 0 to 3 places must change it compared with the accepted four
        // places. 250 / 22 = 11.3636 gives 11 and so 1100, whereas 12.5 stays 12.5 with one place
        // and proves nothing.
        case HintKind::EarlyRounding:
            for (int k = 0; k <= 3; ++k)
                if (roundsTo(a, roundAway(q, k) * op.c, h) && roundAway(q, k) != roundAway(q, 4))
                    return true;
            return false;
        case HintKind::LastRounding:
            // of the exact answer or of the stepwise one before its last rounding
            for (long double y : {x, roundAway(roundAway(q, 4) * op.c, 4)})
                for (int places = 0; places <= (rate ? 1 : 2); ++places) {
                    long double scale = std::pow(10.0L, places);
                    // The tiny addition keeps a decimal stored slightly too low from losing a
                    // whole unit when it is cut. 666.6667 is cut to 666.66 with two places and to
                    // 666.6 with one.
                    long double cut = std::trunc(y * scale + 1e-9L) / scale;
                    if (std::fabs(a - cut) < 1e-9L || std::fabs(a - roundAway(y, places)) < 1e-9L)
                        return true;
                }
            return false;
        // Typo, StepTwoOperation and PlusMinus rest on the pupil's lines. Getting one of them
        // without lines counts as a false claim.
        default:
            return false;  // no lines are given in the property
    }
}

// Wrong answers of every kind, and numbers around the answer.
std::vector<long double> probes(const Task& t) {
    Operands op = operandsOf(t);
    long double V = t.knownValue, P = t.knownPercent, T = t.targetValue, Q = t.targetPercent;
    long double x = op.a / op.b * op.c, q = op.a / op.b;
    // The formulas mirror claimHolds: the first step alone, the forgotten division, the swapped
    // bases, the part above 100 % and shifted points. V - x serves the base, as 300 - 200 = 100 is
    // the part above. A field of 0 can make a quotient infinite, which the caller filters out.
    std::vector<long double> out = {q,           V * Q,       x / 100,     x * 100,
                                    V * P / 100, V * 100 / Q, 100 * V / T, 100 * T / V,
                                    P * V / T,   x - 100,     V - x,       V * (Q - 100) / 100,
                                    x * 10,      x / 10,      x / 1000};
    for (int k = 0; k <= 3; ++k) out.push_back(roundAway(q, k) * op.c);
    for (int places = 0; places <= 2; ++places) {
        long double scale = std::pow(10.0L, places);
        out.push_back(std::trunc(x * scale) / scale);
        out.push_back(roundAway(x, places));
    }
    // A step is one unit of the last place, so the 25 numbers reach 1.2 to either side of a
    // percentage and 0.12 to either side of a value.
    long double step = halfUnit(t) * 2;
    for (int i = -12; i <= 12; ++i) out.push_back(x + i * step);
    return out;
}

TEST(DiagnoseAnswer, OverGeneratedTasksAcceptedAnswersDrawNoHintAndEveryClaimHolds) {
    // The fixed seed draws the same tasks in every run, so a failure can be repeated from its
    // trace.
    Random random(20250522);
    int hints = 0;
    for (int n = 0; n < 6000; ++n) {
        // Cycles through levels 1, 2 and 3, which gives 2000 tasks for each.
        int level = 1 + n % 3;
        Task t = drawTask(random, level);
        ExpectedAnswers expected = expectedAnswers(t);
        SCOPED_TRACE("form " + std::to_string(t.taskForm) + ": " + numberText(t.knownValue) +
                     numberText(t.knownPercent) + numberText(t.targetValue) +
                     numberText(t.targetPercent));
        ASSERT_FALSE(diagnoseAnswer(t, expected.direct, {}));
        ASSERT_FALSE(diagnoseAnswer(t, expected.stepwise, {}));
        std::string pattern(answerPattern(t));
        for (long double probe : probes(t)) {
            // Infinite quotients and negative numbers, such as x - 100 for an answer below 100,
            // are no answers to write down.
            if (!std::isfinite(probe) || probe < 0) continue;
            // The probe is rounded into the form of an answer first. The claim is later checked on
            // the number read back from this text, not on the probe.
            std::string answer = trimmedPattern(probe, pattern);
            // Some probes round to an accepted answer, the one at x itself for example, and have
            // no mistake to explain.
            if (isCorrectAnswer(answer, expected)) continue;
            auto d = diagnoseAnswer(t, answer, {});
            // Silence is allowed for a wrong answer. Only a hint that is given has to be true, and
            // the count at the end keeps the test from passing with hardly any hints.
            if (!d) continue;
            ++hints;
            SCOPED_TRACE(answer);
            ASSERT_LE(d->text.size(), kHintLines);
            // In CP437 a character is one byte, so size() is the width on the screen.
            for (const auto& line : d->text) ASSERT_LE(line.size(), kHintWidth) << line;
            ASSERT_TRUE(claimHolds(t, d->kind, readNumber(answer), d->text))
                << static_cast<int>(d->kind);
        }
    }
    EXPECT_GT(hints, 1000);  // the probes reach the kinds at all
}

TEST(DiagnoseLine, OverRandomLinesEveryClaimHolds) {
    Random random(7);
    for (int n = 0; n < 20000; ++n) {
        long double first = random.integer(9999) / 10.0L, second = random.integer(999) / 10.0L;
        const char ops[] = "+-*/";
        // The index relies on integer(4) giving 1 to 4. With the same lower end the second number
        // is at least 0.1, so no line divides by 0.
        char op = ops[random.integer(4) - 1];
        // The result 1 is only a filler: the line is read once to get the engine's own value for
        // the calculation, from which the wrong results are made.
        PupilLine right = readPupilLine(trimmedNumberText(first) + " " + op + " " +
                                        trimmedNumberText(second) + " = 1");
        long double v = right.value;
        for (long double w :
             {roundAway(v, 1), roundAway(v, 0), first * second, first + second, v + 1, v * 10}) {
            // A difference can be zero or negative, as 5 - 20 is, and such results are left out.
            if (w <= 0 || w >= 1e6) continue;
            std::string text = trimmedNumberText(first) + " " + op + " " +
                               trimmedNumberText(second) + " = " + trimmedNumberText(w);
            PupilLine line = readPupilLine(text);
            auto d = diagnoseLine(line);
            if (!d) continue;
            SCOPED_TRACE(text);
            for (const auto& hint : d->text) ASSERT_LE(hint.size(), kHintWidth);
            // A line whose written result equals the right value must not get a hint, even when
            // one of the made results happens to hit it.
            EXPECT_NE(line.written, v);
            // The written number has passed through decimal text, so sum and difference are
            // compared with a small tolerance.
            auto near = [&](long double x) { return std::fabs(line.written - x) < 1e-6L; };
            if (d->kind == HintKind::LinePlusMinus) {
                EXPECT_TRUE(near(first + second) || near(first - second));
            }
            if (d->kind == HintKind::LineRounded) {
                // A result called rounded must stay within a tenth of the right value: 3.33 for 10
                // / 3 does, 1 for 12.5 does not.
                EXPECT_LE(std::fabs(line.written - v), 0.1L * std::fabs(v));
            }
        }
    }
}

}  // namespace
