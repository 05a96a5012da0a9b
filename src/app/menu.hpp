#pragma once
#include <string>

namespace kal {

// The title screen and main menu; returns when an exercise run is ready or
// its entry was cancelled (pupilName is then "Esc").
void showMainMenu();

}  // namespace kal
