#pragma once
// Choosing and opening the window front end.
#include <memory>
#include <string>

#include "platform/backend.hpp"

namespace kal::platform {

// Opens the window with the console font of Debian's console-data package.
// Returns null and sets `error` (one German line, UTF-8) when the font file
// is missing or unusable or no window can be opened.
std::unique_ptr<Backend> makeWindowBackend(std::string& error);
std::unique_ptr<Backend> makeWindowBackend(std::string& error, const std::string& fontPath);

// Shows a message in a small desktop dialog box, for starts without a
// terminal where nobody reads stderr. False when no dialog could be shown.
bool showDesktopMessage(const std::string& utf8Message);

}  // namespace kal::platform
