// What the random walk found, each kept as a small scenario of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/program.hpp"
#include "platform/backend.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

using test::Scenario;

struct MenuKey {
    const char* name;
    const char* keys;
    const char* shows;  // on row 1 of the screen the key opens
};

#include "support/named_cases.hpp"

class MenuKeyAfterLongIdle : public ::testing::TestWithParam<MenuKey> {
  protected:
    void SetUp() override {
        dir_.emplace();
        std::filesystem::create_symlink(std::string(KAL_BINARY_DIR) + "/bin/kalviren", "kalviren");
        std::filesystem::copy_file(std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc",
                                   "kalviren.doc");
    }
    std::optional<test::TempDir> dir_;
};

// 210 s without a key at the menu, then a menu key: the screen it opens shows,
// because the key was activity; the saver must wait another 200 s.
TEST_P(MenuKeyAfterLongIdle, OpensItsScreenAndNotTheScreenSaver) {
    const auto& c = GetParam();
    bool seen = false;
    Scenario s;
    s.idle(210).type(c.keys).check([&] {
        seen = true;
        EXPECT_EQ(s.backend().lastFrame().graphicsMode, 0) << "the screen saver started";
        EXPECT_NE(Scenario::text(1).find(c.shows), std::string::npos) << Scenario::screenDump();
    });
    s.run([] { runProgram(""); });
    EXPECT_TRUE(seen);
}

const MenuKey kMenuKeys[] = {
    {"Statistics", "2", "ERGEBNIS-STATISTIK"},
    {"Manual", "<F1>", "Das HANDBUCH"},
    {"Worksheet", "3", "AUFGABEN AUSDRUCKEN"},
};

INSTANTIATE_TEST_SUITE_P(Walk, MenuKeyAfterLongIdle, ::testing::ValuesIn(kMenuKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal
