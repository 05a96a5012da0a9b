#pragma once
// Key loops: every wait shows the screen, blocks until input or the next
// timer deadline, and runs the idle tick when it is due. Nothing spins.
#include <string>

namespace kal {

// One keyboard read of a polling loop: the key, or "" when the wait ended
// without one (a mouse event, a timer deadline).
std::string readKeyboard();
// Reads a key if one is waiting, without waiting.
std::string readKeyNow();
// Waits for a key until the monotonic clock reaches `deadline`; mouse events
// do not end the wait. Returns "" at the deadline.
std::string readKeyUntil(double deadline);
// One pass of a polling loop in which a click's key wins over a typed one;
// `clicked` tells the caller whether to pause against a held button.
std::string readKeyOrClick(bool& clicked);
// Polls keyboard and mouse until a key comes; the mouse's key wins.
std::string waitKey();
// Reads keys until one arrives, ignoring the mouse.
std::string waitKeyboardOnly();

// Local time of day in whole seconds, and the same with fractions.
long nowSeconds();
double nowFractional();
// Monotonic seconds, for steps that must also end across midnight.
double monotonicSeconds();
void markActivity();  // lastActivity = now

}  // namespace kal
