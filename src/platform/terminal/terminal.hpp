#pragma once
#include <memory>
#include <string>

#include "platform/backend.hpp"

namespace kal::platform {

// The backend on the controlling terminal, drawn through terminfo. Returns
// null and sets `error` (a German one-line message) when there is no usable
// terminal.
std::unique_ptr<Backend> makeTerminalBackend(std::string& error);

// That one-line message, with what was missing (may be empty).
std::string noTerminalMessage(const std::string& detail);

// Puts the terminal back (cursor, colours, mouse reporting, echo); safe to call twice.
void restoreTerminal();

}  // namespace kal::platform
