#pragma once
// Expected screens kept as text dumps (characters, then attributes) under
// tests/golden/. Run the tests with KAL_UPDATE_GOLDEN=1 to write them anew,
// then review the diff of every regenerated file before committing it.
#include <string>

namespace kal::test {

// The current screen as a dump: 25 rows of characters (UTF-8), a blank line,
// 25 rows of attribute bytes in hex.
std::string screenWithAttributes();

// Compares the current screen with tests/golden/<name>.txt cell by cell;
// a failure names the first differing cells.
void expectScreenMatches(const std::string& name);

}  // namespace kal::test
