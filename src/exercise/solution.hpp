#pragma once
// The worked rule-of-three solution of the current task, revealed one step
// per request in rows 16 to 22 of the exercise layout.
#include "engine/solution_fields.hpp"

namespace kal {

// Draws the next of the eight steps for the task on screen (global task).
// Leaves the colours as the step left them; the caller resets its own.
void showSolutionStep();

}  // namespace kal
