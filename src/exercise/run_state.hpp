#pragma once
// The exercise run; its task is currentTask() (exercise/task.hpp).
#include <string>

namespace kal {

inline int taskCount = 0, correctCount = 0, abortedCount = 0;
inline std::string runStart;  // HH:MM
inline std::string continueAnswer;

void resetRunState();

}  // namespace kal
