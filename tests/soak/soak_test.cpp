// Short random walks through the whole program; scripts/soak.sh runs long ones.
#include <gtest/gtest.h>

#include <set>

#include "soak_walk.hpp"

namespace {

TEST(Soak, RandomWalksReachEveryScreenAndKeepTheFilesWhole) {
    struct Walk {
        unsigned seed;
        long steps;
        bool seededFiles;
    };
    // The last walk starts without result files, so that the empty list shows.
    const Walk walks[] = {{1, 1300, true}, {2, 1300, true}, {3, 1000, true}, {4, 500, false}};
    std::set<std::string> reached;
    for (const auto& walk : walks) {
        kal::soak::WalkOptions options;
        options.seed = walk.seed;
        options.steps = walk.steps;
        options.seededFiles = walk.seededFiles;
        auto outcome = kal::soak::runWalk(options);
        ASSERT_TRUE(outcome.ok) << outcome.failure;
        for (const auto& [screen, steps] : outcome.screens) reached.insert(screen);
    }
    for (const auto& [screen, index] : kal::soak::screenNames())
        if (screen != "warning") {
            EXPECT_TRUE(reached.count(screen)) << screen << " never reached";
        }
}

}  // namespace
