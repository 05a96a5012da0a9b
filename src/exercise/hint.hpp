#pragma once
// The hint after a wrong answer or line: a small frame over the area of the
// worked solution, rows 17 to 21 of the exercise layout.
#include <string>
#include <vector>

#include "screen/frames.hpp"

namespace kal {

// Saves what the frame covers into `saved`, then draws up to three lines of
// up to 38 characters in it.
void showHint(const std::vector<std::string>& lines, RowBuffer& saved);
// Puts back what showHint covered.
void removeHint(const RowBuffer& saved);

}  // namespace kal
