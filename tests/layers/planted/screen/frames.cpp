// Downward and within the layer: allowed.
#include "screen/frames.hpp"
#include "platform/backend.hpp"
