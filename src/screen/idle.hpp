#pragma once
// The idle tick: every 20 seconds, at the next wait of a key loop, it writes
// the clock into the title bar and starts the screen saver after 200 idle seconds.

namespace kal {

void armIdleTick();
void disarmIdleTick();
// Monotonic time of the next tick; far in the future while none is armed.
double idleTickDeadline();
// Runs the tick when its deadline has passed and no tick is running.
void runIdleTickIfDue();

void idleTick();
void screenSaver(int textWidth);

}  // namespace kal
