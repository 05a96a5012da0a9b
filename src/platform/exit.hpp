#pragma once
// Ending the program unwinds to main, which restores the terminal.

namespace kal {
struct ProgramExit {
    int status = 0;
};
}  // namespace kal
