#include "exercise/run_state.hpp"

namespace kal {

void resetRunState() {
    taskCount = correctCount = abortedCount = 0;
    runStart.clear();
    continueAnswer.clear();
    taskForm = 0;
    unit.clear();
    knownValue = knownPercent = targetValue = targetPercent = 0;
    taskLine1.clear();
    taskLine2.clear();
}

}  // namespace kal
