#pragma once
#include <string>

namespace kal {

// The 72 characters of a pupil's name and of the password.
const std::string& nameChars();

// The title screen and main menu; returns when an exercise run is ready or
// its entry was cancelled (pupilName is then "Esc").
void showMainMenu();

}  // namespace kal
