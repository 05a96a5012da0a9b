#pragma once
// The state shared by the screens, one object of each kind. A fresh start
// assigns each its default, as resetProgramState does.
#include <string>

namespace kal {

// The palette: seven colour numbers, set once by setPalette.
struct Palette {
    int palBlack = 0, palBlue = 1, palRed = 4, palMagenta = 5, palGrey = 7, palWhite = 15,
        palCyan = 3;
};
Palette& palette();

// The screen as the toolkit keeps it: its width and the layout's offset, the
// video segment of the display, the time of the last key for the screen
// saver, and the failure handler's flag and notice.
struct ScreenState {
    int screenWidth = 80;
    int layoutOffset = 0;
    unsigned screenSegment = 0xB800;
    long lastActivity = 0;  // whole seconds since midnight
    int ioErrorFlag = 0;
    std::string noticeText;
};
ScreenState& screenState();

// The pupil at the screen: name, and the level of the run (0 before one starts).
struct Session {
    std::string pupilName;
    int level = 0;
    std::string levelName;
};
Session& session();

// What the key loops read: the click context of the screen (which click map
// applies), whether a text field takes a single key, and whether Alt+X ends
// the program from a text field.
struct InputContext {
    std::string clickContext;
    int acceptSingleKey = 0;
    int exitKeyArmed = 0;
};
InputContext& inputContext();

}  // namespace kal
