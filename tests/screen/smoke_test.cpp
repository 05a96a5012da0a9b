/*
 * Text written at row 3, column 5 must read back unchanged.
 */
#include <gtest/gtest.h>

#include "screen/video.hpp"
#include "support/scenario.hpp"

TEST(Smoke, WritesText) {
    kal::test::Scenario s;
    kal::writeAt(3, 5, "Hallo", 1, 7);
    EXPECT_EQ(s.text(3, 5, 5), "Hallo");
}
