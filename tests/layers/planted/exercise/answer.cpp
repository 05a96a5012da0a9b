// A screen that talks to the terminal itself: only the platform may.
#include <ncursesw/curses.h>

#include <string>

#include "screen/video.hpp"
