/*
 * Drives runNotepad with scripted input and looks at the screen, the cursor and the stored notes.
 * A test puts up an exercise screen, queues keys, clicks and checks on a Scenario, and then calls
 * run, which plays them in that order against the notepad. Checks therefore see the open page,
 * while assertions after run see what closing leaves behind. The notes are global state: screen
 * rows 5 to 22 correspond to noteTable entries 0 to 17, and they outlive one call of runNotepad.
 */
#include "tools/notepad.hpp"
#include "exercise/task.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "exercise/run_state.hpp"
#include "platform/cp437.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

// The exercise screen as the notepad finds it: 40 columns, or 80 columns
// with the layout between two shaded bars.
void showExerciseScreen(int offset) {
    // Offset 0 means a screen 40 columns wide. Any other offset gives 80 columns, and with 20 the
    // layout fills columns 21 to 60.
    int width = offset == 0 ? 40 : 80;
    setWidth(width);
    screenState().screenWidth = width;
    screenState().layoutOffset = offset;
    screenState().screenSegment = offset == 0 ? 0xB800 : 0xB000;
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    // The bars take columns 1 to 20 and 61 to 80, which leaves exactly the 40 layout columns free
    // when the offset is 20.
    if (offset != 0)
        for (int row = 1; row <= 25; ++row) {
            writeAt(row, 1, std::string(20, '\xb1'), palette().palGrey, palette().palBlack);
            writeAt(row, 61, std::string(20, '\xb1'), palette().palGrey, palette().palBlack);
        }
    // The title has 23 characters, so 17 blanks fill the 40 columns with the title colours.
    writeAt(1, 1 + offset, " KALVIREN V2.4 T. Marno" + std::string(17, ' '), palette().palGrey,
            palette().palBlue);
    writeAt(9, 2 + offset, "Berechne 20 % von 250 kg ", palette().palBlue, palette().palGrey);
    writeAt(12, 2 + offset, "250 / 20 = 12.5", palette().palBlue, palette().palGrey);
    writeAt(24, 2 + offset, "Hilfe    Taschenrechner    Notitzen", palette().palBlue,
            palette().palGrey);
    // The notepad repeats these two lines in its rows 2 and 3, so their wording is tied to the
    // texts expected in the layout test.
    currentTask().taskLine1 = "250 kg sind 20 %";
    currentTask().taskLine2 = "Wieviel kg sind 100 %";
    // Differs from the notepad's own "notitzen", so that a test can tell whether closing restored
    // the previous context.
    inputContext().clickContext = "rechenteil";
    markActivity();
}

// The text may have at most 40 characters: the subtraction is unsigned and would wrap for a longer
// one. It counts bytes, so umlauts must come in as CP437, where each takes one byte.
std::string padded(const std::string& text) {
    return text + std::string(40 - text.size(), ' ');
}

const platform::Frame& shown(Scenario& s) {
    return s.backend().lastFrame();
}

// The parameter is the layout offset, added to every layout column a test looks at.
class NotepadLayouts : public testing::TestWithParam<int> {};

TEST_P(NotepadLayouts, DrawsItsPageOverTheExerciseLayout) {
    const int lo = GetParam();
    Scenario s;
    showExerciseScreen(lo);
    s.check([&] {
        // The first 25 columns keep the exercise title, 23 characters and two blanks; the
        // notepad's own title takes the remaining 15.
        EXPECT_EQ(s.text(1, 1 + lo, 25), " KALVIREN V2.4 T. Marno  ");
        EXPECT_EQ(s.text(1, 26 + lo, 15), "  Notitzblock  ");
        EXPECT_EQ(s.fg(1, 30 + lo), palette().palGrey);
        EXPECT_EQ(s.bg(1, 30 + lo), palette().palBlue);
        EXPECT_EQ(s.text(2, 1 + lo, 40), padded(" 250 kg sind 20 %"));
        EXPECT_EQ(s.text(3, 1 + lo, 40), padded(" Wieviel kg sind 100 %"));
        EXPECT_EQ(s.fg(2, 2 + lo), palette().palRed);
        EXPECT_EQ(s.fg(3, 2 + lo), palette().palRed);
        EXPECT_EQ(s.text(4, 1 + lo, 40), std::string(40, '~'));
        // text returns UTF-8, so the expected line of CP437 bytes is converted before comparing.
        EXPECT_EQ(s.text(23, 1 + lo, 40), platform::cp437ToUtf8(std::string(40, '\xc4')));
        // Compared as CP437 because of the umlaut: in UTF-8 it would take two bytes and padded
        // would add one blank too few.
        EXPECT_EQ(s.textCp(24, 1 + lo, 40), padded("       Esc  = zurück zur Rechnung"_cp));
        // Column 7 is the first column of the " Esc " cap and column 13 the equals sign behind it,
        // so the two probes tell the cap colours from the plain text.
        EXPECT_EQ(s.fg(24, 7 + lo), palette().palGrey);
        EXPECT_EQ(s.bg(24, 7 + lo), palette().palMagenta);
        EXPECT_EQ(s.fg(24, 13 + lo), palette().palBlue);
        for (int row = 5; row <= 22; ++row) EXPECT_EQ(s.text(row, 1 + lo, 40), padded("")) << row;
        EXPECT_EQ(s.bg(12, 10 + lo), palette().palGrey);
        EXPECT_EQ(shown(s).cursorRow, 5);
        EXPECT_EQ(shown(s).cursorCol, 1 + lo);
        EXPECT_TRUE(shown(s).cursorVisible);
        EXPECT_EQ(inputContext().clickContext, "notitzen");
        if (lo != 0)
            for (int row = 1; row <= 25; ++row) {
                EXPECT_EQ(s.textCp(row, 1, 20), std::string(20, '\xb1')) << row;
                EXPECT_EQ(s.textCp(row, 61, 20), std::string(20, '\xb1')) << row;
            }
    });
    s.type("<Esc>");
    EXPECT_TRUE(s.run([] { runNotepad(); }));
}

