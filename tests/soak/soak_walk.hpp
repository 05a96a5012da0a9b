#pragma once
// A long seeded random walk of keys, clicks and idle time through every screen
// of the whole program on the headless backend, in a directory of its own.
#include <map>
#include <string>

namespace kal::soak {

struct WalkOptions {
    unsigned seed = 1;
    long steps = 1000;
    bool seededFiles = true;  // start with result files of earlier runs
    bool verbose = false;     // every step on stderr
};

struct WalkOutcome {
    bool ok = true;
    std::string failure;  // what went wrong, the last steps and the screen
    long steps = 0;
    int exits = 0;                        // program ends by Alt+X, each followed by a fresh start
    std::map<std::string, long> screens;  // steps taken on each screen
    long records = 0;                     // result records appended
    long deletions = 0, passwordChanges = 0, printJobs = 0;
    long restoresChecked = 0;  // manual, notepad and saver closed over their screen
};

WalkOutcome runWalk(const WalkOptions& options);

// Every screen the walk recognises, by name.
const std::map<std::string, int>& screenNames();

}  // namespace kal::soak
