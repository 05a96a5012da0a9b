#pragma once
// Process-wide state shared by the screens. Integers start at 0, strings empty.
#include <string>

namespace kal {

// Palette: seven colour numbers, set once by setPalette.
inline int palBlack = 0, palBlue = 1, palRed = 4, palMagenta = 5, palGrey = 7, palWhite = 15,
           palCyan = 3;

inline int screenWidth = 80;
inline int layoutOffset = 0;
inline long lastActivity = 0;  // whole seconds since midnight
inline int exitKeyArmed = 0;
inline int ioErrorFlag = 0;
inline std::string noticeText;
inline std::string clickContext;
inline int acceptSingleKey = 0;
inline unsigned screenSegment = 0xB800;

// The pupil at the screen: name, and the level of the run (0 before one starts).
struct Session {
    std::string pupilName;
    int level = 0;
    std::string levelName;
};
Session& session();

// Puts every global of this header back to its start value (tests).
void resetScreenGlobals();

}  // namespace kal
