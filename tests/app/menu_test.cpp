// Title screen, main menu, name and level entry, the failure handler and the
// command line.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/menu.hpp"
#include "app/program.hpp"
#include "exercise/run_state.hpp"
#include "platform/cp437.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

// True when showMainMenu returns by itself, false when the script runs out while a screen still
// waits for input.
bool runMenu(Scenario& s) {
    return s.run([] { showMainMenu(); });
}

// No key is typed, so the check sees the untouched menu and runMenu ends with false.
TEST(TitleScreen, ShowsTheBandTheFrameAndTheMenu) {
    Scenario s;
    s.check([&] {
        EXPECT_EQ(s.text(15, 28, 29), "- P R O Z E N T R E C H N E N");
        EXPECT_EQ(s.text(17, 28, 29), "- Ergebnis-Statistik einsehen");
        EXPECT_EQ(s.text(19, 28, 24), "- Übungsbogen ausdrucken");
        EXPECT_EQ(s.text(21, 28, 16), "- Paßwort ändern");
        EXPECT_EQ(s.text(24, 18, 15), " F1  - Handbuch");
        EXPECT_EQ(s.text(24, 41, 23), " Alt+X  - Programm-Ende");
        EXPECT_EQ(s.text(13, 8, 3), " ╔═");
        EXPECT_EQ(s.text(23, 70, 3), "═╝ ");
        EXPECT_EQ(s.text(3, 22, 4), "V2.4");
        EXPECT_EQ(s.text(4, 21, 34), std::string(34, '~'));
        EXPECT_EQ(s.fg(15, 28), palette().palBlue);
        EXPECT_EQ(s.bg(15, 28), palette().palGrey);
        EXPECT_EQ(s.text(15, 20, 7), " - 1 - ");
        EXPECT_EQ(s.fg(15, 20), palette().palGrey);
        EXPECT_EQ(s.bg(15, 20), palette().palMagenta);
        // The band is 68 columns wide from column 7, so column 74 is the last blue one and 75 is
        // grey again.
        EXPECT_EQ(s.bg(2, 7), palette().palBlue);
        EXPECT_EQ(s.bg(10, 74), palette().palBlue);
        EXPECT_EQ(s.bg(10, 75), palette().palGrey);
        // The seven rows are joined and searched for one pair of characters, so the test does not
        // depend on where in the band the lettering stands.
        std::string band;
        for (int row = 3; row <= 9; ++row) band += s.text(row, 7, 68);
        EXPECT_NE(band.find("█▒"), std::string::npos);
        EXPECT_EQ(session().level, 0);
        EXPECT_EQ(inputContext().clickContext, "haupt");
    });
    EXPECT_FALSE(runMenu(s));
}

// The check after the five ignored inputs shows the menu still in place. After Alt+X the screen
// must be blank and the attribute back at 0x07, the usual grey on black of a text screen.
TEST(MainMenu, IgnoresOtherKeysAndEndsWithAltX) {
    Scenario s;
    s.type("x<Esc><Enter>5<F4>");
    s.check([&] { EXPECT_EQ(s.text(15, 28, 5), "- P R"); });
    s.type("<Alt+X>");
    EXPECT_TRUE(s.runUntilExit([] { showMainMenu(); }));
    EXPECT_EQ(currentAttribute(), 0x07);
    EXPECT_EQ(s.text(15, 28, 5), "     ");
}

// The Alt+X cap covers columns 41 to 47 of row 24, so column 44 lies inside it.
TEST(MainMenu, AClickOnAltXEndsTheProgram) {
    Scenario s;
    s.click(24, 44);
    EXPECT_TRUE(s.runUntilExit([] { showMainMenu(); }));
}

