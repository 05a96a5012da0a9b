#include "platform/window/window.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/window/window_backend.hpp"

namespace kal::platform {
namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(std::string& error, const std::string& fontPath) {
    Font font;
    if (!loadPsfFont(fontPath, font, error)) return nullptr;
    return WindowBackend::open(font, error);
}

std::unique_ptr<Backend> makeWindowBackend(std::string& error) {
    return makeWindowBackend(error, kDefaultFontPath);
}

bool windowFrontEndWanted() {
    return !isatty(STDIN_FILENO) &&
           (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY"));
}

bool showDesktopMessage(const std::string& utf8Message) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KALVIREN", utf8Message.c_str(),
                                    nullptr) == 0;
}

}  // namespace kal::platform
