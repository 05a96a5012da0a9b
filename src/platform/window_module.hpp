#pragma once
// The window front end as the program sees it: chosen for a start without a
// terminal on a desktop, opened from the window module.
#include <memory>
#include <string>

#include "platform/backend.hpp"

namespace kal::platform {

// True for a start without a terminal (stdin is not one) on a desktop
// (DISPLAY or WAYLAND_DISPLAY is set).
bool windowFrontEndWanted();

// Loads the window module and opens the window; null with a German one-line
// message (UTF-8) in `error` when the module is missing or the window fails.
std::unique_ptr<Backend> openWindowFrontEnd(std::string& error);

// Shows the message in a desktop dialog box (the module's); false when none
// could be shown.
bool showWindowMessage(const std::string& utf8Message);

}  // namespace kal::platform
