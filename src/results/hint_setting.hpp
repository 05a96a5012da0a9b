#pragma once
// The class's switch for hints: the file kalviren.hinweise in the class
// directory, one line "ein" or "aus" (CP437, CR LF), written by the teacher's
// tool. A missing file means off.
#include <string>

namespace kal {

inline constexpr const char* kHintSettingName = "kalviren.hinweise";

struct HintSetting {
    bool present = false;  // the entry exists
    bool trusted = false;  // a regular file that only the teacher can change
    bool on = false;       // trusted and its first line is "ein"
};

// The setting in the directory `dirFd` (AT_FDCWD for the current one). It is
// trusted when it is a regular file (no link), not writable by its group or
// by others, and owned by root or by the owner of the manual file
// `manualName`, so that a file a pupil put there switches nothing.
HintSetting readHintSetting(int dirFd, const std::string& manualName);

// Writes the setting whole (a new file renamed over the old one), mode 0644.
// Returns 0 or an errno value.
int writeHintSetting(int dirFd, bool on);

}  // namespace kal
