#pragma once
// The exercise run; its task is currentTask() (exercise/task.hpp).
#include <string>

namespace kal {

struct Run {
    int taskCount = 0, correctCount = 0, abortedCount = 0;
    std::string runStart;  // HH:MM
    std::string continueAnswer;
};

// The run of the pupil at the screen; a new run starts from Run{}.
Run& exerciseRun();

// What the class's teacher has switched on, read at the start.
struct ClassSettings {
    bool hints = false;  // a hint after a wrong answer or line
};
ClassSettings& classSettings();

}  // namespace kal