TEST_P(NotepadLayouts, PutsTheScreenBackByteForByte) {
    const int lo = GetParam();
    Scenario s;
    showExerciseScreen(lo);
    session().level = 0;  // no clock: every byte must come back
    moveCursor(12, 17 + lo);
    // 4000 bytes are 80 columns by 25 rows with two bytes per cell. At 40 columns a page has 2000,
    // so the comparison there also covers the memory behind the visible page.
    std::string before = readScreenBytes(0, 4000);
    // Entering text, changing the line and deleting all alter the page before Esc, so the
    // comparison does not merely cover an untouched notepad.
    s.type("Zwischenergebnis 12.5<Enter>x<BS><Del><Esc>");
    EXPECT_TRUE(s.run([] { runNotepad(); }));
    EXPECT_EQ(readScreenBytes(0, 4000), before);
    EXPECT_EQ(inputContext().clickContext, "rechenteil");
    EXPECT_EQ(textColumns(), lo == 0 ? 40 : 80);
}

TEST_P(NotepadLayouts, ClickOnEscCapClosesAfterAPause) {
    const int lo = GetParam();
    struct Case {
        int row, col;
        bool closes;
    };
    // " Esc " stands in columns 7 to 11 of the layout.
    const std::vector<Case> cases = {
        {24, 7 + lo, true},   {24, 11 + lo, true}, {24, 6 + lo, false},
        {24, 12 + lo, false}, {23, 8 + lo, false}, {5, 1 + lo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "click at " << c.row << "," << c.col);
        // A fresh Scenario per click, since a click that misses the cap leaves the notepad open
        // when the script ends.
        Scenario s;
        showExerciseScreen(lo);
        s.click(c.row, c.col);
        double start = monotonicSeconds();
        // run gives true when runNotepad returned, and false when the script ran out with the
        // notepad still waiting. The clicks next to the cap and on the note area expect false.
        EXPECT_EQ(s.run([] { runNotepad(); }), c.closes);
        if (c.closes) {
            EXPECT_GE(monotonicSeconds() - start, 0.2);
        }
    }
}

// The offsets 0 and 20 stand for the two screens built by showExerciseScreen and appear in the
// test names as layoutOffset0 and layoutOffset20.
INSTANTIATE_TEST_SUITE_P(Offsets, NotepadLayouts, testing::Values(0, 20), [](const auto& info) {
    return "layoutOffset" + std::to_string(info.param);
});

struct KeyCase {
    const char* name;
    // A screen row from 5 to 22, or 0 for a notepad not opened before, which then starts on row 5.
    int startLine;                      // the current line before opening
    std::map<int, std::string> preset;  // note lines before opening (CP437)
    std::string keys;                   // written form, Esc is added
    int endLine;
    // Rows missing here must end up empty, so a case also fails when text lands on a wrong line.
    std::map<int, std::string> notes;  // the lines that must hold text (CP437)
};

// One character short of the limit of 39: of "XYZ" typed behind it, X becomes the 39th character,
// and Y and Z are refused.
const std::string k38(38, 'a');

