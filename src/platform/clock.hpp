#pragma once
// The machine's clocks as the front ends on a terminal and a socket read them.
#include "platform/backend.hpp"

namespace kal::platform {

// Seconds of the monotonic clock.
double monotonicSeconds();
// The local time of day and date.
LocalTime localTimeNow();
// A poll() timeout for a wait until `when`: 0 when it has passed.
int millisecondsUntil(double when, double now);

}  // namespace kal::platform
