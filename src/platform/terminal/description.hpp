#pragma once
// What the terminfo database says about a terminal, asked before curses starts.
#include <string>

namespace kal::platform {

struct TerminalDescription {
    bool known = false;        // the database has it
    bool addressable = false;  // it can put the cursor anywhere
};
TerminalDescription describeTerminal(const std::string& name);

}  // namespace kal::platform
