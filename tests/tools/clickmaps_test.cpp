/*
 * Checks which key a mouse click stands for on each kind of screen. The table tests set a click
 * context and layout offset and pass a row and mouse column straight to applyClickMap(), without
 * playing a script. The list tests first write entries to the screen, because there the key is
 * read from the text under the click. A Scenario in each test installs the headless backend and
 * resets the program state.
 */
#include "tools/clickmaps.hpp"

#include <gtest/gtest.h>

#include "platform/keys.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

struct ZoneCase {
    const char* context;
    int offset;  // layoutOffset: 0 selects the 40-column variant
    int row, mouseColumn;
    std::string key;
    int single;
};

class ClickZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ClickZones, ProduceTheKeyOfTheirCap) {
    test::Scenario s;
    auto c = GetParam();
    inputContext().clickContext = c.context;
    screenState().layoutOffset = c.offset;
    // Starting from a known text shows a miss: a click outside the zones must leave it unchanged.
    std::string key = "typed";
    applyClickMap(key, c.row, c.mouseColumn);
    EXPECT_EQ(key, c.key) << c.context << " " << c.row << "/" << c.mouseColumn;
    EXPECT_EQ(inputContext().acceptSingleKey, c.single);
}

// Has to equal the starting value of `key` in the test above, since it marks the cases where no
// zone is hit.
const std::string kTyped = "typed";

// Neighbouring columns pin down the edges of a zone: in "haupt" row 21, column 26 gives "4" and
// column 27 nothing. The last case uses a context that has no map.
INSTANTIATE_TEST_SUITE_P(
    Maps, ClickZones,
    ::testing::Values(
        ZoneCase{"haupt", 0, 15, 20, "1", 0}, ZoneCase{"haupt", 0, 21, 26, "4", 0},
        ZoneCase{"haupt", 0, 21, 27, kTyped, 0}, ZoneCase{"haupt", 0, 24, 18, keys::kF1, 0},
        ZoneCase{"haupt", 0, 24, 47, keys::kAltX, 0},
        ZoneCase{"deinname", 20, 24, 45, keys::kEsc, 0}, ZoneCase{"stufenwahl", 20, 20, 57, "3", 1},
        ZoneCase{"stufenwahl", 20, 20, 58, kTyped, 0},
        ZoneCase{"buch.anf", 40, 25, 39, keys::kDown, 0},
        ZoneCase{"buch.mitte", 40, 25, 10, keys::kPgUp, 0},
        ZoneCase{"buch.ende", 40, 25, 41, keys::kUp, 0},
        ZoneCase{"esc.buch", 40, 25, 57, kTyped, 0},
        ZoneCase{"einzel.stat", 40, 24, 48, keys::kF5, 0},
        ZoneCase{"pasw.esc", 0, 24, 34, keys::kEsc, 0},
        ZoneCase{"aufg.drucken", 40, 24, 23, keys::kEnter, 0},
        // Exercise maps: the whole label in 40 columns, only the cap in 80.
        ZoneCase{"rechenteil", 0, 9, 77, "e", 0}, ZoneCase{"rechenteil", 20, 9, 53, kTyped, 0},
        ZoneCase{"rechenteil", 20, 9, 52, "e", 0}, ZoneCase{"rechenteil", 0, 24, 52, "T", 0},
        ZoneCase{"rechenteil", 20, 24, 58, "N", 0}, ZoneCase{"ergebnis", 0, 24, 48, keys::kEsc, 0},
        ZoneCase{"weiterrechnen", 20, 24, 55, "n", 0},
        ZoneCase{"tasch.rech", 0, 24, 12, keys::kEnter, 0},
        ZoneCase{"rechner.ende", 0, 24, 60, "j", 0}, ZoneCase{"unbekannt", 0, 24, 60, kTyped, 0}));

TEST(ClickZones, NotepadEscPausesBeforeTheKeyActs) {
    test::Scenario s;
    inputContext().clickContext = "notitzen";
    screenState().layoutOffset = 0;
    // Measured on the virtual clock. The script is empty, so a wait for input would throw
    // ScriptEnd; the pause has to pass without one.
    double before = s.backend().monotonicNow();
    std::string key;
    applyClickMap(key, 24, 12);
    EXPECT_EQ(key, keys::kEsc);
    EXPECT_NEAR(s.backend().monotonicNow() - before, 0.2, 1e-9);
}

class ListEntries : public ::testing::Test {
  protected:
    // The Scenario member is built before SetUp() runs, so its reset cannot wipe the context and
    // entries set here.
    void SetUp() override {
        inputContext().clickContext = "stat.namen";
        screenState().layoutOffset = 40;
        setWidth(80);
        // Number in column 4, dot in 5, name in 6 to 13. The literal is split after \xfa because
        // the "A" of the name would otherwise be read as another hex digit.
        writeAt(3, 2,
                "  1\xfa"
                "Anna-len");
        // Here the digits are in columns 19 and 20 and the dot in 21.
        writeAt(3, 18,
                " 21\xfa"
                "Max-must");
        // A number followed by a blank instead of the dot, so it must not count as an entry.
        writeAt(4, 2, "  2 kein Punkt");
    }
    test::Scenario s;
};

TEST_F(ListEntries, AClickAnywhereOnAnEntryReadsItsNumber) {
    // The digit, the dot and two places within the name.
    for (int column : {4, 5, 9, 12}) {
        std::string key;
        // Cleared for each click, so that the 1 expected below comes from this click and not the
        // one before.
        inputContext().acceptSingleKey = 0;
        applyClickMap(key, 3, column);
        EXPECT_EQ(key, "1") << column;
        EXPECT_EQ(inputContext().acceptSingleKey, 1);
    }
    std::string key;
    // Column 20 is the second digit, yet the whole number must be read.
    applyClickMap(key, 3, 20);
    EXPECT_EQ(key, "21");
}

TEST_F(ListEntries, BlanksAndEntriesWithoutDotReadNothing) {
    // In turn: just behind the name, the blank before the number, the number without a dot, and a
    // row the fixture does not write.
    for (auto [row, column] : {std::pair{3, 14}, {3, 2}, {4, 4}, {23, 4}}) {
        std::string key;
        inputContext().acceptSingleKey = 0;
        applyClickMap(key, row, column);
        EXPECT_EQ(key, "") << row << "/" << column;
        EXPECT_EQ(inputContext().acceptSingleKey, 0);
    }
}

}  // namespace
}  // namespace kal
