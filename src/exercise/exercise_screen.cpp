#include "exercise/exercise_screen.hpp"

namespace kal {

void drawExerciseScreen() {}
void refreshStatus(int) {}
void runExercise() {}
LineOutcome editLine(int, const std::string&, std::string&) { return LineOutcome::Abandoned; }
void showWrongLine(const std::string&) {}
void resetLineParts() {}

}  // namespace kal
