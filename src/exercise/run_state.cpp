#include "exercise/run_state.hpp"

namespace kal {

void resetRunState() {
    taskCount = correctCount = abortedCount = 0;
    runStart.clear();
    continueAnswer.clear();
}

}  // namespace kal
