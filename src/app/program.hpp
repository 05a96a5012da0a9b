#pragma once
#include <string>

#include "startup_check/check.hpp"

namespace kal {

// The whole program on the installed backend; returns through Alt+X only.
// `files` names what the start-up check measures: the program passes its
// running executable.
void runProgram(const std::string& commandTail, const ProgramFiles& files = {});
void startUp(const std::string& commandTail, const ProgramFiles& files = {});
void mainLoop();
// Chooses the palette from the command tail, compared exactly.
void choosePalette(const std::string& commandTail);
// Everything back to the state of a fresh start (tests).
void resetProgramState();

}  // namespace kal
