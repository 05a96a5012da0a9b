// The main menu's teacher entries and the record of an ended run.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/menu.hpp"
#include "exercise/run_state.hpp"
#include "results/password.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "support/capturing_port.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using test::Scenario;
using test::WorkDir;

// The record expected from endedRun: 4 tasks, 3 correct, 1 aborted, and 3 of 4 makes 75 percent.
// The date and the end time 10:15 are not set there; they come from the clock the Scenario
// supplies.
const std::string kTomLine = "\"Tom\",\"leicht\",\"22.12.26\",\"10:00\",\"10:15\",4,3,1,75\r\n";

class MenuEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        printer::installPort(&port);
        markActivity();
    }
    // Fills in by hand what a finished exercise leaves behind. The menu turns this state into a
    // record when it opens.
    static void endedRun() {
        session().pupilName = "Tom";
        session().levelName = "leicht";
        exerciseRun().runStart = "10:00";
        exerciseRun().taskCount = 4;
        exerciseRun().correctCount = 3;
        exerciseRun().abortedCount = 1;
    }
    // The menu runs until the script is used up.
    void menu() {
        // showMainMenu does not return on its own under these scripts, so run gives false when the
        // keys are used up, and that is the expected end.
        EXPECT_FALSE(s.run([] { showMainMenu(); }));
    }

    WorkDir dir;
    Scenario s;
    printer::CapturingPort port;
};

TEST_F(MenuEntries, TheEndedRunIsAppendedOnceAndTheStatisticsShowIt) {
    endedRun();
    std::string shown;
    // This check runs before any key is taken, so the record must be in the file as soon as the
    // menu stands.
    s.check([&] {
        shown = Scenario::screenDump();
        EXPECT_EQ(WorkDir::read("Tom.erg"), kTomLine);
    });
    s.type("2").check([] {
        test::expectShown(1, 46, "ERGEBNIS-STATISTIK");
        test::expectShown(3, 2, "  1·Tom ");
    });
    s.type("1<Enter>").check([] { test::expectShown(4, 2, "gesamt  4   davon richtig  3 "); });
    s.type("<Esc><Esc>").check([&] {
        EXPECT_EQ(Scenario::screenDump(), shown);
        EXPECT_EQ(session().level, 0);
        EXPECT_EQ(inputContext().clickContext, "haupt");
    });
    // Going into the statistics a second time must not append the run again.
    s.type("2<Esc>");
    menu();
    EXPECT_EQ(WorkDir::read("Tom.erg"), kTomLine);
}

TEST_F(MenuEntries, NoRunNoRecord) {
    s.type("2 ");
    menu();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(MenuEntries, AResultFileThatCannotBeWrittenShowsTheMessageAndTheMenu) {
    endedRun();
    WorkDir::write("Anna.erg",
                   "\"Anna\",\"leicht\",\"01.01.26\",\"08:00\",\"08:10\",1,1,0,100\r\n");
    // A directory of that name cannot be opened for writing, whatever rights the user running the
    // test has, so the append is sure to fail.
    mkdir("Tom.erg", 0755);
    s.check([] { test::expectShown(20, 5, " Die Datei ist gegen Zugriff gesperrt"); });
    s.type(" ").check([] {
        test::expectShown(15, 28, "- P R O Z E N T R E C H N E N");
        EXPECT_EQ(screenState().ioErrorFlag, 0);
        EXPECT_EQ(inputContext().clickContext, "haupt");
    });
    menu();
    EXPECT_EQ(screenState().noticeText, failureText(err::kAccessDenied));
    EXPECT_EQ(WorkDir::read("Anna.erg"),
              "\"Anna\",\"leicht\",\"01.01.26\",\"08:00\",\"08:10\",1,1,0,100\r\n");
}

TEST_F(MenuEntries, EntryFourChangesThePasswordAndRestoresTheMenu) {
    WorkDir::write("kalviren.doc", "L\x84nge=  12345\r\n" + encodePassword(padPassword("lehrer")) +
                                       "\r\nText\r\n\x1a");
    std::string shown;
    s.check([&] { shown = Scenario::screenDump(); });
    s.type("4lehrer<Enter>neu123<Enter>").check([&] { EXPECT_EQ(Scenario::screenDump(), shown); });
    menu();
    std::string bytes = WorkDir::read("kalviren.doc");
    EXPECT_TRUE(passwordMatches(padPassword("neu123"), bytes.substr(15, 12)));
}

}  // namespace
}  // namespace kal
