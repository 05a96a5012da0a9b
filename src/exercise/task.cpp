#include "exercise/task.hpp"

namespace kal {

void TaskRandom::reseed(std::uint64_t seed) {
    for (auto& s : state_) s = seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
}
double TaskRandom::next() { return 0; }
int TaskRandom::integer(int) { return 1; }
TaskRandom& taskRandom() {
    static TaskRandom r;
    return r;
}
void seedTaskRandomFromClock() {}
Task drawTask(TaskRandom&, int) { return {}; }
ExpectedAnswers expectedAnswers(const Task&) { return {}; }
void generateTask(std::string&, std::string&, int) {}
void expectedAnswers(std::string&, std::string&, std::string&, int&) {}
Task currentTask() { return {}; }

}  // namespace kal