// The expected bytes are CP437: \x15 is the section sign, \x84 is ä and \xe1 is ß. The literal
// holding \x1a is split before its "b" because b is a hex digit and would otherwise be taken into
// the escape.
const std::vector<KeyCase> kKeyCases = {
    {"first opening starts on line 5", 0, {}, "12.5", 5, {{5, "12.5"}}},
    {"Enter goes to the next line", 0, {}, "ab<Enter>cd", 6, {{5, "ab"}, {6, "cd"}}},
    {"Down goes to the next line", 0, {}, "ab<Down><Down>cd", 7, {{5, "ab"}, {7, "cd"}}},
    {"Enter on line 22 stays", 22, {}, "x<Enter>y", 22, {{22, "xy"}}},
    {"Down on line 22 stays", 22, {}, "x<Down>y", 22, {{22, "xy"}}},
    {"Up goes back a line", 7, {}, "q<Up>r", 6, {{6, "r"}, {7, "q"}}},
    {"Up on line 5 stays", 5, {}, "a<Up>b", 5, {{5, "ab"}}},
    {"a 40th character is refused", 5, {{5, k38}}, "XYZ", 5, {{5, k38 + "X"}}},
    {"Backspace takes the last character", 5, {{5, "abc"}}, "<BS>", 5, {{5, "ab"}}},
    {"Backspace on an empty line does nothing",
     6,
     {{5, "abc"}},
     "<BS>x",
     6,
     {{5, "abc"}, {6, "x"}}},
    {"Del empties the whole line",
     5,
     {{5, "Hallo Welt"}, {6, "bleibt"}},
     "<Del>x",
     5,
     {{5, "x"}, {6, "bleibt"}}},
    {"section sign and umlauts are taken", 5, {}, "§ä ß", 5, {{5, "\x15\x84 \xe1"}}},
    {"Tab and other control codes are refused",
     5,
     {},
     "<Tab>a\x01\x1a"
     "b",
     5,
     {{5, "ab"}}},
    {"cursor left and right do nothing", 5, {{5, "ab"}}, "<Left>c<Right>d", 5, {{5, "abcd"}}},
    {"function and paging keys add nothing", 5, {}, "<F4><F5><PgUp><PgDn>a<Alt+X>", 5, {{5, "a"}}},
};

TEST(Notepad, KeysEditTheCurrentLine) {
    for (const auto& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        showExerciseScreen(0);
        // Line and preset go straight into the global notes before run, so the notepad opens as if
        // they had been left by an earlier visit.
        notes().noteCurrentLine = c.startLine;
        for (const auto& [row, text] : c.preset)
            notes().noteTable[static_cast<std::size_t>(row - 5)] = text;
        // Esc is queued separately after the check; as part of these keys it would close the
        // notepad before the check could read the page.
        s.type(c.keys);
        // While open, the screen shows exactly the note table, the cursor after
        // the current line's last character.
        s.check([&] {
            for (int row = 5; row <= 22; ++row)
                EXPECT_EQ(s.textCp(row, 1, 40),
                          padded(notes().noteTable[static_cast<std::size_t>(row - 5)]))
                    << "row " << row;
            EXPECT_EQ(shown(s).cursorRow, c.endLine);
            // Columns count from 1, so the cursor stands at the length plus one: "12.5" puts it in
            // column 5, an empty line in column 1.
            EXPECT_EQ(shown(s).cursorCol,
                      1 + static_cast<int>(
                              notes().noteTable[static_cast<std::size_t>(c.endLine - 5)].size()));
        });
        s.type("<Esc>");
        ASSERT_TRUE(s.run([] { runNotepad(); }));
        EXPECT_EQ(notes().noteCurrentLine, c.endLine);
        for (int row = 5; row <= 22; ++row) {
            auto wanted = c.notes.find(row);
            EXPECT_EQ(notes().noteTable[static_cast<std::size_t>(row - 5)],
                      wanted == c.notes.end() ? "" : wanted->second)
                << "line " << row;
        }
    }
}

