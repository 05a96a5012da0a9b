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
// Whether closing the window ends the program now: in the main menu and in
// the name and level entry. Everywhere else, the exercise run above all, a
// close is refused with a beep so that no work is lost by accident.
bool closeEndsProgram(int exitKeyArmed, const std::string& clickContext);
// Lends the screen toolkit the manual, the click maps and the close decision.
void installScreenHooks();
// Everything back to the state of a fresh start (tests).
void resetProgramState();

}  // namespace kal
