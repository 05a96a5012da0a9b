// The browser protocol's records: what a present sends, that a page applying
// it shows the program's screen, and that malformed input stops safely.
#include "platform/web/protocol.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/keys.hpp"

namespace kal::platform::web {
namespace {

// A text page in video memory, with the frame that shows it.
struct Page {
    // Two bytes a cell, character then attribute. An 80 by 25 page uses the first 4000 bytes.
    std::vector<std::uint8_t> video = std::vector<std::uint8_t>(16384, 0);
    std::vector<std::uint8_t> pixels;
    Frame frame;

    Page() {
        for (std::size_t i = 0; i < video.size(); i += 2) {
            video[i] = ' ';
            video[i + 1] = 0x07;
        }
        // The frame points at this object's own vectors, so a copied Page would go on showing the
        // memory of the original.
        frame.video = video.data();
        frame.pixels = &pixels;
    }
    // Rows and columns count from 1, cells from 0: row 3, column 5 at width 80 is cell 2 * 80 + 4
    // = 164, bytes 328 and 329. The frame's current width decides, so set it before putting
    // characters.
    void put(int row, int column, char c, std::uint8_t attribute = 0x07) {
        std::size_t at = 2 * static_cast<std::size_t>((row - 1) * frame.width + column - 1);
        video[at] = static_cast<std::uint8_t>(c);
        video[at + 1] = attribute;
    }
    void cursorAt(int row, int column, bool visible = true) {
        frame.cursorRow = row;
        frame.cursorCol = column;
        frame.cursorVisible = visible;
    }
    // Refills the pixels with 0 at the size of the new mode. The frame points at the vector
    // itself, not its data, so a reallocation here does no harm.
    void graphics(int mode) {
        frame.graphicsMode = mode;
        frame.pixelWidth = pixelWidth(mode);
        frame.pixelHeight = pixelHeight(mode);
        pixels.assign(static_cast<std::size_t>(frame.pixelWidth) * frame.pixelHeight, 0);
    }
};

// Taking ints allows values above 0x7F and zero bytes to be written plainly, without the escapes
// and explicit lengths a string literal would need.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Message boundaries are lost here, so comparisons on the result check the bytes but not how they
// were split.
std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& m : messages) out += m;
    return out;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // unsigned char matters: a byte such as 0xCF held in a signed char would be negative and index
    // before the digits.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// What a page shows after every message, checked against what the program sent.
void applyAll(ScreenModel& model, const std::vector<std::string>& messages) {
    // A failed ASSERT leaves only this function and the calling test runs on, so later failures in
    // a test may follow from the first one here.
    for (const auto& m : messages) {
        ASSERT_LE(m.size(), kMaxMessageBytes);
        ASSERT_TRUE(applyProgramMessage(model, m)) << hex(m.substr(0, 64));
    }
}

// ---------------------------------------------------------------------------
// What one present sends after a first one showed the blank page with the
// cursor visible at row 1, column 1.

struct DiffCase {
    const char* name;
    // Edits the page between the first present and the one under test.
    std::function<void(Page&)> change;
    std::string expected;  // every message of the present, joined
};

class PresentDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(PresentDiff, SendsOnlyWhatChanged) {
    Page page;
    page.cursorAt(1, 1);
    ScreenEncoder encoder;
    ScreenModel shown;
    // The encoder remembers what it has sent. This first update sets that baseline, and the model
    // takes it in so that the later changes have a screen to apply to.
    applyAll(shown, encoder.update(screenOf(page.frame)));
    GetParam().change(page);
    auto messages = encoder.update(screenOf(page.frame));
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(hex(joined(messages)), hex(GetParam().expected));
    applyAll(shown, messages);
    // The expected bytes could be wrong in the same way as the encoder; decoding them and
    // comparing the screen catches that.
    EXPECT_TRUE(shown.sameScreen(screenOf(page.frame)));
}

// The function at the end names each case in the test output. GoogleTest requires these names to
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentDiff,
    ::
        testing::
            Values(
                DiffCase{"NothingChanged", [](Page&) {}, ""},
                // A typed character: one short run whose C bit moves the cursor, 5 bytes.
                DiffCase{"TypedCharacter",
                         [](Page& p) {
                             // Cell 164, with the cursor moved to 165. The tag 0x60 is 0x40 for a
                             // short run plus 0x20 for the cursor bit, and its low five bits hold
                             // the cell count less one, here 0.
                             p.put(3, 5, 'a');
                             p.cursorAt(3, 6);
                         },
                         bytes({0x60, 164, 0, 'a', 7})},
                DiffCase{"CursorMovedAlone", [](Page& p) { p.cursorAt(2, 1); },
                         bytes({0x03, 80, 0x80})},
                DiffCase{"CursorHidden", [](Page& p) { p.cursorAt(1, 1, false); },
                         bytes({0x03, 0, 0})},
                // Hidden while it moves: the C bit cannot say that.
                DiffCase{"CharacterAndCursorHidden",
                         [](Page& p) {
                             // The separate cursor record gives position 1 with the top bit of its
                             // second byte clear, which means hidden.
                             p.put(1, 1, 'x');
                             p.cursorAt(1, 2, false);
                         },
                         bytes({0x40, 0, 0, 'x', 7, 0x03, 1, 0})},
                DiffCase{"CursorNotAfterTheRun",
                         [](Page& p) {
                             // The run covers cell 9, so the cursor bit would put the cursor at
                             // cell 10. It stands at cell 2 and needs its own record.
                             p.put(1, 10, 'x');
                             p.cursorAt(1, 3);
                         },
                         bytes({0x40, 9, 0, 'x', 7, 0x03, 2, 0x80})},
                DiffCase{"AttributeOnly", [](Page& p) { p.put(1, 80, ' ', 0x1F); },
                         bytes({0x40, 79, 0, ' ', 0x1F})},
                // One unchanged cell between costs 2 bytes, another run 3: joined.
                DiffCase{"GapOfOneJoined",
                         [](Page& p) {
                             // 0x42 means three cells: the low bits hold 2, one less than the
                             // count. The unchanged blank in the middle is sent along.
                             p.put(1, 1, 'a');
                             p.put(1, 3, 'b');
                         },
                         bytes({0x42, 0, 0, 'a', 7, ' ', 7, 'b', 7})},
                // Two cost 4: two runs.
                DiffCase{"GapOfTwoApart",
                         [](Page& p) {
                             p.put(1, 1, 'a');
                             p.put(1, 4, 'b');
                         },
                         bytes({0x40, 0, 0, 'a', 7, 0x40, 3, 0, 'b', 7})},
                // Joining would lose the cursor bit of the first run.
                DiffCase{
                    "CursorBitKeepsRunsApart",
                    [](Page& p) {
                        // The cursor stands at cell 1, right after the first run. A joined run
                        // would end after cell 2, and its cursor bit would mean cell 3.
                        p.put(1, 1, 'a');
                        p.put(1, 3, 'b');
                        p.cursorAt(1, 2);
                    },
                    bytes({0x60, 0, 0, 'a', 7, 0x40, 2, 0, 'b', 7})},
                DiffCase{"LastCellOfThePage", [](Page& p) { p.put(25, 80, 'z'); },
                         bytes({0x40, 0xCF, 0x07, 'z', 7})},
                DiffCase{"LongRun",
                         [](Page& p) {
                             // 33 cells are one more than five bits can count, so the long form is
                             // used.
                             for (int c = 1; c <= 33; ++c) p.put(2, c, 'L');
                         },
                         [] {
                             // Tag 0x04, start cell 80 and count 33, both as two bytes with the
                             // low byte first.
                             std::string s = bytes({0x04, 80, 0, 33, 0});
                             for (int i = 0; i < 33; ++i) s += bytes({'L', 7});
                             return s;
                         }()},
                DiffCase{"ThirtyTwoCellsAreShort",
                         [](Page& p) {
                             for (int c = 1; c <= 32; ++c) p.put(2, c, 'S');
                         },
                         [] {
                             // 0x5F is 0x40 + 31, the largest count the short form can hold, and
                             // starts at cell 80, the first of row 2.
                             std::string s = bytes({0x5F, 80, 0});
                             for (int i = 0; i < 32; ++i) s += bytes({'S', 7});
                             return s;
                         }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresentDiff, TheFirstPresentAndANewWidthSendTheWholeScreen) {
    Page page;
    page.put(1, 1, 'K');
    page.cursorAt(25, 80, false);
    ScreenEncoder encoder;
    auto first = joined(encoder.update(screenOf(page.frame)));
    // Mode record, tag and 2000 cells of two bytes, cursor record. The first update has nothing to
    // compare with, so even blank cells are sent.
    ASSERT_EQ(first.size(), 4u + 1 + 4000 + 3);
    EXPECT_EQ(hex(first.substr(0, 7)), hex(bytes({0x01, 1, 80, 0, 0x02, 'K', 7})));
    // 0x07CF is 1999, the last cell of 80 by 25. The visible bit 0x80 is missing from the high
    // byte because the cursor is hidden.
    EXPECT_EQ(hex(first.substr(first.size() - 3)), hex(bytes({0x03, 0xCF, 0x07})));

    // The cursor stays at column 80, which the narrow page does not have. The position expected
    // below is 0x03E7 = 999, the last of 1000 cells, and not 24 * 40 + 79 = 1039.
    page.frame.width = 40;
    auto narrow = joined(encoder.update(screenOf(page.frame)));
    ASSERT_EQ(narrow.size(), 4u + 1 + 2000 + 3);
    EXPECT_EQ(hex(narrow.substr(0, 4)), hex(bytes({0x01, 1, 40, 0})));
    EXPECT_EQ(hex(narrow.substr(narrow.size() - 3)), hex(bytes({0x03, 0xE7, 0x03})));
}

TEST(PresentDiff, GraphicsModesSendPixelsSplitIntoMessagesThatFit) {
    for (int mode : {1, 3, 10}) {
        SCOPED_TRACE(mode);
        Page page;
        ScreenEncoder encoder;
        ScreenModel shown;
        applyAll(shown, encoder.update(screenOf(page.frame)));
        // The size of the pixel vector changes with the mode, so the whole picture is due and not
        // only the two pixels set below.
        page.graphics(mode);
        page.pixels[5] = 1;
        // The last pixel shows that the final piece of a split picture arrives at the right place.
        page.pixels.back() = 1;
        auto messages = encoder.update(screenOf(page.frame));
        std::size_t total = 0;
        for (const auto& m : messages) total += m.size();
        // One mode record, then the pixels in pieces of at most 65529, rounded up; with the 7
        // bytes before each piece that makes 65536. The 64000 pixels of mode 1 need a single
        // piece, so records is 2.
        int records = 1 + (static_cast<int>(page.pixels.size()) + 65528) / 65529;
        // Mode record, pixels, 7 bytes for each pixel record, cursor record. For mode 1 that is 4
        // + 64000 + 7 + 3 = 64014.
        EXPECT_EQ(total, 4 + page.pixels.size() + 7 * (records - 1) + 3);
        applyAll(shown, messages);
        EXPECT_EQ(shown.graphics, mode);
        EXPECT_EQ(shown.pixels, page.pixels);

        // Two pixels six apart are one record; seven apart, two.
        page.pixels[100] = 1;
        // The five unchanged pixels between 100 and 106 cost less than the 7 bytes that open
        // another record, so pixels 100 to 106 go as one.
        page.pixels[106] = 1;
        page.pixels[1000] = 1;
        // Between 1000 and 1008 lie seven unchanged pixels, as many bytes as a new record's
        // opening. Joining would gain nothing, and two records are expected.
        page.pixels[1008] = 1;
        auto change = joined(encoder.update(screenOf(page.frame)));
        // 14 bytes for the joined record and twice 8 for the single pixels, 30 in all.
        EXPECT_EQ(change.size(), (7u + 7) + (7 + 1) * 2);
        applyAll(shown, {change});
        EXPECT_EQ(shown.pixels, page.pixels);

        page.graphics(0);
        page.frame.graphicsMode = 0;
        applyAll(shown, encoder.update(screenOf(page.frame)));
        EXPECT_TRUE(shown.sameScreen(screenOf(page.frame)));
    }
}

// Seeded random pages: a page that applies every present's messages shows the
// frame, and a whole screen asked for at any moment equals it.
TEST(PresentDiff, RandomPagesArriveWhole) {
    // The fixed seed repeats the same pages on every run, so a reported step can be reached again.
    std::mt19937 random(20261222);
    Page page;
    ScreenEncoder encoder;
    ScreenModel shown;
    // Gives 0 to n - 1, so n must be above 0. The plain remainder is used because the standard
    // fixes the generator's output but not that of its distributions.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 400; ++step) {
        int what = pick(20);
        if (what == 0) {
            // Only the width changes: the cursor may now stand beyond a 40-column page, and the
            // same video bytes fall into other rows.
            page.frame.width = page.frame.width == 80 ? 40 : 80;
        } else if (what == 1) {
            static constexpr int kModes[] = {1, 3, 10};
            // Leaves graphics if a mode is on, otherwise enters one of the three at random.
            page.graphics(page.frame.graphicsMode ? 0 : kModes[pick(3)]);
        } else if (page.frame.graphicsMode) {
            for (int i = pick(300); i-- > 0;)
                page.pixels[static_cast<std::size_t>(pick(static_cast<int>(page.pixels.size())))] =
                    static_cast<std::uint8_t>(pick(4));
        } else {
            // Values 2 and 3 change about a page's worth of cells, the others at most 39, so both
            // long and short runs come up.
            int changes = what < 4 ? 2000 : pick(40);
            int at = pick(25 * page.frame.width);
            for (int i = 0; i < changes; ++i) {
                // Small steps of 1 to 3 leave narrow gaps, where runs are joined or kept apart;
                // steps up to 200 scatter the changes. The remainder wraps within the 25 rows
                // shown.
                at = (at + 1 + pick(what < 10 ? 3 : 200)) % (25 * page.frame.width);
                page.video[2 * at] = static_cast<std::uint8_t>(pick(256));
                page.video[2 * at + 1] = static_cast<std::uint8_t>(pick(256));
            }
            // The cursor is hidden in about one step out of three.
            page.cursorAt(1 + pick(25), 1 + pick(page.frame.width), pick(3) != 0);
        }
        applyAll(shown, encoder.update(screenOf(page.frame)));
        ASSERT_TRUE(shown.sameScreen(screenOf(page.frame))) << "step " << step;
        if (step % 50 == 0) {
            ScreenModel fresh;
            // A fresh model accepts no cells before a mode, so the whole screen must bring its own
            // mode record and depend on no earlier message.
            applyAll(fresh, encoder.whole());
            ASSERT_TRUE(fresh.sameScreen(shown)) << "step " << step;
        }
    }
}

// ---------------------------------------------------------------------------
// The page's side: records that do not fit stop the message, and what came
// before them stays.

struct BadProgramMessage {
    const char* name;
    // Put behind a good beep record by the test, so it holds only the bad part.
    std::string message;
};

class ProgramMessageRejected : public ::testing::TestWithParam<BadProgramMessage> {};

TEST_P(ProgramMessageRejected, StopsAtTheRecord) {
    ScreenModel model;
    // A mode has to be set first, or records would be refused for lacking one and not for the
    // fault named by the case.
    ASSERT_TRUE(applyProgramMessage(model, bytes({0x01, 1, 80, 0})));
    ScreenModel before = model;
    std::string beep = bytes({0x05, 0x20, 0x03, 0xB7, 0x01});
    // The beep comes first to show that a bad record does not undo the good ones before it.
    EXPECT_FALSE(applyProgramMessage(model, beep + GetParam().message));
    ASSERT_EQ(model.beeps.size(), 1u);
    EXPECT_EQ(model.beeps[0], (ScreenModel::Beep{800, 439}));
    // The model now has a beep that the copy lacks, so this comparison must concern the screen
    // alone.
    EXPECT_TRUE(model.sameScreen(before));
    EXPECT_TRUE(model.printouts.empty());
}

// The page has cells 0 to 1999. CursorPastTheEnd is 0x87D0, the visible bit plus 2000, one too
// far; RunPastTheEnd starts at 1998 with three cells, though two remain. CursorBitPastTheEnd has a
// valid run in cell 1999, but the cursor after it would be at 2000.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramMessageRejected,
    ::testing::Values(
        BadProgramMessage{"UnknownTag", bytes({0x08, 0, 0})},
        BadProgramMessage{"ServerTag", bytes({0xF0, 1, 'x'})},
        BadProgramMessage{"NewerVersion", bytes({0x01, 2, 80, 0})},
        BadProgramMessage{"OddColumns", bytes({0x01, 1, 60, 0})},
        BadProgramMessage{"UnknownGraphicsMode", bytes({0x01, 1, 80, 4})},
        BadProgramMessage{"ShortMode", bytes({0x01, 1, 80})},
        BadProgramMessage{"ShortScreen", bytes({0x02, 'a', 7})},
        BadProgramMessage{"CursorPastTheEnd", bytes({0x03, 0xD0, 0x87})},
        BadProgramMessage{"ShortCursor", bytes({0x03, 0})},
        BadProgramMessage{"ShortRunPastTheEnd", bytes({0x41, 0xCF, 0x07, 'a', 7, 'b', 7})},
        BadProgramMessage{"ShortRunCut", bytes({0x41, 0, 0, 'a', 7, 'b'})},
        BadProgramMessage{"CursorBitPastTheEnd", bytes({0x60, 0xCF, 0x07, 'a', 7})},
        BadProgramMessage{"RunPastTheEnd", bytes({0x04, 0xCE, 0x07, 3, 0, 1, 1, 1, 1, 1, 1})},
        BadProgramMessage{"RunCountHuge", bytes({0x04, 0, 0, 0xFF, 0xFF, 1, 1})},
        BadProgramMessage{"EmptyRun", bytes({0x04, 0, 0, 0, 0})},
        BadProgramMessage{"ShortBeep", bytes({0x05, 0x20, 0x03})},
        BadProgramMessage{"PrintoutCut", bytes({0x06, 10, 'a', 'b'})},
        BadProgramMessage{"PrintoutEmpty", bytes({0x06, 0})},
        BadProgramMessage{"PrintoutWithAPath", std::string("\x06\x0a../x/a.pdf", 12)},
        BadProgramMessage{"PixelsInTextMode", bytes({0x07, 0, 0, 0, 0, 1, 0, 1})},
        BadProgramMessage{"ShortPixels", bytes({0x07, 0, 0, 0})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramMessageRejected, NothingShowsBeforeAMode) {
    for (const std::string& m : {bytes({0x02, ' ', 7}), bytes({0x03, 0, 0x80}),
                                 bytes({0x40, 0, 0, 'a', 7}), bytes({0x07, 0, 0, 0, 0, 1, 0, 1})}) {
        // A new model for each message, so that none can profit from a mode left by another.
        ScreenModel model;
        EXPECT_FALSE(applyProgramMessage(model, m)) << hex(m);
        EXPECT_FALSE(model.hasMode);
    }
}

TEST(ProgramMessageRejected, PixelsPastTheModesSize) {
    ScreenModel model;
    ASSERT_TRUE(applyProgramMessage(model, bytes({0x01, 1, 80, 1})));
    // 320 x 200: the last pixel is 63999 (0xF9FF).
    EXPECT_TRUE(applyProgramMessage(model, bytes({0x07, 0xFF, 0xF9, 0, 0, 1, 0, 3})));
    EXPECT_EQ(model.pixels.back(), 3);
    // Two pixels from 63999 reach one past the end, although the start itself is valid.
    EXPECT_FALSE(applyProgramMessage(model, bytes({0x07, 0xFF, 0xF9, 0, 0, 2, 0, 3, 3})));
    // Start 0xFFFFFFFF plus count 1 wraps to 0 in 32 bits, so a bounds check on a 32-bit sum would
    // let this through.
    EXPECT_FALSE(applyProgramMessage(model, bytes({0x07, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 3})));
    // A count of zero is refused, as for a text run.
    EXPECT_FALSE(applyProgramMessage(model, bytes({0x07, 0, 0, 0, 0, 0, 0})));
    // A graphics mode shows no text.
    EXPECT_FALSE(applyProgramMessage(model, bytes({0x40, 0, 0, 'a', 7})));
    EXPECT_FALSE(applyProgramMessage(model, bytes({0x04, 0, 0, 1, 0, 'a', 7})));
    // Exactly the length of an 80 by 25 text screen, so only the graphics mode can be the reason
    // for refusing it.
    EXPECT_FALSE(applyProgramMessage(model, std::string(1, 0x02) + std::string(4000, ' ')));
    EXPECT_TRUE(applyProgramMessage(model, bytes({0x03, 0, 0})));
}

TEST(MessageWriter, APrintoutIsAlwaysAMessageOfItsOwn) {
    MessageWriter out;
    out.beep(800, 439);
    out.printout("ausdruck-2026-12-22-101503.pdf");
    out.cursor(0, true);
    auto messages = out.take();
    // The printout closes the message holding the beep, and the cursor opens a third one.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1],
              "\x06\x1e"
              "ausdruck-2026-12-22-101503.pdf");
    // A printout needs no mode: this model has not been given one.
    ScreenModel model;
    EXPECT_TRUE(applyProgramMessage(model, messages[1]));
    EXPECT_EQ(model.printouts, std::vector<std::string>{"ausdruck-2026-12-22-101503.pdf"});

    // A name with a path in it is dropped without a record.
    out.printout("../kalviren.doc");
    // The length is a single byte, so 255 is the most it could state.
    out.printout(std::string(256, 'a'));
    // Empty also because the earlier take() removed the three messages.
    EXPECT_TRUE(out.take().empty());
}

// ---------------------------------------------------------------------------
// The page's records for the program.

struct PageCase {
    const char* name;
    std::string message;
    bool whole;                    // every record understood
    std::vector<std::string> got;  // "k" + key, "m b,c,r", "w"
};

// Turns each input into a short text, so that a list can be compared at once and a failure is
// readable: button 1 at column 79, row 24 becomes "m1,79,24".
std::vector<std::string> described(const std::vector<PageInput>& inputs) {
    std::vector<std::string> out;
    for (const auto& i : inputs) {
        if (i.kind == PageInput::Kind::Key)
            out.push_back("k" + i.key);
        else if (i.kind == PageInput::Kind::Mouse)
            out.push_back("m" + std::to_string(i.buttons) + "," + std::to_string(i.column) + "," +
                          std::to_string(i.row));
        else
            out.push_back("w");
    }
    return out;
}

class PageMessage : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageMessage, Decodes) {
    std::vector<PageInput> inputs;
    EXPECT_EQ(decodePageMessage(GetParam().message, inputs), GetParam().whole);
    // Checked for refused messages too: the inputs decoded before the bad record stay in the list,
    // as "ka" does in the Nul case.
    EXPECT_EQ(described(inputs), GetParam().got);
}