TEST(Notepad, NotesStayForTheTaskAndGoWithClearNotes) {
    Scenario s;
    showExerciseScreen(0);
    s.type("250 / 20 = 12.5<Enter>mal 100<Esc>");
    ASSERT_TRUE(s.run([] { runNotepad(); }));

    // Queued for the second opening: the notepad must come back on row 6, behind the seven
    // characters of "mal 100", which is column 8.
    s.check([&] {
        EXPECT_EQ(s.text(5, 1, 15), "250 / 20 = 12.5");
        EXPECT_EQ(s.text(6, 1, 8), "mal 100 ");
        EXPECT_EQ(shown(s).cursorRow, 6);
        EXPECT_EQ(shown(s).cursorCol, 8);
    });
    // A single digit is enough to show that typing continues the old line: "mal 100" becomes "mal
    // 1000" instead of being replaced.
    s.type("0<Esc>");
    ASSERT_TRUE(s.run([] { runNotepad(); }));
    EXPECT_EQ(notes().noteTable[1], "mal 1000");

    // After clearing, the next opening has to show empty lines and start on row 5 again, although
    // the last visit ended on row 6.
    clearNotes();
    s.check([&] {
        for (int row = 5; row <= 22; ++row) EXPECT_EQ(s.text(row, 1, 40), padded("")) << row;
        EXPECT_EQ(shown(s).cursorRow, 5);
        EXPECT_EQ(shown(s).cursorCol, 1);
    });
    s.type("<Esc>");
    ASSERT_TRUE(s.run([] { runNotepad(); }));
    EXPECT_EQ(notes().noteCurrentLine, 5);
}

TEST(Notepad, ClockStaysOffTheTitleAndComesBackAtOnce) {
    for (int lo : {0, 20}) {
        SCOPED_TRACE(lo);
        Scenario s;
        showExerciseScreen(lo);
        // The other tests here have no clock to deal with; a level other than 0 brings it to the
        // title columns that the notepad needs for its own heading.
        session().level = 2;
        idleTick();  // the clock at 10:15:00 virtual time
        ASSERT_EQ(s.text(1, 26 + lo, 14), "22.12.26 10:15");
        armIdleTick();
        // Seventy seconds from 10:15:00 pass a full minute, so a running clock would have
        // overwritten the heading by now. The notepad holds the level at 0 while it is open.
        s.idle(70).check([&] {
            EXPECT_EQ(session().level, 0);
            EXPECT_EQ(s.text(1, 26 + lo, 15), "  Notitzblock  ");
        });
        s.type("<Esc>");
        ASSERT_TRUE(s.run([] { runNotepad(); }));
        EXPECT_EQ(session().level, 2);
        // No idle time is queued after Esc, so the new minute must be drawn by the closing itself
        // and not by a later tick.
        EXPECT_EQ(s.text(1, 26 + lo, 14), "22.12.26 10:16");
        EXPECT_EQ(s.fg(1, 26 + lo), palette().palGrey);
        EXPECT_EQ(s.bg(1, 26 + lo), palette().palBlue);
    }
}

// A manual file in a directory of its own, the current one while it lives.
class ManualDirectory {
  public:
    ManualDirectory() : previous_(std::filesystem::current_path()) {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/kal-notepad-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the test uses it. Binary mode keeps the CR LF pairs and the final \x1a as
        // written.
        std::ofstream(dir_ / "kalviren.doc", std::ios::binary)
            << "L\x84nge= 123456\r\nABCDEFGHIJKL\r\nDas Handbuch\r\n\x1a";
        std::filesystem::current_path(dir_);
    }
    ~ManualDirectory() {
        // Step out first: the directory must no longer be the current one when it is removed, and
        // later tests need the old path.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

  private:
    std::filesystem::path previous_, dir_;
};

TEST(Notepad, ManualComesBackToTheUnchangedNotepad) {
    // Declared before the Scenario, so it is destroyed after it and the manual exists for the
    // whole run.
    ManualDirectory manual;
    Scenario s;
    showExerciseScreen(0);
    std::string page;
    s.type("Notiz");
    // 2000 bytes are one page of 40 by 25 cells. The copy is taken with "Notiz" on it and compared
    // after the manual has switched to 80 columns and back.
    s.check([&] { page = readScreenBytes(0, 2000); });
    s.type("<F1>");
    s.check([&] {
        EXPECT_EQ(textColumns(), 80);
        EXPECT_EQ(s.text(2, 2, 12), "Das Handbuch");
    });
    s.type("<Esc>");
    s.check([&] {
        EXPECT_EQ(textColumns(), 40);
        EXPECT_EQ(readScreenBytes(0, 2000), page);
        EXPECT_EQ(shown(s).cursorRow, 5);
        EXPECT_EQ(shown(s).cursorCol, 6);
        EXPECT_TRUE(shown(s).cursorVisible);
        EXPECT_EQ(inputContext().clickContext, "notitzen");
    });
    // Typing goes on behind the old text, which shows that the manual left the current line and
    // its contents alone as well as the picture.
    s.type("!<Esc>");
    ASSERT_TRUE(s.run([] { runNotepad(); }));
    EXPECT_EQ(notes().noteTable[0], "Notiz!");
}

}  // namespace
}  // namespace kal
