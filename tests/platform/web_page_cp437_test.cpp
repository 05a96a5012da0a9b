// The page in the browser shows the text rows with its own copy of the CP437
// table; it must be this program's, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

std::vector<long> pageTable() {
    std::ifstream in(std::string(KAL_SOURCE_DIR) + "/web/kalviren.js");
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto begin = script.find("cp437-table-begin"), end = script.find("cp437-table-end");
    std::vector<long> table;
    if (begin == std::string::npos || end == std::string::npos || end < begin) return table;
    std::string body = script.substr(begin, end - begin);
    // The first bracket opens the array; comments before it hold no numbers.
    body = body.substr(body.find('['));
    std::regex number("0x([0-9A-Fa-f]+)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), number);
         it != std::sregex_iterator(); ++it)
        table.push_back(std::stol((*it)[1].str(), nullptr, 16));
    return table;
}

TEST(WebPageCp437, ThePagesTableIsTheProgramsGlyphForGlyph) {
    std::vector<long> table = pageTable();
    ASSERT_EQ(table.size(), 256u) << "the table between the markers in web/kalviren.js";
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(table[b], static_cast<long>(cp437ToUnicode(static_cast<std::uint8_t>(b))))
            << "byte " << std::hex << b;
}

}  // namespace
}  // namespace kal::platform
