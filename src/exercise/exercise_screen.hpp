#pragma once
// The exercise screen: status panel, task text and the two calculation lines.
#include <string>

namespace kal {

enum class LineOutcome { Complete, AnswerRequested, Abandoned };

void drawExerciseScreen();
void refreshStatus(int n);
void runExercise();
LineOutcome editLine(int row, const std::string& allowed, std::string& lineText);
// `wholeLine` is the line as typed, for the hint when hints are on.
void showWrongLine(const std::string& textUpToEquals, const std::string& wholeLine);
// Forgets the operands, operator and result of the line being edited.
void resetLineParts();

}  // namespace kal
