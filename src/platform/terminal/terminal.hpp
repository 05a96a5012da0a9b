#pragma once
#include <memory>
#include <string>

#include "platform/backend.hpp"

namespace kal::platform {

// The ncursesw backend on the controlling terminal. Returns null and sets
// `error` (a German one-line message) when there is no usable terminal.
std::unique_ptr<Backend> makeTerminalBackend(std::string& error);

// Puts the terminal back (cursor, colours, mouse reporting, echo); safe to call twice.
void restoreTerminal();

}  // namespace kal::platform
