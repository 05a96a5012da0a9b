#pragma once
// The notepad: 18 note lines (rows 5 to 22) kept for the current task.
#include <array>
#include <string>

namespace kal {

inline std::array<std::string, 18> noteTable;  // note line r is noteTable[r - 5]
inline int noteCurrentLine = 0;

void clearNotes();
void runNotepad();

}  // namespace kal
