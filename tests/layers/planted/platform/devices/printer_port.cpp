// A device that shows its own notice: the upward include the check must find.
#include "platform/cp437.hpp"
#include "screen/frames.hpp"
