/*
 * Offers no terminal backend: callers get null and a German message.
 */
#include "platform/terminal.hpp"

namespace kal::platform {

std::unique_ptr<Backend> makeTerminalBackend(std::string& error) {
    error = "KALVIREN braucht ein Terminal.";
    return nullptr;
}

void restoreTerminal() {}

}  // namespace kal::platform
