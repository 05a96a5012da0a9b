// Arithmetic that draws its own frame: the engine works without a screen.
#include "engine/numbers.hpp"
#include "platform/cp437.hpp"
#include "screen/frames.hpp"
