#pragma once
#include <string>

namespace kal {

// Main-menu entry 3: composes up to seven tasks and prints them with solutions.
void worksheetScreen(const std::string& allowed);

}  // namespace kal
