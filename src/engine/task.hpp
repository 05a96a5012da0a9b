#pragma once
// Task model and generation: seven sentence forms, three levels, and the two
// accepted answers of the rule of three.
#include <string>
#include <string_view>

#include "platform/random.hpp"

namespace kal {

// A task: its sentence form, unit and numbers, and its two lines as shown.
struct Task {
    int taskForm = 0;
    std::string unit;  // CP437, a blank on each side: " DM ", " kg ", " cm ", " m² ", " km "
    long double knownValue = 0, knownPercent = 0, targetValue = 0, targetPercent = 0;
    std::string taskLine1, taskLine2;  // CP437
};

struct ExpectedAnswers {
    std::string prompt, direct, stepwise;  // CP437
    int width = 0;
};

// The rule of three of a task as a / b * c: step 1 is a / b, step 2 times c.
struct Operands {
    long double a, b, c;
};
Operands operandsOf(const Task& task);
// The answer's pattern: "######.##" when a quantity is asked, "######.#" for a rate.
std::string_view answerPattern(const Task& task);

Random& taskRandom();  // the generator of the tasks
void seedTaskRandomFromClock();

// A quantity or a percentage for `level` and task form; a level outside 1..3
// counts as the nearest of them.
long double drawValue(Random& random, int level, int form);
long double drawPercent(Random& random, int level, int form);

// One draw of form, unit and numbers, with its lines; its answers may not fit.
Task drawTaskOnce(Random& random, int level);
// A task whose answers fit six places before the point; the numbers of a
// rate task that does not are drawn again.
Task drawTask(Random& random, int level);
bool answersFit(const Task& task);
// Fills line1 and line2 from the form, unit and numbers.
void buildTaskLines(Task& task);
ExpectedAnswers expectedAnswers(const Task& task);

// The task of the exercise run, the one on screen.
Task& currentTask();

// On the current task.
void expectedAnswers(std::string& prompt, std::string& direct, std::string& stepwise, int& width);

}  // namespace kal
