/*
 * Looks up the window front end's functions by name in a module at run time, so a failed lookup
 * becomes an ordinary result: null with a message, or false.
 */
#include "platform/window_module.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/modules.hpp"
#include "platform/terminal/terminal.hpp"

namespace kal::platform {
namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    return value && *value;
}

}  // namespace

bool windowFrontEndWanted() {
    return !isatty(STDIN_FILENO) &&
           (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY"));
}

std::unique_ptr<Backend> openWindowFrontEnd(std::string& error) {
    using Open = Backend* (*)(std::string&);
    std::string why;
    // The compiler can't check this cast: Open must match the signature the module gives that
    // name.
    auto open = reinterpret_cast<Open>(moduleFunction(kWindowModule, "kalviren_window_open", why));
    if (!open) {
        error = noTerminalMessage("das Fenstermodul " + kWindowModule + " fehlt");
        return nullptr;
    }
    // The caller owns the backend; a null from the module stays null.
    return std::unique_ptr<Backend>(open(error));
}

bool showWindowMessage(const std::string& utf8Message) {
    using Show = bool (*)(const std::string&);
    std::string why;
    auto show =
        reinterpret_cast<Show>(moduleFunction(kWindowModule, "kalviren_window_message", why));
    return show && show(utf8Message);
}

}  // namespace kal::platform
