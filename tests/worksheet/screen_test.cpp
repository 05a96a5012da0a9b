/*
 * Plays the worksheet screen through from the password prompt to Esc and checks rows, colours,
 * sound and global state on the way. The fixture writes a manual file with a known password,
 * clears an 80-column screen and seeds the task generator. Tests then queue input and checks on
 * the Scenario, mostly starting with unlocked, and open plays the queue against worksheetScreen.
 * Position n of the sheet, 1 to 7, takes rows 3n and 3n+1, with a tilde line below it except at
 * the seventh. The last test enters through the main menu instead.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/menu.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/cp437.hpp"
#include "results/password.hpp"
#include "screen/fields.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"
#include "worksheet/worksheet.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

#include "support/named_cases.hpp"

// The stored form goes on the second line. An empty string leaves that line blank, which is the
// case of no password set.
std::string manualWithPassword(const std::string& storedForm) {
    return "L\x84nge=  12345\r\n" + storedForm + "\r\nHandbuch\r\n\x1a";
}

std::string paddedTo(std::string text, std::size_t width) {
    // Taking the larger of the two lengths keeps a longer text whole, where resize alone would cut
    // it. Widths are bytes, so this suits ASCII and CP437 texts.
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string trimmed(std::string text) {
    // An all-blank row becomes empty: npos plus one wraps to 0 and everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// An attribute is the foreground plus 16 times the background, the form in which attr values are
// compared below.
const int kBody = palette().palBlue + 16 * palette().palGrey;
const int kEmphasis = palette().palMagenta + 16 * palette().palGrey;
const int kCap = palette().palGrey + 16 * palette().palMagenta;
const int kTitleBar = palette().palGrey + 16 * palette().palBlue;

class Worksheet : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("kalviren.doc", manualWithPassword(encodePassword(padPassword("geheim"))));
        setWidth(80);
        setColours(palette().palBlue, palette().palGrey);
        clearScreen();
        markActivity();
        // With a fixed seed the composed tasks are the same in every run, which the comparison of
        // two successive tasks relies on.
        taskRandom().reseed(7);
    }

    // Queues the right password and nothing more; nothing happens until open. Returning the
    // Scenario lets a test chain its own keys.
    Scenario& unlocked() { return s.type("geheim<Enter>"); }
    // True when worksheetScreen has returned, so a script has to end with something that closes
    // the screen, such as Esc.
    bool open() {
        return s.run([] { worksheetScreen(nameChars()); });
    }

    // Rows 3n and 3n+1 from column 15 as the screen shows them, trailing blanks cut.
    static std::pair<std::string, std::string> shownLines(int position) {
        return {trimmed(Scenario::textCp(3 * position, 15, 64)),
                trimmed(Scenario::textCp(3 * position + 1, 15, 64))};
    }
    // Trimmed in the same way as shownLines, so the pairs can be compared directly. They describe
    // the latest task composed, not an earlier position.
    static std::pair<std::string, std::string> taskLines() {
        return {trimmed(currentTask().taskLine1), trimmed(currentTask().taskLine2)};
    }

    test::TempDir dir;
    Scenario s;
};

struct ClosingCase {
    const char* name;
    std::optional<std::string> manual;  // no manual file when empty
    const char* keys;
    int bells;
};

class WorksheetClosing : public Worksheet, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(WorksheetClosing, LeavesWithoutShowingTheTaskArea) {
    const auto& c = GetParam();
    // SetUp has already written a manual, which must go first so that the case without one really
    // finds none.
    std::filesystem::remove(dir.path() / "kalviren.doc");
    if (c.manual) dir.write("kalviren.doc", *c.manual);
    s.type(c.keys);
    ASSERT_TRUE(open());
    // A wrong entry sounds one bell and Esc none. The three wrong entries include one that differs
    // in case and one with an extra letter, so the match must be exact; without a password set
    // even "geheim" is refused.
    EXPECT_EQ(s.backend().bells(), c.bells);
    EXPECT_EQ(s.text(3, 1, 80), std::string(80, ' '));
    // The level caps and the click context belong to the opened sheet, so neither may appear when
    // the entry was refused.
    EXPECT_NE(s.text(24, 2, 3), "·1·");
    EXPECT_NE(inputContext().clickContext, "aufg.drucken");
}

INSTANTIATE_TEST_SUITE_P(
    Entry, WorksheetClosing,
    ::testing::Values(
        // The missing-manual notice beeps and waits for a key.
        ClosingCase{"ManualMissing", std::nullopt, "x", 1},
        ClosingCase{"EscAtThePrompt", manualWithPassword(encodePassword(padPassword("geheim"))),
                    "<Esc>", 0},
        ClosingCase{"ThreeWrongEntries", manualWithPassword(encodePassword(padPassword("geheim"))),
                    "falsch<Enter>Geheim<Enter>geheimX<Enter>", 3},
        ClosingCase{"NoPasswordSet", manualWithPassword(""), "a<Enter>b<Enter>geheim<Enter>", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worksheet, RightPasswordOnTheThirdAttemptOpensTheSheet) {
    // Two wrong entries, two bells: the third attempt still counts, and the right one makes no
    // sound.
    s.type("eins<Enter>zwei<Enter>geheim<Enter>").check([&] {
        EXPECT_EQ(s.backend().bells(), 2);
        EXPECT_EQ(inputContext().clickContext, "aufg.drucken");
        EXPECT_EQ(s.text(3, 4, 5), "- 1 -");
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, DrawsTitleRulesPromptAndLevelKeys) {
    // Queued before the password, so this first check sees the prompt and the second one the
    // opened sheet.
    s.check([&] {
        EXPECT_EQ(s.text(1, 1, 80),
                  paddedTo(" K A L V I R E N  V2.4   von Tevald Marno   AUFGABEN AUSDRUCKEN", 65) +
                      "22.12.26 10:15 ");
        EXPECT_EQ(s.attr(1, 80), kTitleBar);
        EXPECT_EQ(s.text(24, 4, 33), "Geben Sie das gültige Paßwort ein");
        EXPECT_EQ(s.attr(24, 4), kEmphasis);
        EXPECT_EQ(s.text(24, 65, 15), " Esc  - Abbruch");
        EXPECT_EQ(s.attr(24, 65), kCap);
        EXPECT_EQ(s.attr(24, 71), kBody);
        EXPECT_EQ(s.backend().lastMoveTo().x, 633);
        EXPECT_EQ(s.backend().lastMoveTo().y, 1);
    });
    unlocked().check([&] {
        EXPECT_EQ(s.textCp(23, 1, 80), std::string(80, '\xc4'));
        EXPECT_EQ(s.textCp(25, 1, 80), std::string(80, '\xdc'));
        EXPECT_EQ(s.attr(23, 1), kTitleBar);
        EXPECT_EQ(s.attr(25, 80), kTitleBar);
        // The three caps with their blanks take 12 columns and the Esc hint 16, so 52 blanks
        // complete the row of 80.
        EXPECT_EQ(s.text(24, 1, 80), " ·1· ·2· ·3·" + std::string(52, ' ') + " Esc  - Abbruch ");
        EXPECT_EQ(s.attr(24, 2), kCap);
        EXPECT_EQ(s.attr(24, 12), kCap);
        EXPECT_EQ(s.attr(24, 13), kBody);
        EXPECT_EQ(s.text(3, 1, 80), "   - 1 -" + std::string(72, ' '));
        EXPECT_EQ(s.attr(3, 4), kEmphasis);
        EXPECT_FALSE(cursorVisible());
        EXPECT_EQ(screenState().layoutOffset, 40);
        EXPECT_EQ(session().level, 1);
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, DigitFillsThePositionAndASecondDigitReplacesIt) {
    std::pair<std::string, std::string> first;
    unlocked().type("2").check([&] {
        first = taskLines();
        EXPECT_EQ(session().level, 2);
        EXPECT_EQ(shownLines(1), first);
        // The line fills columns 15 to 78 and columns 79 and 80 stay blank. Comparing untrimmed
        // shows that the whole width was written.
        EXPECT_EQ(s.textCp(3, 15, 66), paddedTo(currentTask().taskLine1, 64) + "  ");
        EXPECT_EQ(s.attr(4, 78), kBody);
        EXPECT_EQ(s.text(5, 13, 66), " " + std::string(64, '~') + " ");
        EXPECT_EQ(s.text(24, 13, 49), "  ▌Hilfe   Enter  - nächste Übung   F4  - drucken");
        EXPECT_EQ(s.attr(24, 15), kCap);
        EXPECT_EQ(s.attr(24, 17), kBody);
        EXPECT_EQ(s.attr(24, 23), kCap);
        EXPECT_EQ(s.attr(24, 48), kCap);
        EXPECT_EQ(s.attr(24, 53), kBody);
        EXPECT_EQ(s.text(6, 1, 80), std::string(80, ' '));
    });
    // The second digit composes a new task in the same place. Row 6 must stay empty, because only
    // Enter moves on to position 2.
    s.type("3").check([&] {
        EXPECT_EQ(session().level, 3);
        EXPECT_NE(taskLines(), first);
        EXPECT_EQ(shownLines(1), taskLines());
        EXPECT_EQ(s.text(6, 1, 80), std::string(80, ' '));
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, HelpKeyTogglesTheSchemeOnAFilledPosition) {
    std::pair<std::string, std::string> plain;
    unlocked().type("h").check([&] {
        EXPECT_EQ(s.text(3, 15, 64), std::string(64, ' '));  // nothing to toggle yet
    });
    s.type("1").check([&] { plain = shownLines(1); });
    s.type("H").check([&] {
        // The plain text keeps to the first 36 columns and the scheme starts in column 51, so a
        // row longer than 40 characters shows the scheme is on.
        EXPECT_GT(shownLines(1).first.size(), 40u);
        EXPECT_EQ(s.textCp(3, 15, 36), paddedTo(plain.first, 36));
        EXPECT_EQ(s.textCp(4, 15, 36), paddedTo(plain.second, 36));
        EXPECT_NE(s.textCp(4, 51, 28).find("??"), std::string::npos);
    });
    // Either case of the letter works as the toggle, and switching off must restore the lines
    // without remains of the scheme.
    s.type("h").check([&] { EXPECT_EQ(shownLines(1), plain); });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, EnterMovesOnOnlyFromAFilledPosition) {
    std::string barBefore;
    unlocked().check([&] { barBefore = s.textCp(24, 1, 80); });
    // On the empty first position Enter neither opens a second one nor changes the key bar.
    s.type("<Enter>").check([&] {
        EXPECT_EQ(s.text(6, 1, 80), std::string(80, ' '));
        EXPECT_EQ(s.textCp(24, 1, 80), barBefore);
    });
    s.type("1<Enter>").check([&] {
        EXPECT_EQ(s.text(6, 4, 5), "- 2 -");
        // Hilfe and Enter go; F4 stays for the tasks composed so far.
        EXPECT_EQ(s.text(24, 13, 36), std::string(36, ' '));
        EXPECT_EQ(s.text(24, 48, 15), " F4  - drucken ");
    });
    // Position 2 is empty, so Enter must not open position 3 in row 9, and h finds no task to show
    // a scheme for.
    s.type("<Enter>h").check([&] {
        EXPECT_EQ(s.text(9, 1, 80), std::string(80, ' '));
        EXPECT_EQ(s.text(6, 15, 64), std::string(64, ' '));
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, SeventhPositionKeepsEnterAwayAndStays) {
    unlocked();
    // Fills six positions and leaves the sheet standing on the empty seventh.
    for (int i = 1; i < 7; ++i) s.type("1<Enter>");
    s.type("2").check([&] {
        EXPECT_EQ(s.text(21, 4, 5), "- 7 -");
        EXPECT_EQ(shownLines(7), taskLines());
        EXPECT_EQ(s.textCp(23, 1, 80), std::string(80, '\xc4'));  // no tilde line below 7
        EXPECT_EQ(s.text(20, 14, 64), std::string(64, '~'));
        EXPECT_EQ(s.text(24, 15, 6), "▌Hilfe");
        // Columns 22 to 46 are where the Enter hint stands on other positions. It is withheld here
        // since no eighth position exists.
        EXPECT_EQ(s.text(24, 22, 25), std::string(25, ' '));
    });
    s.type("<Enter>").check([&] {
        EXPECT_EQ(s.text(24, 15, 6), "▌Hilfe");
        EXPECT_EQ(s.text(24, 22, 25), std::string(25, ' '));
        EXPECT_EQ(s.text(24, 48, 4), " F4 ");
    });
    s.type("H").check([&] { EXPECT_GT(shownLines(7).first.size(), 40u); });
    // The last position can still be refilled; the new task appears without the scheme that H had
    // switched on.
    s.type("3").check([&] {
        EXPECT_EQ(session().level, 3);
        EXPECT_EQ(shownLines(7), taskLines());
        EXPECT_EQ(s.text(24, 22, 25), std::string(25, ' '));
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, IgnoresF4OnAnEmptySheetAndOtherKeys) {
    // A 4 is no level, and F4 has nothing to print yet, so the sheet must remain open and
    // unchanged.
    unlocked().type("<F4>x4<Del><PgDn>").check([&] {
        EXPECT_EQ(inputContext().clickContext, "aufg.drucken");
        EXPECT_EQ(s.text(3, 4, 5), "- 1 -");
        EXPECT_EQ(s.text(3, 15, 64), std::string(64, ' '));
    });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, ManualOpensAndReturnsToTheIntactSheet) {
    std::string before;
    unlocked().type("1").check([&] { before = s.screenDump(); });
    s.type("<F1>").check([&] { EXPECT_EQ(inputContext().clickContext, "esc.buch"); });
    s.type("<Esc>").check([&] {
        EXPECT_EQ(s.screenDump(), before);
        EXPECT_EQ(inputContext().clickContext, "aufg.drucken");
    });
    // The picture alone would not prove it: Enter moving on shows that the sheet still knows
    // position 1 is filled.
    s.type("<Enter>").check([&] { EXPECT_EQ(s.text(6, 4, 5), "- 2 -"); });
    s.type("<Esc>");
    EXPECT_TRUE(open());
}

struct ClickCase {
    const char* name;
    // A column on row 24, or 0 for typing the digit instead of clicking.
    int column;
    int level;
    bool paused;
};

class WorksheetClicks : public Worksheet, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(WorksheetClicks, LevelCapsGiveTheirDigitAfterAPause) {
    const auto& c = GetParam();
    double before = 0;
    // The start time is taken inside the script, after the password, so the time spent on the
    // prompt does not count towards the pause.
    unlocked().check([&] { before = monotonicSeconds(); });
    if (c.column > 0)
        s.click(24, c.column);
    else
        s.type(std::to_string(c.level));
    s.check([&] {
        EXPECT_EQ(session().level, c.level);
        EXPECT_EQ(shownLines(1), taskLines());
        // Works in both directions: a click must take at least 0.2 seconds and a typed digit must
        // stay below that.
        EXPECT_EQ(monotonicSeconds() - before >= 0.2, c.paused);
    });
    s.click(24, 66);  // " Esc "
    EXPECT_TRUE(open());
}

// The caps lie in columns 2 to 4, 6 to 8 and 10 to 12. The clicks hit a left edge, a middle and a
// right edge.
INSTANTIATE_TEST_SUITE_P(Mouse, WorksheetClicks,
                         ::testing::Values(ClickCase{"One", 2, 1, true},
                                           ClickCase{"Two", 7, 2, true},
                                           ClickCase{"Three", 12, 3, true},
                                           ClickCase{"TypedDigitHasNoPause", 0, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worksheet, ClicksOnTheBarWorkLikeTheirKeys) {
    std::pair<std::string, std::string> plain;
    unlocked().click(24, 10).check([&] { plain = shownLines(1); });
    // Columns 16 and 20 are the first and last letter of "Hilfe", so the two clicks test both ends
    // of the word while switching the scheme on and off.
    s.click(24, 16).check([&] { EXPECT_GT(shownLines(1).first.size(), 40u); });
    s.click(24, 20).check([&] { EXPECT_EQ(shownLines(1), plain); });
    s.click(24, 25).check([&] { EXPECT_EQ(s.text(6, 4, 5), "- 2 -"); });
    s.click(24, 67);
    EXPECT_TRUE(open());
}

TEST_F(Worksheet, MainMenuEntryOpensTheSheetAndGetsItsScreenBack) {
    std::string menu;
    s.check([&] { menu = s.screenDump(); });
    s.type("3").check([&] { EXPECT_EQ(s.text(24, 4, 33), "Geben Sie das gültige Paßwort ein"); });
    // The password goes in after the menu key, and the digit now sets the level, where the menu
    // had opened the sheet for the 3.
    unlocked().type("1").check([&] { EXPECT_EQ(session().level, 1); });
    s.type("<Esc>").check([&] {
        EXPECT_EQ(s.screenDump(), menu);
        EXPECT_EQ(session().level, 0);
    });
    // After Esc the menu is waiting again when the script ends, so run reports that showMainMenu
    // did not return.
    EXPECT_FALSE(s.run([] { showMainMenu(); }));
}

}  // namespace
}  // namespace kal