// Each check is queued between the keys and runs while the field in question waits, so it sees the
// screen before the next keys change it.
TEST(MainMenu, NameAndLevelByKeysBuildTheExerciseScreen) {
    Scenario s;
    s.type("1");
    s.check([&] {
        EXPECT_EQ(s.text(15, 12, 28), "Gib bitte deinen Namen ein :");
        // The ten blanks at the end belong to the test: the item has to cover the longer
        // "Programm-Ende" text of the menu.
        EXPECT_EQ(s.text(24, 41, 25), " Esc  - Abbruch          ");
        EXPECT_EQ(s.text(17, 20, 20), std::string(20, ' '));
        EXPECT_EQ(inputContext().clickContext, "deinname");
        EXPECT_EQ(inputContext().exitKeyArmed, 1);
    });
    s.type("Jürgen M<Enter>");
    s.check([&] {
        EXPECT_EQ(s.text(17, 12, 50), "Mit welcher Schwierigkeitsstufe möchtest du üben ?");
        EXPECT_EQ(s.text(20, 13, 7), " - 1 - ");
        EXPECT_EQ(s.text(20, 21, 8), "- leicht");
    });
    s.type("2<Enter>");
    EXPECT_TRUE(runMenu(s));
    // The session keeps the name in CP437, hence _cp; s.text gives UTF-8, so the screen checks
    // compare with plain literals.
    EXPECT_EQ(session().pupilName, "Jürgen M"_cp);
    EXPECT_EQ(session().level, 2);
    EXPECT_EQ(session().levelName, "mittel");
    EXPECT_EQ(screenState().screenWidth, 40);
    EXPECT_EQ(screenState().layoutOffset, 0);
    EXPECT_EQ(exerciseRun().runStart, "10:15");
    EXPECT_EQ(s.text(1, 1, 23), " KALVIREN V2.4 T. Marno");
    EXPECT_EQ(s.text(1, 26, 14), "22.12.26 10:15");
    EXPECT_EQ(s.text(3, 19, 8), "Jürgen M");
    EXPECT_EQ(s.backend().lastMoveTo().x, 633);
}

// A typed level needs Enter, as in the test above; the click needs no further key.
TEST(MainMenu, AClickOnALevelCapChoosesItAtOnce) {
    Scenario s;
    s.type("1Tom<Enter>").click(20, 54);
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(session().level, 3);
    EXPECT_EQ(session().levelName, "schwer");
}

// Column 43 of row 24 lies in the Alt+X cap on the menu but in the Esc cap on the name field. The
// result shows that the click follows the screen in use: the name is cancelled and the program
// does not end.
TEST(MainMenu, ClickingTheMenuEntryAndTheRowTwentyFourCaps) {
    Scenario s;
    s.click(15, 23);
    s.check([&] { EXPECT_EQ(s.text(15, 12, 8), "Gib bitt"); });
    s.click(24, 43);  // Esc cap in the name field
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(session().pupilName, "Esc");
}

// Row 17 would hold the level question if the blank name had been accepted. The blank inside "Anna
// Lena" has to survive.
TEST(MainMenu, ABlankNameIsAskedForAgain) {
    Scenario s;
    s.type("1   <Enter>");
    s.check([&] { EXPECT_EQ(s.text(17, 12, 3), "   ") << "no level question yet"; });
    s.type("<Del>Anna Lena<Enter>1<Enter>");
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(session().pupilName, "Anna Lena");
}

TEST(MainMenu, EscInTheNameFieldPausesAndCancels) {
    Scenario s;
    // Starts from a count other than 0, so that the 0 expected below proves the reset.
    exerciseRun().taskCount = 4;
    s.type("1<Esc>");
    double before = s.backend().monotonicNow();
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(session().pupilName, "Esc");
    EXPECT_EQ(exerciseRun().taskCount, 0);
    EXPECT_GE(s.backend().monotonicNow() - before, 0.2);
}

// "Esc" in pupilName marks a cancelled entry and must not be offered as the previous name. The
// second run stops in the waiting name field, so it gives false.
TEST(MainMenu, EscInTheLevelFieldCancelsAndTheNextNameStartsEmpty) {
    Scenario s;
    s.type("1Tom<Enter><Esc>");
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(session().pupilName, "Esc");
    s.type("1");
    s.check([&] { EXPECT_EQ(s.text(15, 41, 3), "   "); });
    EXPECT_FALSE(runMenu(s));
}

// The previous name stands in the field with the cursor behind it: typing "my" makes "Tommy" and
// does not replace "Tom".
TEST(MainMenu, ASecondRunOffersThePreviousName) {
    Scenario s;
    session().pupilName = "Tom";
    s.type("1");
    s.check([&] { EXPECT_EQ(s.text(15, 41, 4), "Tom "); });
    s.type("my<Enter>1<Enter>");
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(session().pupilName, "Tommy");
}

TEST(MainMenu, AltXInTheNameFieldEndsTheProgram) {
    Scenario s;
    s.type("1To<Alt+X>");
    EXPECT_TRUE(s.runUntilExit([] { showMainMenu(); }));
}

