/*
 * Wraps the terminfo calls of the curses library, which work on one global current entry: setUp
 * selects it, the lookups read it and release drops it, so a successful setUp comes first. Output
 * strings pass through expand, which collects what tputs emits in memory.
 */
#include "platform/terminal/terminfo.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace kal::platform::terminfo {
namespace {

// tputs hands its callback no context, so expand passes the target string through this pointer and
// clears it afterwards.
std::string* sink = nullptr;

int toSink(int c) {
    sink->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

bool setUp(const std::string& name) {
    int status = 0;
    return setupterm(name.c_str(), STDOUT_FILENO, &status) == OK;
}

void release() {
    if (cur_term) del_curterm(cur_term);
}

std::string text(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr answers null for an absent capability and -1 for a name that is no string
    // capability; both become empty.
    if (!value || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

int number(const char* name) {
    return tigetnum(name);
}

std::string withParameters(const std::string& capability, int a, int b) {
    if (capability.empty()) return {};
    const char* filled = tiparm(capability.c_str(), a, b);
    return filled ? expand(filled) : std::string();
}

std::string expand(const std::string& capability) {
    std::string out;
    if (capability.empty()) return out;
    sink = &out;
    tputs(capability.c_str(), 1, toSink);
    sink = nullptr;
    return out;
}

}  // namespace kal::platform::terminfo
