// The idle tick on the virtual clock: the clock in the title bar and the
// start of the screen saver.
#include "screen/idle.hpp"

#include <gtest/gtest.h>

#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using test::Scenario;

#include "support/named_cases.hpp"

// The headless clock starts at 22.12.26 10:15:00.
class IdleTick : public ::testing::Test {
  protected:
    void SetUp() override { prepare(40, 0); }

    // Sets up an empty screen of the given width and starts the tick and the idle time at the same
    // moment, so the seconds in the tests count from here. Tests that need another layout call it
    // again after SetUp has run.
    void prepare(int width, int offset) {
        setWidth(width);
        screenState().screenWidth = width;
        screenState().layoutOffset = offset;
        setColours(palette().palBlue, palette().palGrey);
        clearScreen();
        armIdleTick();
        markActivity();
    }

    // A key loop as every screen has one: each key is an activity; "q" ends it.
    bool runKeyLoop() {
        return s.run([&] {
            for (;;) {
                std::string key = waitKeyboardOnly();
                markActivity();
                // The key "q" leaves before it is recorded, so keysSeen holds just the keys that
                // reached the loop before it.
                if (key == "q") return;
                keysSeen.push_back(key);
            }
        });
    }

    Scenario s;
    std::vector<std::string> keysSeen;
};

struct ClockCase {
    const char* name;
    int level, width, offset, column;  // column 0: no clock
};

class IdleClock : public IdleTick, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(IdleClock, ShowsDateAndTimeWhileALevelIsSet) {
    const auto& c = GetParam();
    prepare(c.width, c.offset);
    session().level = c.level;
    std::string blank(14, ' ');
    std::string early, first, later, row1;
    // Where no clock is expected, the test still looks at the place where one would stand.
    int clockColumn = c.column ? c.column : 26 + c.offset;
    auto clock = [&] { return s.text(1, clockColumn, 14); };
    // Ticks come every 20 seconds. At 19 seconds there has been none, at 21 the first has drawn
    // the clock, and at 61 the third, at 10:16:00, has changed the minute.
    s.idle(19).check([&] { early = clock(); });
    s.idle(2).check([&] { first = clock(); });
    s.idle(40).check([&] {
        later = clock();
        row1 = s.text(1);
    });
    s.type("q");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_EQ(early, blank);
    if (c.column == 0) {
        EXPECT_EQ(first, blank);
        EXPECT_EQ(row1, std::string(c.width, ' '));
        return;
    }
    EXPECT_EQ(first, "22.12.26 10:15");
    EXPECT_EQ(later, "22.12.26 10:16");
    // An attribute is the foreground plus 16 times the background: the clock is grey on blue, the
    // reverse of the colours set in prepare().
    EXPECT_EQ(s.attr(1, c.column), palette().palGrey + 16 * palette().palBlue);
    EXPECT_EQ(row1.substr(0, c.column - 1), std::string(c.column - 1, ' '));
    // Columns count from 1 and string positions from 0. A clock at column 26 takes positions 25 to
    // 38, so the rest of the row starts at 26 + 13 = 39.
    EXPECT_EQ(row1.substr(c.column + 13), std::string(c.width - c.column - 13, ' '));
}

