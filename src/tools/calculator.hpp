#pragma once
// The pocket calculator opened on the exercise screen.
#include <string>

namespace kal {

// Returns the last result formatted with "########.####" without its leading
// blanks, or "" after Esc or an overflow.
std::string runCalculator(const std::string& allowed);
// Edits one calculation "a op b" at (row, col); returns it without blanks, or "".
std::string editExpression(int row, int col, const std::string& allowed);

}  // namespace kal
