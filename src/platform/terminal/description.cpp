// Looks the terminal up in the terminfo database before curses takes it over:
// curses itself leaves memory behind when asked for a terminal it does not know.
// (term.h defines a macro for every capability name, so nothing else goes here.)
#include "platform/terminal/description.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace kal::platform {

TerminalDescription describeTerminal(const std::string& name) {
    TerminalDescription found;
    int error = 0;
    if (setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) return found;
    found.known = true;
    const char* address = tigetstr("cup");
    found.addressable = address && address != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    return found;
}

}  // namespace kal::platform
