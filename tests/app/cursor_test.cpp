// The cursor of a waiting screen survives the idle tick and the screen saver:
// every field a pupil or teacher types into, reached through the program.
#include <gtest/gtest.h>

#include "app/program.hpp"
#include "exercise/run_state.hpp"
#include "results/password.hpp"
#include "results/result_file.hpp"
#include "screen/globals.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

using test::Scenario;

#include "support/named_cases.hpp"

struct CursorCase {
    const char* name;
    const char* keys;     // from the main menu to the field
    const char* context;  // the click context of the field, to know it is there
};

class CursorAfterTick : public ::testing::TestWithParam<CursorCase> {
  protected:
    void SetUp() override {
        dir.write("kalviren", "12345");
        dir.write("kalviren.doc", "L\x84nge=      5\r\n" + encodePassword(padPassword("lehrer")) +
                                      "\r\nHandbuch\r\n\x1a");
        dir.write("tom.erg", resultRecordLine({"Tom", "mittel", "24.12.95", "10:15", "10:42", 12,
                                               10, 1, 83.3f}));
    }
    test::TempDir dir;
};

struct Cursor {
    int row = 0, col = 0;
    bool visible = false;
    bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "(" << c.row << "," << c.col << (c.visible ? ", shown)" : ", hidden)");
}

TEST_P(CursorAfterTick, ComesBackBeforeTheProgramWaits) {
    Scenario s;
    auto presented = [&] {
        const auto& f = s.backend().lastFrame();
        return Cursor{f.cursorRow, f.cursorCol, f.cursorVisible};
    };
    Cursor before, afterTick, afterClockMinute, afterSaver;
    s.type(GetParam().keys);
    s.check([&] {
        before = presented();
        EXPECT_EQ(inputContext().clickContext, GetParam().context);
    });
    s.idle(21).check([&] { afterTick = presented(); });
    s.idle(40).check([&] { afterClockMinute = presented(); });
    // More than 200 idle seconds start the screen saver; a key ends it.
    s.idle(200).type("<Tab>").check([&] { afterSaver = presented(); });
    s.run([] { runProgram(""); });
    ASSERT_TRUE(before.visible) << before;
    EXPECT_EQ(afterTick, before);
    EXPECT_EQ(afterClockMinute, before);
    EXPECT_EQ(afterSaver, before);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CursorAfterTick,
    ::testing::Values(CursorCase{"NameField", "1", "deinname"},
                      CursorCase{"LevelField", "1Tom<Enter>", "stufenwahl"},
                      CursorCase{"CalculationLine", "1Tom<Enter>1<Enter>250/", "rechenteil"},
                      CursorCase{"AnswerBox", "1Tom<Enter>1<Enter>E", "ergebnis"},
                      CursorCase{"Calculator", "1Tom<Enter>1<Enter>T12+", "tasch.rech"},
                      CursorCase{"Notepad", "1Tom<Enter>1<Enter>Nabc", "notitzen"},
                      CursorCase{"StatisticsNumberPrompt", "2", "stat.namen"},
                      CursorCase{"PasswordEntry", "4", "pasw.esc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal
