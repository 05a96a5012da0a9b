#pragma once
// Helpers of the results tests: screen text checks and the temporary directory.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal::test {

// Screen cells a UTF-8 text takes (one per code point).
inline int cellCount(std::string_view utf8) {
    int cells = 0;
    for (char c : utf8) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return cells;
}

// Checks that the screen shows `utf8` from (row, col).
inline void expectShown(int row, int col, const std::string& utf8) {
    EXPECT_EQ(Scenario::text(row, col, cellCount(utf8)), utf8) << "at " << row << "," << col;
}

using WorkDir = TempDir;

}  // namespace kal::test
