// The screen saver on the headless pixel frame: its mode, its figures and
// wipes, and the text screen it puts back.
#include <gtest/gtest.h>

#include <algorithm>

#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using test::Scenario;

#include "support/named_cases.hpp"

class Saver : public ::testing::Test {
  protected:
    void SetUp() override { markActivity(); }

    // Runs the saver directly, as the idle tick does.
    bool runSaver(int width) {
        // Captures the width by value. The run ends when the saver returns, so the script must
        // contain a key to end it.
        return s.run([=] { screenSaver(width); });
    }

    // Pixel value 0 counts as dark, any other as lit.
    static long litPixels() {
        const auto& pixels = graphicsPixels();
        return std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p != 0; });
    }

    Scenario s;
};

struct ModeCase {
    const char* name;
    unsigned segment;
    // The graphics mode that the backend turns down; -1 refuses none.
    int refused;
    int mode, width, height;
};

class SaverMode : public Saver, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SaverMode, FollowsTheScreenSegment) {
    const auto& c = GetParam();
    // The saver picks its mode by this segment, so it has to be set before the run.
    screenState().screenSegment = c.segment;
    s.backend().refuseGraphicsMode(c.refused);
    platform::Frame frame;
    long lit = 0;
    s.idle(5).check([&] {
        // The frame is copied while the saver runs, because the text screen is back once the key
        // has ended it.
        frame = s.backend().lastFrame();
        lit = litPixels();
    });
    s.type("x");
    ASSERT_TRUE(runSaver(80));
    EXPECT_EQ(frame.graphicsMode, c.mode);
    EXPECT_EQ(frame.pixelWidth, c.width);
    EXPECT_EQ(frame.pixelHeight, c.height);
    EXPECT_GT(lit, 0) << "nothing drawn in five seconds";
    EXPECT_EQ(graphicsMode(), 0);
}

