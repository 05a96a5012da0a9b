#pragma once
#include <string>

namespace kal {

// The whole program on the installed backend; returns through Alt+X only.
void runProgram(const std::string& commandTail);
void startUp(const std::string& commandTail);
void mainLoop();
// Chooses the palette from the command tail, compared exactly.
void choosePalette(const std::string& commandTail);
// Everything back to the state of a fresh start (tests).
void resetProgramState();

}  // namespace kal
