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
// Whether closing the window ends the program now: where nothing is lost (the
// main menu, the manual, the statistics, the start-up messages and notices
// outside a run, the name and level entry before the first task). Where a
// run holds tasks not stored yet (`runUnsaved`) or an entry would be lost, a
// notice says how to end instead.
bool closeEndsProgram(bool runUnsaved, int exitKeyArmed, const std::string& clickContext);
// The notice that answers a close request which would lose a run or an entry.
void showHowToEnd();
// Lends the screen toolkit the manual, the click maps and the close decision.
void installScreenHooks();
// Everything back to the state of a fresh start (tests).
void resetProgramState();

}  // namespace kal