// The 40-column layout is centred on 80 columns: (80 - 40) / 2 = 20. The title therefore moves
// from column 1 to 21, and columns 1 to 20 and 61 to 80 are filled with the pattern.
TEST(MainMenu, OnAMonochromeDisplayTheExerciseStaysEightyColumnsWide) {
    Scenario s;
    s.backend().setBios({0x3B4, 14, 0});
    s.type("1Tom<Enter>1<Enter>");
    EXPECT_TRUE(runMenu(s));
    EXPECT_EQ(screenState().screenWidth, 80);
    EXPECT_EQ(screenState().layoutOffset, 20);
    EXPECT_EQ(s.text(5, 1, 20), "░░░░░░░░░░░░░░░░░░░░");
    EXPECT_EQ(s.text(5, 61, 20), "░░░░░░░░░░░░░░░░░░░░");
    EXPECT_EQ(s.text(1, 21, 23), " KALVIREN V2.4 T. Marno");
    EXPECT_EQ(s.text(3, 29, 9), "dein Name");
}

// blue is the palBlue expected from the chosen palette: 1 for colour, 0 for monochrome.
struct TailCase {
    const char* tail;
    std::uint16_t port;
    int blue;
};

class CommandTail : public ::testing::TestWithParam<TailCase> {};

// "/f" and "/m", in either case, overrule the display port. With other tails the port decides, so
// "/m " with its extra blank still gives colour on 0x3D4.
TEST_P(CommandTail, IsComparedExactly) {
    Scenario s;
    auto c = GetParam();
    s.backend().setBios({c.port, 16, static_cast<std::uint8_t>(c.port == 0x3B4 ? 0 : 9)});
    choosePalette(c.tail);
    EXPECT_EQ(palette().palBlue, c.blue) << "'" << c.tail << "'";
}

INSTANTIATE_TEST_SUITE_P(Options, CommandTail,
                         ::testing::Values(TailCase{"/f", 0x3B4, 1}, TailCase{"/F", 0x3B4, 1},
                                           TailCase{"/m", 0x3D4, 0}, TailCase{"/M", 0x3D4, 0},
                                           TailCase{"/m ", 0x3D4, 1}, TailCase{"/mono", 0x3D4, 1},
                                           TailCase{"/f x", 0x3B4, 0}, TailCase{"", 0x3D4, 1},
                                           TailCase{"", 0x3B4, 0}));

// 25 and 27 share one text. Numbers without a text of their own, here 53 and 24, get the general
// message with the number put in.
TEST(FailureHandler, MessagesOfTheTable) {
    EXPECT_EQ(failureText(25), failureText(27));
    EXPECT_EQ(failureText(25), " Sie haben ein Druckerproblem   -- Taste drücken -- "_cp);
    EXPECT_EQ(failureText(58), " Der Dateiname wurde 2 mal vergeben   -- Taste drücken  --"_cp);
    EXPECT_EQ(failureText(61),
              " Es ist nicht genug Speicherplatz vorhanden   -- Taste drücken -- "_cp);
    EXPECT_EQ(failureText(53), " Fehler Nr.  53  ist aufgetreten   -- Taste drücken -- "_cp);
    EXPECT_EQ(failureText(24), " Fehler Nr.  24  ist aufgetreten   -- Taste drücken -- "_cp);
}

// The check is queued before the key, so it runs while the notice is up. handleFailure then
// returns normally, leaving the flag and the text behind for its caller.
TEST(FailureHandler, ShowsTheNoticeRaisesTheFlagAndGoesOn) {
    Scenario s;
    s.check([&] {
        EXPECT_EQ(s.text(20, 5, 31), " Die Diskette ist schreibgeschü");
        EXPECT_EQ(s.bg(20, 5), palette().palRed);
    });
    s.type("x");
    EXPECT_TRUE(s.run([] { handleFailure(70); }));
    EXPECT_EQ(screenState().ioErrorFlag, 1);
    EXPECT_EQ(screenState().noticeText, failureText(70));
}

// Several errno values share a number, such as ENOSPC and EDQUOT with 61. ENOENT gives 53, which
// failureText answers with the general message.
TEST(FailureHandler, LinuxErrorsMapToTheTable) {
    const std::pair<int, int> cases[] = {
        {ENOSPC, 61},  {EDQUOT, 61}, {EROFS, 70}, {EACCES, 75}, {EISDIR, 75},       {ENOENT, 53},
        {ENOTDIR, 76}, {EEXIST, 58}, {EIO, 57},   {ENXIO, 68},  {ENAMETOOLONG, 67},
    };
    for (auto [e, number] : cases) EXPECT_EQ(errorNumberForErrno(e), number) << e;
}

}  // namespace
}  // namespace kal