// The monochrome display tries mode 3 first and falls back to mode 10 when that is refused.
INSTANTIATE_TEST_SUITE_P(Displays, SaverMode,
                         ::testing::Values(ModeCase{"Colour", 0xB800, -1, 1, 320, 200},
                                           ModeCase{"Monochrome", 0xB000, -1, 3, 720, 348},
                                           ModeCase{"MonochromeFallback", 0xB000, 3, 10, 640, 350}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Saver, RefusedModeStillWaitsForAKey) {
    screenState().screenSegment = 0xB800;
    s.backend().refuseGraphicsMode(1);
    writeAt(3, 3, "bleibt");
    bool waiting = false;
    // Without graphics the saver must neither return early nor touch the text: after 20 seconds it
    // is still waiting for the key.
    s.idle(20).check([&] {
        waiting = true;
        EXPECT_EQ(graphicsMode(), 0);
    });
    s.type("x");
    ASSERT_TRUE(runSaver(80));
    EXPECT_TRUE(waiting);
    EXPECT_EQ(s.text(3, 3, 6), "bleibt");
}

TEST_F(Saver, StepsAreAtLeastThreeTenthsOfASecondApart) {
    int presentsBefore = 0, presentsAfter = 0;
    s.check([&] { presentsBefore = s.backend().presents(); });
    // Six seconds at 0.3 seconds a step make 20 steps; one more or less is allowed for the edges
    // of the interval.
    s.idle(6).check([&] { presentsAfter = s.backend().presents(); });
    s.type("x");
    ASSERT_TRUE(runSaver(80));
    // One step per wait before the first wipe at 7 seconds.
    EXPECT_LE(presentsAfter - presentsBefore, 6 / 0.3 + 1);
    EXPECT_GE(presentsAfter - presentsBefore, 6 / 0.3 - 1);
}

TEST_F(Saver, WipesPaintTheWholeScreen) {
    // Sample the frame every second; a wipe in a visible colour leaves most
    // pixels lit, which figures alone never do.
    long mostLit = 0, litBeforeFirstWipe = 0;
    // Taken half a second before the first wipe, so just the figures are lit.
    s.idle(6.5).check([&] { litBeforeFirstWipe = litPixels(); });
    // Keeps the highest count of 30 samples, since a single one may fall on a dark wipe or between
    // two wipes.
    for (int i = 0; i < 30; ++i) s.idle(1).check([&] { mostLit = std::max(mostLit, litPixels()); });
    s.type("x");
    ASSERT_TRUE(runSaver(80));
    long all = 320L * 200L;
    // Of the 64000 pixels, the figures must light fewer than 6400 and a wipe more than 32000.
    EXPECT_LT(litBeforeFirstWipe, all / 10);
    EXPECT_GT(mostLit, all / 2);
}

TEST_F(Saver, AKeyDuringAWipeEndsIt) {
    bool on = false;
    // The first wipe begins at 7 seconds, so this key arrives in the middle of it.
    s.idle(7.35).check([&] { on = graphicsMode() != 0; }).type("x");
    ASSERT_TRUE(runSaver(80));
    EXPECT_TRUE(on);
    EXPECT_TRUE(s.backend().scriptEmpty());
}

// A pattern over every byte of the video memory, the cursor in it, and
// colours that differ from the cell under the cursor.
struct TextScreen {
    std::string bytes;
    int attribute = 0;
};

// Even bytes hold characters and odd bytes attributes, both derived from the cell number i / 2:
// cell 27 gets 'b' and attribute 27. Letters repeat after 26 cells and attributes after 127, so
// shifted or swapped content would not compare equal.
TextScreen prepareTextScreen(int width) {
    setWidth(width);
    screenState().screenWidth = width;
    std::string pattern(kVideoBytes, ' ');
    for (int i = 0; i < kVideoBytes; ++i)
        pattern[i] = static_cast<char>(i % 2 ? (i / 2) % 127 : 'a' + (i / 2) % 26);
    writeScreenBytes(0, pattern);
    moveCursor(17, 9);
    // These colours make attribute 12 + 80 = 92, while the cell at (17, 9) holds 18 at 80 columns
    // and 13 at 40. The two cannot be confused when the restored attribute is checked.
    setColours(12, 5);
    // 4000 bytes are 25 rows of 80 cells at two bytes each. At 40 columns the screen takes half of
    // that, so memory beyond the visible page is compared as well.
    return {readScreenBytes(0, 4000), cellAttribute(17, 9)};
}

struct RestoreCase {
    const char* name;
    unsigned segment;
    int width;
};

class SaverRestore : public ::testing::TestWithParam<RestoreCase> {};

// Here the saver starts from the idle tick inside a waiting loop. The checks run after the key
// that ends it, while the loop still waits, and cover the column mode as well as bytes, cursor and
// colours.
TEST_P(SaverRestore, PutsTheTextScreenBackByteForByte) {
    const auto& c = GetParam();
    Scenario s;
    screenState().screenSegment = c.segment;
    TextScreen before = prepareTextScreen(c.width);
    armIdleTick();
    markActivity();
    bool on = false;
    // At 240 seconds the saver is sure to be running, since it starts at most 220 seconds after
    // the last activity.
    s.idle(240).check([&] { on = graphicsMode() != 0; });
    s.type("x").check([&] {
        EXPECT_EQ(graphicsMode(), 0);
        EXPECT_EQ(textColumns(), c.width);
        EXPECT_TRUE(readScreenBytes(0, 4000) == before.bytes) << "video bytes differ";
        EXPECT_EQ(cursorRow(), 17);
        EXPECT_EQ(cursorColumn(), 9);
        EXPECT_EQ(currentAttribute(), before.attribute);
        EXPECT_EQ(screenState().screenWidth, c.width);
    });
    s.type("q");
    ASSERT_TRUE(s.run([] {
        while (waitKeyboardOnly() != "q") {
        }
    }));
    EXPECT_TRUE(on);
}

// No waiting loop surrounds this call that could put the cursor and colours back, so what is found
// afterwards is the saver's own work.
TEST_P(SaverRestore, ADirectRunRestoresCursorAndColoursItself) {
    const auto& c = GetParam();
    Scenario s;
    screenState().screenSegment = c.segment;
    TextScreen before = prepareTextScreen(c.width);
    s.idle(3).type("x");
    ASSERT_TRUE(s.run([&] { screenSaver(c.width); }));
    EXPECT_EQ(textColumns(), c.width);
    EXPECT_TRUE(readScreenBytes(0, 4000) == before.bytes) << "video bytes differ";
    EXPECT_EQ(cursorRow(), 17);
    EXPECT_EQ(cursorColumn(), 9);
    EXPECT_EQ(currentAttribute(), before.attribute);
}

// The 40-column case shows that the saver returns to the width it was given instead of a fixed 80
// columns.
INSTANTIATE_TEST_SUITE_P(Widths, SaverRestore,
                         ::testing::Values(RestoreCase{"Eighty", 0xB800, 80},
                                           RestoreCase{"Forty", 0xB800, 40},
                                           RestoreCase{"Monochrome", 0xB000, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal
