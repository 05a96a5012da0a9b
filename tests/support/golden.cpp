/*
 * Turns the current screen into text and compares it line by line with a stored dump, or writes
 * that dump when KAL_UPDATE_GOLDEN is set. Characters and attributes go into separate blocks, so a
 * wrong colour shows up apart from a wrong letter.
 */
#include "support/golden.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/cp437.hpp"
#include "screen/video.hpp"

namespace kal::test {
namespace {

std::string goldenPath(const std::string& name) {
    return std::string(KAL_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
}

// The blank line between the blocks is kept as an empty string, while the final newline adds none,
// so a dump gives 25 + 1 + 25 = 51 lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

std::string screenWithAttributes() {
    std::string out;
    int width = textColumns();
    for (int row = 1; row <= 25; ++row) out += platform::cp437ToUtf8(rowText(row, 1, width)) + "\n";
    out += "\n";
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= width; ++col) {
            // Two hex digits and the terminating NUL.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", cellAttribute(row, col));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

void expectScreenMatches(const std::string& name) {
    std::string actual = screenWithAttributes();
    // Any value of the variable, even an empty one, selects writing; nothing is compared then.
    if (std::getenv("KAL_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath(name), std::ios::binary) << actual;
        return;
    }
    std::ifstream in(goldenPath(name), std::ios::binary);
    ASSERT_TRUE(in) << "no expected screen " << goldenPath(name)
                    << " (run with KAL_UPDATE_GOLDEN=1 to write it)";
    std::stringstream expected;
    expected << in.rdbuf();
    auto want = lines(expected.str()), got = lines(actual);
    // Equal counts are required before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(want.size(), got.size()) << name;
    int differences = 0;
    // Stops after five differing lines, so that a wholly changed screen does not flood the output.
    for (std::size_t i = 0; i < want.size() && differences < 5; ++i) {
        if (want[i] == got[i]) continue;
        ++differences;
        // Indexes 0 to 24 are character rows and 26 to 50 attribute rows, so index 26 is reported
        // as attribute row 1.
        bool attributes = i > 25;
        ADD_FAILURE() << name << ": " << (attributes ? "attributes of row " : "row ")
                      << (attributes ? i - 25 : i + 1) << "\n  expected: " << want[i]
                      << "\n  actual:   " << got[i];
    }
}

}  // namespace kal::test
