// The window module's entries, found by name when the program loads it.
#include "platform/window/window.hpp"

extern "C" __attribute__((visibility("default"))) kal::platform::Backend* kalviren_window_open(
    std::string& error) {
    return kal::platform::makeWindowBackend(error).release();
}

extern "C" __attribute__((visibility("default"))) bool kalviren_window_message(
    const std::string& utf8Message) {
    return kal::platform::showDesktopMessage(utf8Message);
}
