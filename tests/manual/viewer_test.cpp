/*
 * Runs the manual viewer against a simulated screen, keyboard and mouse. Each test writes a manual
 * file, queues keys, clicks and checks in a Scenario, and then calls showManual inside the
 * scenario's run, so the queued steps happen while the viewer is open. The screen, the input
 * context and the session are global state, which the fixture or prepareScreen sets up before the
 * viewer starts. What a check sees is often stored in a local variable and compared after the
 * viewer has closed. The later tests look at what the viewer leaves behind for the screen it
 * interrupted.
 */
#include "manual/viewer.hpp"

#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

using test::Scenario;

#include "support/named_cases.hpp"

const std::string kRecords = "L\x84nge=  12345\r\nPASSWORT1234\r\n";

// Numbers the lines from 1, so the text of a line tells its position in the manual. A count of 0
// leaves the records and the end mark, a manual with no text.
std::string manualWithLines(int count) {
    std::string bytes = kRecords;
    for (int i = 1; i <= count; ++i) bytes += "Zeile " + std::to_string(i) + "\r\n";
    return bytes + "\x1a";
}

std::string trimmed(std::string text) {
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased. The empty manual relies on this for its expected top line "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// An 80-character row with texts placed at 1-based columns.
std::string rowWith(std::initializer_list<std::pair<int, std::string>> items) {
    std::string row(80, ' ');
    // Each text overwrites as many blanks as it is long, so the row keeps its 80 characters as
    // long as no text runs past column 80.
    for (const auto& [col, text] : items) row.replace(col - 1, text.size(), text);
    return row;
}

class Viewer : public ::testing::Test {
  protected:
    void SetUp() override {
        setWidth(80);
        setColours(palette().palBlue, palette().palGrey);
        clearScreen();
        markActivity();  // no screen saver from the viewer's own tick
    }

    void writeManual(int count) { dir.write("kalviren.doc", manualWithLines(count)); }

    // Queue the steps first: showManual returns after the viewer has closed, so a step added later
    // comes too late. The queue therefore needs something that closes the viewer, mostly <Esc>.
    bool open(int returnWidth = 80) {
        return s.run([=] { showManual(returnWidth); });
    }

    // The text line shown on row 2, the top of the page.
    static std::string topLine() { return trimmed(Scenario::text(2, 2, 78)); }

    test::TempDir dir;
    Scenario s;
};

// The keys are typed in the freshly opened viewer; top and context are what it shows after the
// last of them.
struct PageCase {
    const char* name;
    int count;
    const char* keys;
    const char* top;
    const char* context;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test beside the one from Viewer.
class ViewerPaging : public Viewer, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ViewerPaging, MovesTheTopLineWithinTheText) {
    const auto& c = GetParam();
    writeManual(c.count);
    std::string top, context;
    // The check takes its values before <Esc> is typed, while the viewer's own click context is
    // still set. Top and context are captured by reference and live until open() has returned.
    s.type(c.keys).check([&] {
        top = topLine();
        context = inputContext().clickContext;
    });
    s.type("<Esc>");
    ASSERT_TRUE(open());
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(context, c.context);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerPaging,
    ::testing::Values(
        PageCase{"TwentyTwoLinesFitOnePage", 22, "", "Zeile 1", "esc.buch"},
        PageCase{"OnePageIgnoresMoves", 22, "<PgDn><Down>", "Zeile 1", "esc.buch"},
        PageCase{"EmptyTextIsOnePage", 0, "", "", "esc.buch"},
        PageCase{"TwentyThreeLinesStartOnTheFirstPage", 23, "", "Zeile 1", "buch.anf"},
        PageCase{"TwentyThreeLinesHaveASecondPosition", 23, "<Down>", "Zeile 2", "buch.ende"},
        PageCase{"PageDownStopsAtTheLastPosition", 23, "<PgDn>", "Zeile 2", "buch.ende"},
        PageCase{"DownOnTheLastPage", 23, "<Down><Down>", "Zeile 2", "buch.ende"},
        PageCase{"UpOnTheFirstPage", 100, "<Up>", "Zeile 1", "buch.anf"},
        PageCase{"PageUpOnTheFirstPage", 100, "<PgUp>", "Zeile 1", "buch.anf"},
        PageCase{"PageDown", 100, "<PgDn>", "Zeile 23", "buch.mitte"},
        PageCase{"PageDownTwice", 100, "<PgDn><PgDn>", "Zeile 45", "buch.mitte"},
        PageCase{"PageDownFrom70StopsAt79", 100, "<PgDn><PgDn><PgDn><Down><Down><Down><PgDn>",
                 "Zeile 79", "buch.ende"},
        PageCase{"PageDownAtTheEnd", 100, "<PgDn><PgDn><PgDn><PgDn><PgDn>", "Zeile 79",
                 "buch.ende"},
        PageCase{"PageUpFromTheEnd", 100, "<PgDn><PgDn><PgDn><PgDn><PgUp>", "Zeile 57",
                 "buch.mitte"},
        PageCase{"PageUpStopsAtTheStart", 100, "<Down><Down><Down><PgUp>", "Zeile 1", "buch.anf"},
        PageCase{"UpFromTheEnd", 100, "<PgDn><PgDn><PgDn><PgDn><Up>", "Zeile 78", "buch.mitte"},
        PageCase{"F1AndOtherKeysAreIgnored", 100, "<F1>x<Enter><Left><Tab><Del><Down>", "Zeile 2",
                 "buch.mitte"},
        PageCase{"LongTextEndsAtLine360", 400,
                 "<PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn>"
                 "<PgDn><PgDn><PgDn><PgDn>",
                 "Zeile 339", "buch.ende"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BarCase {
    const char* name;
    int count;
    const char* keys;
    std::string row;
};

class ViewerKeyBar : public Viewer, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ViewerKeyBar, ShowsTheKeysOfThePosition) {
    const auto& c = GetParam();
    writeManual(c.count);
    std::string bar;
    // Takes the raw CP437 bytes, one for each column, so the arrows 0x18 and 0x19 can be compared
    // at their exact places.
    s.type(c.keys).check([&] { bar = Scenario::textCp(25, 1, 80); });
    s.type("<Esc>");
    ASSERT_TRUE(open());
    EXPECT_EQ(platform::cp437ToUtf8(bar), platform::cp437ToUtf8(c.row));
}

const std::string kEnd = " = Ende";

// The bar between the ends has more keys than the others and places them differently. The two
// cases that come from there prove that nothing of it stays behind, such as the page up key at
// columns 10 to 16 or the slashes at 18 and 40.
INSTANTIATE_TEST_SUITE_P(
    Positions, ViewerKeyBar,
    ::testing::Values(
        BarCase{"OnePage", 5, "", rowWith({{35, " Esc "}, {40, kEnd}})},
        BarCase{"FirstPage", 100, "",
                rowWith({{20, " Bild\x19 "}, {39, " \x19 "}, {55, " Esc "}, {60, kEnd}})},
        BarCase{"Between", 100, "<Down>",
                rowWith({{10, " Bild\x18 "},
                         {18, "/"},
                         {20, " Bild\x19 "},
                         {36, " \x18 "},
                         {40, "/"},
                         {42, " \x19 "},
                         {55, " Esc "},
                         {60, kEnd}})},
        BarCase{"LastPageAfterBetween", 100, "<Down><PgDn><PgDn><PgDn><PgDn>",
                rowWith({{20, " Bild\x18 "}, {39, " \x18 "}, {55, " Esc "}, {60, kEnd}})},
        BarCase{"FirstPageAfterBetween", 100, "<Down><Up>",
                rowWith({{20, " Bild\x19 "}, {39, " \x19 "}, {55, " Esc "}, {60, kEnd}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Viewer, DrawsTitleTextRuleAndBarInTheirColours) {
    // Two lines of text, the second of the full 78 characters, leave row 4 as the first empty row
    // of the page.
    dir.write("kalviren.doc", kRecords + "Erste Zeile\r\n" + std::string(78, 'x') + "\r\n\x1a");
    s.check([&] {
        EXPECT_EQ(textColumns(), 80);
        EXPECT_EQ(s.text(1, 1, 65),
                  " K A L V I R E N  V2.4   von Tevald Marno    Das HANDBUCH        ");
        EXPECT_EQ(s.text(1, 66, 14), "22.12.26 10:15");
        EXPECT_EQ(s.fg(1, 1), palette().palGrey);
        EXPECT_EQ(s.bg(1, 80), palette().palBlue);
        EXPECT_EQ(s.text(2, 1, 80), " Erste Zeile" + std::string(68, ' '));
        EXPECT_EQ(s.text(3, 2, 78), std::string(78, 'x'));
        EXPECT_EQ(s.text(4, 1, 80), std::string(80, ' '));
        // An attribute is the foreground plus 16 times the background, so this is blue on grey.
        EXPECT_EQ(s.attr(2, 2), palette().palBlue + 16 * palette().palGrey);
        EXPECT_EQ(s.text(24, 1, 80), " " + platform::cp437ToUtf8(std::string(78, '\xc4')) + " ");
        EXPECT_EQ(s.attr(24, 2), palette().palRed + 16 * palette().palGrey);
        // With a single page " Esc " starts at column 35, so column 36 is the E on the key cap.
        // Column 41 below is the equals sign after it, in the colours of the text.
        EXPECT_EQ(s.attr(25, 36), palette().palWhite + 16 * palette().palBlue);
        EXPECT_EQ(s.attr(25, 41), palette().palBlue + 16 * palette().palGrey);
        EXPECT_FALSE(cursorVisible());
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Viewer, CutsLinesThatWouldRunIntoTheNextRow) {
    dir.write("kalviren.doc", kRecords + std::string(120, 'y') + "\r\nzweite\r\n\x1a");
    s.check([&] {
        // Columns 1 and 80 stay blank beside the 78 characters that are kept. The other 42 must
        // not show up in row 3, where the second line belongs.
        EXPECT_EQ(s.text(2, 1, 80), " " + std::string(78, 'y') + " ");
        EXPECT_EQ(topLine(), std::string(78, 'y'));
        EXPECT_EQ(s.text(3, 1, 8), " zweite ");
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Viewer, ReadsTheFileAfreshAtEveryOpening) {
    dir.write("kalviren.doc", kRecords + "alt\r\n");
    s.check([&] {
        EXPECT_EQ(topLine(), "alt");
        // Replaces the file while the first viewer is still open, so that the second opening has
        // something new to find.
        dir.write("kalviren.doc", kRecords + "neu\r\n");
    });
    // One queue serves both openings: the first <Esc> ends the first showManual, and the check
    // after it runs in the second.
    s.type("<Esc>").check([&] { EXPECT_EQ(topLine(), "neu"); }).type("<Esc>");
    EXPECT_TRUE(s.run([] {
        showManual(80);
        showManual(80);
    }));
}

TEST_F(Viewer, FindsTheFileWhateverItsCase) {
    // The other tests write the name in small letters. On a file system that tells case apart,
    // this one is found only by a search that ignores case.
    dir.write("KALVIREN.DOC", kRecords + "gross\r\n");
    s.check([&] { EXPECT_EQ(topLine(), "gross"); }).type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Viewer, AHeldButtonRepeatsItsKeyAtThePaceOfThePolls) {
    writeManual(300);
    std::string afterHold, afterRelease;
    // A page down at once, then again after each pause of 0.2 s while held.
    s.hold(25, 20, 1.0).check([&] { afterHold = topLine(); });
    s.idle(1.0).check([&] { afterRelease = topLine(); });
    s.type("<Esc>");
    ASSERT_TRUE(open());
    EXPECT_EQ(afterHold, "Zeile 111");
    EXPECT_EQ(afterRelease, "Zeile 111") << "a released button repeats nothing";
}

struct ClickCase {
    const char* name;
    int count;
    const char* keys;
    int row, col;
    const char* top;  // null: the click closed the viewer
};

class ViewerClicks : public Viewer, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ViewerClicks, ActLikeTheKeysOnTheBar) {
    const auto& c = GetParam();
    writeManual(c.count);
    // If the check never runs, this text stays and the comparison below fails with a clear
    // message.
    std::string top = "(not checked)";
    s.type(c.keys).click(c.row, c.col);
    // When the click is expected to close the viewer, no check and no <Esc> are queued: the click
    // alone has to make showManual return.
    if (c.top) {
        s.check([&] { top = topLine(); }).type("<Esc>");
    }
    ASSERT_TRUE(open());
    if (c.top) {
        EXPECT_EQ(top, c.top);
    }
}

// The columns are those of the bar at that position. On the first page the page down key covers 20
// to 26, so 26 still counts and 30 hits nothing. Between the ends, after one page down, the top
// line is 23, from which the four keys lead to 1, 45, 22 and 24. With a single page a click on the
// bar does not close the viewer, not even on the Esc cap.
INSTANTIATE_TEST_SUITE_P(
    Zones, ViewerClicks,
    ::testing::Values(
        ClickCase{"FirstPagePageDown", 100, "", 25, 20, "Zeile 23"},
        ClickCase{"FirstPagePageDownRightEdge", 100, "", 25, 26, "Zeile 23"},
        ClickCase{"FirstPageLineDown", 100, "", 25, 40, "Zeile 2"},
        ClickCase{"FirstPageOutsideTheKeys", 100, "", 25, 30, "Zeile 1"},
        ClickCase{"FirstPageTextArea", 100, "", 10, 20, "Zeile 1"},
        ClickCase{"FirstPageEsc", 100, "", 25, 56, nullptr},
        ClickCase{"BetweenPageUp", 100, "<PgDn>", 25, 10, "Zeile 1"},
        ClickCase{"BetweenPageDown", 100, "<PgDn>", 25, 21, "Zeile 45"},
        ClickCase{"BetweenLineUp", 100, "<PgDn>", 25, 37, "Zeile 22"},
        ClickCase{"BetweenLineDown", 100, "<PgDn>", 25, 44, "Zeile 24"},
        ClickCase{"BetweenEsc", 100, "<PgDn>", 25, 59, nullptr},
        ClickCase{"LastPagePageUp", 100, "<PgDn><PgDn><PgDn><PgDn>", 25, 22, "Zeile 57"},
        ClickCase{"LastPageLineUp", 100, "<PgDn><PgDn><PgDn><PgDn>", 25, 41, "Zeile 78"},
        ClickCase{"OnePageEscCapDoesNothing", 5, "", 25, 36, "Zeile 1"},
        ClickCase{"OnePageEndDoesNothing", 5, "", 25, 42, "Zeile 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Viewer, WaitsAfterAKeyFromTheMouse) {
    writeManual(100);
    double before = 0, after = 0;
    s.check([&] { before = monotonicSeconds(); }).click(25, 20).check([&] {
        after = monotonicSeconds();
    });
    s.type("<Esc>");
    ASSERT_TRUE(open());
    // The second check comes after the click has been handled, so the pause that follows a key
    // from the mouse lies between the two times.
    EXPECT_GE(after - before, 0.2);
}

// The interrupted screen: a pattern over every byte of video memory, the
// cursor somewhere in it and colours that differ from the cell under it.
struct Interrupted {
    std::string bytes;
    int row = 0, col = 0, attribute = 0;
};

// Returns what must be found again after the viewer. The attribute is that of the cell under the
// cursor, not the one set by setColours.
Interrupted prepareScreen(int width) {
    setWidth(width);
    screenState().screenWidth = width;
    std::string pattern(kVideoBytes, ' ');
    // Even bytes are characters, odd bytes attributes. Cell 27, for example, gets 'B' and
    // attribute 27. The periods of 26 and 128 differ, so a screen put back at a wrong offset does
    // not match.
    for (int i = 0; i < kVideoBytes; ++i)
        pattern[i] = static_cast<char>(i % 2 ? (i / 2) % 128 : 'A' + (i / 2) % 26);
    writeScreenBytes(0, pattern);
    moveCursor(12, 7);
    // Makes the current attribute 14 + 16 * 2 = 46. The cell at row 12, column 7 has 62 with 40
    // columns (cell 446) and 118 with 80 (cell 886), so a viewer that merely kept the old colours
    // would be noticed.
    setColours(14, 2);
    showCursor(true);
    // 4000 bytes are 80 by 25 cells of two bytes. With 40 columns the visible page takes 2000, so
    // the comparison also covers memory behind it.
    return {readScreenBytes(0, 4000), 12, 7, cellAttribute(12, 7)};
}

// The width is the one before the viewer opens and the one expected afterwards; returnWidth is
// what the caller passes to showManual. They differ in the monochrome case, where the display
// stays at 80 although 40 is asked for.
struct ReturnCase {
    const char* name;
    unsigned segment;
    int width, returnWidth;
};

class ViewerReturn : public Viewer, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ViewerReturn, PutsTheInterruptedScreenBack) {
    const auto& c = GetParam();
    writeManual(30);
    screenState().screenSegment = c.segment;
    Interrupted before = prepareScreen(c.width);
    screenState().layoutOffset = c.width == 40 ? 0 : 20;
    session().level = 2;
    inputContext().clickContext = "rechenteil";
    // With 30 lines the page down moves the top line to 9, the last position, so the viewer has
    // redrawn its page and changed its click context before it closes.
    s.type("<PgDn><Esc>");
    ASSERT_TRUE(open(c.returnWidth));
    EXPECT_EQ(textColumns(), c.width);
    EXPECT_EQ(screenState().screenWidth, c.width);
    // Comparing inside EXPECT_TRUE keeps 4000 raw bytes out of the failure message.
    EXPECT_TRUE(readScreenBytes(0, 4000) == before.bytes) << "video bytes differ";
    EXPECT_EQ(cursorRow(), before.row);
    EXPECT_EQ(cursorColumn(), before.col);
    EXPECT_EQ(currentAttribute(), before.attribute);
    // prepareScreen switched the cursor on, but it is not switched on again: the caller gets its
    // position back and a hidden cursor.
    EXPECT_FALSE(cursorVisible());
    EXPECT_EQ(screenState().layoutOffset, c.width == 40 ? 0 : 20);
    EXPECT_EQ(session().level, 2);
    // The viewer sets contexts of its own while it is open, so the caller's has to be put back, or
    // later clicks would be read by the wrong zones.
    EXPECT_EQ(inputContext().clickContext, "rechenteil");
}

INSTANTIATE_TEST_SUITE_P(Displays, ViewerReturn,
                         ::testing::Values(ReturnCase{"ColourForty", 0xB800, 40, 40},
                                           ReturnCase{"ColourEighty", 0xB800, 80, 80},
                                           // The exercise passes 40 also on a monochrome display.
                                           ReturnCase{"MonochromeStaysEighty", 0xB000, 80, 40},
                                           ReturnCase{"MonochromeEighty", 0xB000, 80, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Viewer, MissingFileLeavesTheScreenAlone) {
    // No manual is written in this test. The width of 40 would show a viewer that switches to 80
    // columns before it knows that there is a file.
    Interrupted before = prepareScreen(40);
    inputContext().clickContext = "rechenteil";
    s.type("x");  // for the notice about the missing file
    ASSERT_TRUE(open(40));
    EXPECT_EQ(textColumns(), 40);
    EXPECT_TRUE(readScreenBytes(0, 4000) == before.bytes) << "video bytes differ";
    EXPECT_EQ(inputContext().clickContext, "rechenteil");
}

TEST_F(Viewer, ScreenSaverInsideTheViewerComesBackTo80Columns) {
    writeManual(30);
    Interrupted before = prepareScreen(40);
    armIdleTick();
    // Restarts the idle time after the preparations, so the wait below counts from here.
    markActivity();
    bool saverSeen = false;
    // The x ends the screen saver. The check after it expects the manual to be back at its first
    // line, in 80 columns and with its title drawn again.
    s.idle(230).check([&] { saverSeen = graphicsMode() != 0; }).type("x");
    s.check([&] {
        EXPECT_EQ(textColumns(), 80);
        EXPECT_EQ(topLine(), "Zeile 1");
        EXPECT_EQ(s.text(1, 46, 12), "Das HANDBUCH");
    });
    s.type("<Esc>");
    ASSERT_TRUE(open(40));
    // Without this the test would also pass if the screen saver had never started.
    EXPECT_TRUE(saverSeen);
    EXPECT_EQ(textColumns(), 40);
    // The interrupted screen must survive both the viewer and the screen saver's graphics mode
    // inside it.
    EXPECT_TRUE(readScreenBytes(0, 4000) == before.bytes) << "video bytes differ";
}

}  // namespace
}  // namespace kal
