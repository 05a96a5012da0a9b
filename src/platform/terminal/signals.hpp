#pragma once
// Signals of the terminal backend. Handlers only write the signal number into a
// pipe that the wait loop polls; the fatal ones put the terminal back with fixed
// bytes prepared beforehand and die of the same signal; that is every catchable
// signal that would end the program.
#include <termios.h>

#include <string>
#include <vector>

namespace kal::platform {

// Creates the pipe and installs the handlers (once per process).
void installSignalHandlers();

// The end of the pipe to poll.
int signalPipe();

// The signals that arrived since the last call, in order.
std::vector<int> takeSignals();

// What a fatal signal writes to the terminal and the modes it sets back.
void armEmergencyRestore(const std::string& bytes, const termios& modes);
void disarmEmergencyRestore();

// Stops the process the way the terminal's suspend key would, and returns when
// it is continued.
void suspendProcess();

}  // namespace kal::platform
