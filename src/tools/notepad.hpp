#pragma once
// The notepad: 18 note lines (rows 5 to 22) kept for the current task.
#include <array>
#include <string>

namespace kal {

struct Notes {
    std::array<std::string, 18> noteTable;  // note line r is noteTable[r - 5]
    int noteCurrentLine = 0;
};
Notes& notes();

// Empties the notes, as a new task does.
void clearNotes();
void runNotepad();

}  // namespace kal
