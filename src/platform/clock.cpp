/*
 * Reads the system clocks for the backends and turns a deadline into a whole number of
 * milliseconds to wait.
 */
#include "platform/clock.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

namespace kal::platform {

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

LocalTime localTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = std::min(local.tm_sec, 59);  // a leap second
    t.fraction = static_cast<double>(ts.tv_nsec) / 1e9;
    return t;
}

// Rounds up so that a wait does not end early: 0.0004 s left gives 1. A deadline already reached
// gives 0.
int millisecondsUntil(double when, double now) {
    double ms = std::ceil((when - now) * 1000.0);
    if (ms <= 0) return 0;
    // Caps distant deadlines before the cast, which is undefined for values beyond int.
    return ms > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(ms);
}

}  // namespace kal::platform