const std::string kF1Key = "k" + keys::kF1;

// Tag 0x10 carries a character, 0x11 the second byte of a two-byte key. Mouse columns run from 0
// to 79 and rows from 0 to 24, so 80 and 25 are the first values refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageMessage,
    ::testing::Values(PageCase{"Empty", "", true, {}},
                      PageCase{"Letter", bytes({0x10, 'a'}), true, {"ka"}},
                      PageCase{"Umlaut", bytes({0x10, 0x84}), true, {"k\x84"}},
                      PageCase{"Enter", bytes({0x10, 13}), true, {"k\r"}},
                      PageCase{"F1", bytes({0x11, 59}), true, {kF1Key}},
                      PageCase{"AltX", bytes({0x11, 45}), true, {"k" + keys::kAltX}},
                      PageCase{"Press", bytes({0x12, 1, 79, 24}), true, {"m1,79,24"}},
                      PageCase{"Release", bytes({0x12, 0, 3, 4}), true, {"m0,3,4"}},
                      PageCase{"WholeScreen", bytes({0x13}), true, {"w"}},
                      PageCase{"Several",
                               bytes({0x10, 'T', 0x10, 'o', 0x13, 0x10, 'm'}),
                               true,
                               {"kT", "ko", "w", "km"}},
                      PageCase{"Nul", bytes({0x10, 'a', 0x10, 0}), false, {"ka"}},
                      PageCase{"ScanZero", bytes({0x11, 0}), false, {}},
                      PageCase{"CloseRequest", bytes({0x11, 0xFF}), false, {}},
                      PageCase{"KeyCut", bytes({0x10}), false, {}},
                      PageCase{"MouseColumnBeside", bytes({0x12, 1, 80, 0}), false, {}},
                      PageCase{"MouseRowBelow", bytes({0x12, 1, 0, 25}), false, {}},
                      PageCase{"MouseButtons", bytes({0x12, 8, 0, 0}), false, {}},
                      PageCase{"MouseCut", bytes({0x12, 1, 0}), false, {}},
                      PageCase{"ProgramTag", bytes({0x10, 'a', 0x02, 'b'}), false, {"ka"}},
                      PageCase{"ServerTag", bytes({0xF0, 1}), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageMessage, RecordsAsThePageWritesThem) {
    std::vector<PageInput> inputs;
    std::string message =
        keyRecord("\x94") + keyRecord(keys::kPgDn) + mouseRecord(1, 10, 20) + wholeScreenRecord();
    // Runs the writers against the decoder, with both key forms, the mouse and the screen request
    // in one message.
    ASSERT_TRUE(decodePageMessage(message, inputs));
    EXPECT_EQ(described(inputs),
              (std::vector<std::string>{"k\x94", "k" + keys::kPgDn, "m1,10,20", "w"}));
    EXPECT_EQ(keyRecord(keys::kCloseRequest).size(), 2u);  // written, then refused
    EXPECT_FALSE(decodePageMessage(keyRecord(keys::kCloseRequest), inputs));
    // Two bytes that do not start with NUL are neither a character nor a two-byte key, and give no
    // record.
    EXPECT_EQ(keyRecord("ab"), "");
}

}  // namespace
}  // namespace kal::platform::web
