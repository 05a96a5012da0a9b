#pragma once
// Task model and generation: seven sentence forms, three levels, and the two
// accepted answers of the rule of three.
#include <cstdint>
#include <string>

namespace kal {

struct Task {
    int form = 0;
    std::string unit;  // CP437, a blank on each side
    long double knownValue = 0, knownPercent = 0, targetValue = 0, targetPercent = 0;
    std::string line1, line2;  // CP437
};

struct ExpectedAnswers {
    std::string prompt, direct, stepwise;  // CP437
    int width = 0;
};

// The random generator of the tasks: r uniform in [0, 1).
class TaskRandom {
  public:
    explicit TaskRandom(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);
    double next();
    int integer(int n);  // 1..n

  private:
    std::uint64_t state_[4];
};

TaskRandom& taskRandom();  // the program's generator
void seedTaskRandomFromClock();

// A quantity or a percentage for `level` and task form; a level outside 1..3
// counts as the nearest of them.
long double drawValue(TaskRandom& random, int level, int form);
long double drawPercent(TaskRandom& random, int level, int form);

// One draw of form, unit and numbers, with its lines; its answers may not fit.
Task drawTaskOnce(TaskRandom& random, int level);
// A task whose answers fit six places before the point; the numbers of a
// rate task that does not are drawn again.
Task drawTask(TaskRandom& random, int level);
bool answersFit(const Task& task);
// Fills line1 and line2 from the form, unit and numbers.
void buildTaskLines(Task& task);
ExpectedAnswers expectedAnswers(const Task& task);

// On the program's global task (exercise/run_state.hpp) and `level`.
void generateTask(std::string& line1, std::string& line2, int displayFlag);
void expectedAnswers(std::string& prompt, std::string& direct, std::string& stepwise, int& width);
Task currentTask();

}  // namespace kal
