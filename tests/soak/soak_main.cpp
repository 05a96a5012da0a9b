// kal_soak SEED STEPS [-v] [-e]: one long walk; prints what it saw, or the
// failure with its seed, its last steps and the screen. -v prints every step,
// -e starts without result files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "soak_walk.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SEED STEPS [-v] [-e]\n", argv[0]);
        return 2;
    }
    kal::soak::WalkOptions options;
    options.seed = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    options.steps = std::strtol(argv[2], nullptr, 10);
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "-v") options.verbose = true;
        if (std::string(argv[i]) == "-e") options.seededFiles = false;
    }
    auto outcome = kal::soak::runWalk(options);
    std::printf(
        "seed %u: %ld steps, %d exits, %ld records, %ld deletions, %ld password changes, "
        "%ld printer jobs, %ld restores checked\n",
        options.seed, outcome.steps, outcome.exits, outcome.records, outcome.deletions,
        outcome.passwordChanges, outcome.printJobs, outcome.restoresChecked);
    for (const auto& [screen, steps] : outcome.screens)
        std::printf("  %-16s %8ld steps\n", screen.c_str(), steps);
    for (const auto& [screen, index] : kal::soak::screenNames())
        if (!outcome.screens.count(screen) && screen != "warning")
            std::printf("  %-16s never reached\n", screen.c_str());
    if (!outcome.ok) {
        std::fprintf(stderr, "%s\n", outcome.failure.c_str());
        return 1;
    }
    return 0;
}
