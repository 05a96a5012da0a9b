#pragma once
// The exercise run and its current task.
#include <string>

namespace kal {

inline int taskCount = 0, correctCount = 0, abortedCount = 0;
inline std::string runStart;  // HH:MM
inline std::string continueAnswer;

inline int taskForm = 0;
inline std::string unit;  // " DM ", " kg ", " cm ", " m² ", " km "
inline long double knownValue = 0, knownPercent = 0, targetValue = 0, targetPercent = 0;
inline std::string taskLine1, taskLine2;

void resetRunState();

}  // namespace kal