INSTANTIATE_TEST_SUITE_P(Layouts, IdleClock,
                         ::testing::Values(ClockCase{"Exercise40", 2, 40, 0, 26},
                                           ClockCase{"ExerciseBetweenBars", 1, 80, 20, 46},
                                           ClockCase{"ManualAndWorksheet", 1, 80, 40, 66},
                                           ClockCase{"MainMenuHasNone", 0, 80, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdleTick, PutsTheCursorBackWithTheColoursOfItsCell) {
    session().level = 1;
    writeAt(12, 5, "x", 14, 1);
    moveCursor(12, 5);
    // These colours differ from those of the cell under the cursor. After the tick the attribute
    // must be the cell's, 14 + 16 = 30, not 2 + 48 = 50.
    setColours(2, 3);
    showCursor(true);
    s.idle(21).check([&] {
        EXPECT_EQ(s.text(1, 26, 14), "22.12.26 10:15");
        EXPECT_EQ(cursorRow(), 12);
        EXPECT_EQ(cursorColumn(), 5);
        EXPECT_EQ(currentAttribute(), 14 + 16 * 1);
        EXPECT_TRUE(cursorVisible()) << "the waiting loop's cursor is back";
    });
    s.type("q");
    EXPECT_TRUE(runKeyLoop());
}

// Putting the cursor back is the work of the waiting loop, so it stays hidden after a bare call.
TEST_F(IdleTick, ADirectCallShowsTheClockAtOnceAndHidesTheCursor) {
    session().level = 3;
    showCursor(true);
    idleTick();
    EXPECT_EQ(s.text(1, 26, 14), "22.12.26 10:15");
    EXPECT_FALSE(cursorVisible());
}

struct StartCase {
    const char* name;
    double keyAt;  // seconds after the start
};

class SaverStart : public IdleTick, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SaverStart, ComesBetween200And220SecondsAfterTheLastKey) {
    // Both flags start with the value that fails, so a check that did not run cannot pass for a
    // success.
    bool beforeOn = true, afterOn = false;
    s.idle(GetParam().keyAt).type("k");
    s.idle(199.5).check([&] { beforeOn = graphicsMode() != 0; });
    s.idle(21).check([&] { afterOn = graphicsMode() != 0; });
    // The first key ends the saver, the second the loop.
    s.type("xq");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_FALSE(beforeOn);
    EXPECT_TRUE(afterOn);
}

INSTANTIATE_TEST_SUITE_P(KeyTimes, SaverStart,
                         ::testing::Values(StartCase{"RightAfterTheStart", 0},
                                           StartCase{"JustAfterATick", 0.5},
                                           StartCase{"BetweenTicks", 7.5},
                                           StartCase{"JustBeforeATick", 19.9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdleTick, KeysKeepTheSaverAway) {
    bool on = true;
    // The keys span 900 seconds, but no gap reaches 200. A saver in any gap would have swallowed
    // the key that ended it, so six recorded keys show that none started.
    for (int i = 0; i < 6; ++i) s.idle(150).type("k");
    s.check([&] { on = graphicsMode() != 0; }).type("q");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_FALSE(on);
    EXPECT_EQ(keysSeen.size(), 6u);
}

TEST_F(IdleTick, TheKeyThatEndsTheSaverIsNotPassedOn) {
    bool on = false;
    s.idle(230).check([&] { on = graphicsMode() != 0; }).type("xyq");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_TRUE(on);
    EXPECT_EQ(keysSeen, std::vector<std::string>{"y"});
    EXPECT_EQ(graphicsMode(), 0);
}

TEST_F(IdleTick, SaverEndingIsAnActivity) {
    bool onAgain = true;
    s.idle(230).type("x");
    // Counted from the start of the test, the saver would be long due again; counted from the key
    // that ended it, 199 seconds are too few.
    s.idle(199).check([&] { onAgain = graphicsMode() != 0; }).type("q");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_FALSE(onAgain);
}

TEST_F(IdleTick, NoSaverAcrossMidnightUntilTheNextKey) {
    s.backend().setLocalStart(platform::LocalTime{2026, 12, 22, 23, 58, 0, 0});
    // The local time has just been moved, so the idle time has to start again from the new clock.
    markActivity();
    bool onOverNight = true, onLater = false;
    // Midnight comes after 120 of these 400 seconds. The saver stays away even though far more
    // than 200 seconds have passed without a key.
    s.idle(400).check([&] { onOverNight = graphicsMode() != 0; });
    s.type("k").idle(221).check([&] { onLater = graphicsMode() != 0; });
    s.type("xq");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_FALSE(onOverNight);
    EXPECT_TRUE(onLater);
}

TEST_F(IdleTick, NothingRunsInsideATick) {
    session().level = 1;
    std::string clockInSaver;
    // The saver starts with the tick at 10:18:40 and runs past 10:19:40.
    s.idle(290).check([&] {
        EXPECT_NE(graphicsMode(), 0);
        // The time is 10:19:50 by now, but the clock still shows the minute of the tick that
        // started the saver, because that tick has not returned.
        clockInSaver = s.text(1, 26, 14);
    });
    s.type("x").idle(21).check([&] { EXPECT_EQ(s.text(1, 26, 14), "22.12.26 10:20"); });
    s.type("q");
    ASSERT_TRUE(runKeyLoop());
    EXPECT_EQ(clockInSaver, "22.12.26 10:18");
}

}  // namespace
}  // namespace kal
