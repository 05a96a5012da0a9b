#pragma once
// A new task of the exercise run, drawn for the pupil's level.
#include <string>

#include "engine/task.hpp"

namespace kal {

// Draws currentTask() for `level`; a display flag of 0 also writes its lines
// at rows 9 and 10.
void generateTask(std::string& line1, std::string& line2, int displayFlag);

}  // namespace kal
