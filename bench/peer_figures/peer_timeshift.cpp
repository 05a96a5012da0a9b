// Preloaded into the program (LD_PRELOAD) to reach the screen saver without
// waiting 200 seconds: KAL_SHIFT_AFTER seconds after the start every clock
// jumps KAL_SHIFT_BY seconds ahead, as after a suspend. Waits still take real
// time, so what the saver costs per second is what it costs without the jump.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime realClock() {
    static auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double envSeconds(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text ? std::atof(text) : fallback;
}

// The jump in seconds once the real monotonic clock is far enough past the start.
long shift() {
    static const double after = envSeconds("KAL_SHIFT_AFTER", 5);
    static const long by = static_cast<long>(envSeconds("KAL_SHIFT_BY", 190));
    static double start = -1;
    timespec now{};
    realClock()(CLOCK_MONOTONIC, &now);
    if (start < 0) start = seconds(now);
    return seconds(now) - start >= after ? by : 0;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* t) {
    int result = realClock()(clock, t);
    if (result == 0 && clock != CLOCK_PROCESS_CPUTIME_ID && clock != CLOCK_THREAD_CPUTIME_ID)
        t->tv_sec += shift();
    return result;
}

extern "C" int gettimeofday(struct timeval* tv, void*) {
    timespec t{};
    int result = clock_gettime(CLOCK_REALTIME, &t);
    if (result == 0 && tv) {
        tv->tv_sec = t.tv_sec;
        tv->tv_usec = t.tv_nsec / 1000;
    }
    return result;
}

extern "C" time_t time(time_t* out) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    if (out) *out = t.tv_sec;
    return t.tv_sec;
}
