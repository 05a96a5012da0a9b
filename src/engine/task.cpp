/*
 * Draws rule-of-three tasks, words their two lines and computes the accepted answers. drawTask
 * picks form and unit, then the numbers, and repeats the numbers until the answers fit the
 * pattern; the lines are built from the final numbers. Every answer is a / b * c with the operands
 * from operandsOf, worked out once with rounded steps and once directly. The generator behind
 * taskRandom and the task behind currentTask are single shared objects, while the drawing
 * functions work on the Random and level passed to them.
 */
#include "engine/task.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "engine/numbers.hpp"
#include "platform/backend.hpp"
#include "platform/cp437.hpp"

namespace kal {

using namespace kal::literals;

namespace {

// r * span + 1 rounded to `decimals` places, ties to even.
long double drawDecimal(Random& random, long double span, int decimals) {
    return roundHalfEven(static_cast<long double>(random.next()) * span + 1, decimals);
}

long double integerValue(Random& random, int n) {
    return static_cast<long double>(random.integer(n));
}

enum class Kind { Base, Value, Rate };

// A form outside 1 to 7 counts as Value, in line with the default case of operandsOf;
// solutionKindFor gives no kind for it.
Kind kindOf(int form) {
    if (form == 1 || form == 7) return Kind::Base;
    if (form == 3 || form == 4) return Kind::Rate;
    return Kind::Value;
}

// Five units of four bytes each, blanks included, which drawTaskOnce cuts out by offset. The
// offsets hold only while ² takes one byte, as in CP437; two bytes, as in UTF-8, would shift " km
// ".
const std::string& units() {
    static const std::string text = " DM  kg  cm  m²  km "_cp;
    return text;
}

constexpr std::string_view kStepPattern = "######.####";

// The rule of three before its texts: s of the stepwise way, and a / b * c.
struct AnswerValues {
    long double stepwise = 0, direct = 0;
    bool fits = true;  // both steps kept six places before the point
};

// The stepwise way rounds a / b to four places before multiplying, as someone writing down the
// intermediate result would; the direct way does not round. With a = 100, b = 9000, c = 6000 the
// quotient becomes 0.0111 and the result 66.6, while the direct result is 66.66..., later shown as
// 66.7. Both calls share one flag, which readBackPattern only clears, so one misfit is enough.
AnswerValues answerValues(const Task& task) {
    Operands op = operandsOf(task);
    AnswerValues out;
    long double q = readBackPattern(op.a / op.b, kStepPattern, &out.fits);
    out.stepwise = readBackPattern(q * op.c, kStepPattern, &out.fits);
    out.direct = op.a / op.b * op.c;
    return out;
}

// Leaves a gap of `width` blanks for the answer. In a rate task the unit belongs to the given
// value and stands before the gap; otherwise it follows the gap.
std::string answerPrompt(const Task& task, int width) {
    auto blanks = static_cast<std::size_t>(width);
    std::string prompt;
    prompt.reserve(32 + blanks);
    switch (kindOf(task.taskForm)) {
        case Kind::Base:
            prompt += "  100 % sind";
            break;
        case Kind::Value:
            prompt += ' ';
            prompt += numberText(task.targetPercent);
            prompt += " % sind";
            break;
        case Kind::Rate:
            prompt += ' ';
            prompt += numberText(task.targetValue);
            prompt += task.unit;
            prompt += "sind";
            prompt.append(blanks, ' ');
            prompt += " %  ";
            return prompt;
    }
    prompt.append(blanks, ' ');
    prompt += task.unit;
    prompt += ' ';
    return prompt;
}

// Needs taskForm to be set and overwrites all four numbers, so drawTask can call it again on the
// same task. The order of the draws decides which random number goes where; changing it changes
// the tasks a given seed yields.
void drawNumbers(Random& random, int level, Task& task) {
    auto value = [&] { return drawValue(random, level, task.taskForm); };
    auto percent = [&] { return drawPercent(random, level, task.taskForm); };
    task.knownValue = value();
    task.knownPercent =
        task.taskForm == 1 || task.taskForm == 3 || task.taskForm == 7 ? percent() : 100;
    task.targetValue = 0;
    task.targetPercent = 0;
    switch (task.taskForm) {
        case 1:
        case 7:
            task.targetPercent = 100;
            break;
        case 3:
        case 4:
            // Equal values would make the rate in form 4 simply 100 %, and in form 3 the
            // percentage already given.
            do task.targetValue = value();
            while (task.targetValue == task.knownValue);
            break;
        default:
            task.targetPercent = percent();
            break;
    }
}

// Joins the parts of a task line.
std::string line(std::initializer_list<std::string_view> parts) {
    // The views may point into temporaries such as v(), which live until the calling statement
    // ends; the text returned is a copy of its own.
    std::size_t size = 0;
    for (auto part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (auto part : parts) text += part;
    return text;
}

}  // namespace

// Arranges the numbers so that a / b * c answers each form: 30 at 15 % in form 1 gives 30 / 15 *
// 100 = 200. b must not be 0; it is the known percent or value, or a plain 100.
Operands operandsOf(const Task& task) {
    switch (task.taskForm) {
        case 1:
        case 7:
            return {task.knownValue, task.knownPercent, 100};
        case 3:
            return {task.knownPercent, task.knownValue, task.targetValue};
        case 4:
            return {100, task.knownValue, task.targetValue};
        default:
            return {task.knownValue, 100, task.targetPercent};
    }
}

std::string_view answerPattern(const Task& task) {
    return kindOf(task.taskForm) == Kind::Rate ? "######.#" : "######.##";
}

Random& taskRandom() {
    static Random random;
    return random;
}

void seedTaskRandomFromClock() {
    platform::LocalTime now = platform::backend().localNow();
    double seconds = static_cast<double>(now.secondsSinceMidnight()) + now.fraction;
    // Microseconds since midnight reach 8.64e10 by the end of the day, more than 32 bits can hold.
    taskRandom().reseed(static_cast<std::uint64_t>(seconds * 1e6));
}

long double drawValue(Random& random, int level, int form) {
    // Levels below 1 count as 1 and levels above 3 as 3.
    switch (std::clamp(level, 1, 3)) {
        case 1:
            if (form == 6) return 10 * integerValue(random, 49);
            if (form == 7) return integerValue(random, 74);
            return 10 * integerValue(random, 9);
        case 2:
            if (form == 6) return integerValue(random, 999);
            if (form == 7) return integerValue(random, 149);
            return integerValue(random, 499);
        default:
            if (form == 6) return integerValue(random, 99998);
            if (form == 7) return drawDecimal(random, 9998, 1);
            return drawDecimal(random, 9998, 2);
    }
}

long double drawPercent(Random& random, int level, int form) {
    bool interest = form == 6 || form == 7;
    switch (std::clamp(level, 1, 3)) {
        case 1: {
            if (interest) return integerValue(random, 14);
            long double p = 10 * integerValue(random, 9);
            // Drawn even though it may discard p: 4 gives 25, 5 gives 75, and any other result
            // keeps the multiple of ten.
            int k = random.integer(5);
            return k == 4 ? 25 : k == 5 ? 75 : p;
        }
        case 2:
            return interest ? drawDecimal(random, 14, 1) : integerValue(random, 98);
        default:
            return interest ? drawDecimal(random, 14, 2) : drawDecimal(random, 499, 1);
    }
}

void buildTaskLines(Task& task) {
    // V, W and P trimmed; p and q with their leading blank.
    auto v = [&] { return trimmedNumberText(task.knownValue); };
    auto w = [&] { return trimmedNumberText(task.targetValue); };
    auto p = [&] { return trimmedNumberText(task.knownPercent); };
    auto q = [&] { return numberText(task.targetPercent); };
    static const std::string capital = "Das Kapital beträgt "_cp;
    // The unit carries a blank on both sides, so the words next to it have none: "Wieviel", " DM
    // ", "sind".
    const std::string& u = task.unit;
    switch (task.taskForm) {
        case 1:
            task.taskLine1 = line({v(), u, "sind", numberText(task.knownPercent), " %"});
            task.taskLine2 = line({"Wieviel", u, "sind 100 %"});
            break;
        case 2:
            task.taskLine1 = line({v(), u, "sind 100 %"});
            task.taskLine2 = line({"Wieviel", u, "sind", q(), " %"});
            break;
        case 3:
            task.taskLine1 = line({p(), " % sind ", v(), u});
            task.taskLine2 = line({"Wieviel % sind ", w(), u});
            break;
        case 4:
            task.taskLine1 = line({"100 % sind ", v(), u});
            task.taskLine2 = line({"Wieviel % sind ", w(), u});
            break;
        case 5:
            // This form has one line; clearing the other removes text left from an earlier build.
            task.taskLine1.clear();
            task.taskLine2 = line({"Berechne", q(), " % von ", v(), u});
            break;
        case 6:
            task.taskLine1 = line({capital, v(), " DM"});
            task.taskLine2 = line({"Wieviel DM sind", q(), " % Zinsen"});
            break;
        default:
            task.taskLine1 = line({p(), " % Zinsen sind ", v(), " DM"});
            task.taskLine2 = "Wie hoch ist das Kapital";
            break;
    }
}

// The form comes first because unit and numbers depend on it. Whether the answers fit is left to
// drawTask.
Task drawTaskOnce(Random& random, int level) {
    Task task;
    task.taskForm = random.integer(7);
    task.unit =
        task.taskForm < 6 ? units().substr(4 * (random.integer(5) - 1), 4) : units().substr(0, 4);
    drawNumbers(random, level, task);
    buildTaskLines(task);
    return task;
}

Task drawTask(Random& random, int level) {
    Task task = drawTaskOnce(random, level);
    if (answersFit(task)) return task;
    // Form and unit stay; only the numbers are redrawn. The lines still hold the rejected numbers
    // until buildTaskLines runs after the loop.
    do drawNumbers(random, level, task);
    while (!answersFit(task));
    buildTaskLines(task);
    return task;
}

// The read-back results are dropped, as only the flag matters. In form 3, 499 % for 1.5 and a
// target of 9000 lead to about 2994000, seven places, so the task is rejected.
bool answersFit(const Task& task) {
    // Only a rate task can exceed six places; the others stay below 10^6 by their ranges.
    if (kindOf(task.taskForm) != Kind::Rate) return true;
    AnswerValues values = answerValues(task);
    readBackPattern(values.stepwise, answerPattern(task), &values.fits);
    readBackPattern(values.direct, answerPattern(task), &values.fits);
    return values.fits;
}

ExpectedAnswers expectedAnswers(const Task& task) {
    AnswerValues values = answerValues(task);
    ExpectedAnswers out;
    out.stepwise = trimmedPattern(values.stepwise, answerPattern(task));
    out.direct = trimmedPattern(values.direct, answerPattern(task));
    // Both texts are accepted, so the field must hold the longer of them.
    out.width = static_cast<int>(std::max(out.stepwise.size(), out.direct.size())) + 1;
    out.prompt = answerPrompt(task, out.width);
    return out;
}

// Works on currentTask. Note the order, direct before stepwise: both are strings, so swapped
// arguments would still compile.
void expectedAnswers(std::string& prompt, std::string& direct, std::string& stepwise, int& width) {
    ExpectedAnswers answers = expectedAnswers(currentTask());
    prompt = std::move(answers.prompt);
    direct = std::move(answers.direct);
    stepwise = std::move(answers.stepwise);
    width = answers.width;
}

Task& currentTask() {
    static Task task;
    return task;
}

}  // namespace kal
