/*
 * Opens the window front end in two steps, the font before the window, so that an unusable font
 * fails before any window is created.
 */
#include "platform/window/window.hpp"

#include <SDL.h>

#include "platform/window/window_backend.hpp"

namespace kal::platform {

std::unique_ptr<Backend> makeWindowBackend(std::string& error, const std::string& fontPath) {
    Font font;
    if (!loadPsfFont(fontPath, font, error)) return nullptr;
    return WindowBackend::open(font, error);
}

std::unique_ptr<Backend> makeWindowBackend(std::string& error) {
    return makeWindowBackend(error, kDefaultFontPath);
}

bool showDesktopMessage(const std::string& utf8Message) {
    // SDL allows this call even before SDL_Init, so the message does not depend on an open window.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KALVIREN", utf8Message.c_str(),
                                    nullptr) == 0;
}

}  // namespace kal::platform
