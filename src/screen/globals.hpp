#pragma once
// Process-wide state shared by the screens. Integers start at 0, strings empty.
#include <string>

namespace kal {

// The palette: seven colour numbers, set once by setPalette.
struct Palette {
    int palBlack = 0, palBlue = 1, palRed = 4, palMagenta = 5, palGrey = 7, palWhite = 15,
        palCyan = 3;
};
Palette& palette();

inline int screenWidth = 80;
inline int layoutOffset = 0;
inline long lastActivity = 0;  // whole seconds since midnight
inline int ioErrorFlag = 0;
inline std::string noticeText;
inline unsigned screenSegment = 0xB800;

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

// Puts every global of this header back to its start value (tests).
void resetScreenGlobals();

}  // namespace kal
