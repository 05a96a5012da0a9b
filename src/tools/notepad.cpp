#include "tools/notepad.hpp"

namespace kal {

void clearNotes() {
    for (auto& line : noteTable) line.clear();
    noteCurrentLine = 0;
}

void runNotepad() {}

}  // namespace kal
