// The manual file deleted or replaced between two actions: every action that
// needs it shows its message, and the program goes on as before.
#include <sys/stat.h>

#include <tuple>

#include "fault_dir.hpp"

namespace kal::faults {
namespace {

#include "support/named_cases.hpp"

using namespace kal::literals;

// `noticeShows` compares as many cells as this text has, so the leading and trailing blanks count
// too. It expects code page 437 bytes, hence the `_cp` suffix.
const std::string kManualMissing =
    "  Die Datei KALVIREN.DOC fehlt ...  ---  Taste drücken  ---  "_cp;

// One menu action, shared by the suites below. `name` becomes part of the test name, so it must be
// unique within a table and hold only letters and digits.
struct ManualAction {
    const char* name;
    const char* keys;   // from the main menu
    const char* after;  // keys that lead back to the menu after the notice
};

const ManualAction kActions[] = {
    {"Manual", "<F1>", ""},
    {"PasswordChange", "4", ""},
    {"Worksheet", "3", ""},
};

class ManualMissing : public FaultDir, public ::testing::WithParamInterface<ManualAction> {};

TEST_P(ManualMissing, ShowsTheNoticeAndWorksAgainOnceTheFileIsBack) {
    const auto& action = GetParam();
    // Counts the checks that ran; without the comparison at the end, a script that stopped early
    // would pass unnoticed.
    int seen = 0;
    Scenario s;
    // Opens and leaves the intact manual first, so the file disappears while the program is
    // already running.
    s.type("<F1><Esc>").check([&] {
        ++seen;
        EXPECT_TRUE(menuShown());
        fs::remove("kalviren.doc");
    });
    s.type(action.keys).check([&] {
        ++seen;
        EXPECT_TRUE(noticeShows(kManualMissing));
    });
    // The blank answers the notice. The file then returns with the bytes `SetUp` wrote, including
    // the known password.
    s.type(" ").type(action.after).check([&] {
        ++seen;
        EXPECT_TRUE(menuShown());
        writeBytes("kalviren.doc", manual());
    });
    s.type("<F1>").check([&] {
        ++seen;
        EXPECT_NE(Scenario::text(1).find("Das HANDBUCH"), std::string::npos)
            << Scenario::screenDump();
    });
    runProgram(s);
    EXPECT_EQ(seen, 4);
}

INSTANTIATE_TEST_SUITE_P(Faults, ManualMissing, ::testing::ValuesIn(kActions),
                         [](const auto& info) { return std::string(info.param.name); });

using ManualFaults = FaultDir;

TEST_F(ManualFaults, MissingOnTheExerciseScreenShowsTheNarrowNotice) {
    int seen = 0;
    Scenario s;
    // The exercise is started while the file still exists; this check only deletes it and is not
    // counted in `seen`.
    s.type("1Tom<Enter>1<Enter>").check([&] { fs::remove("kalviren.doc"); });
    s.type("<F1>").check([&] {
        ++seen;
        bool shown = false;
        // `noticeShows` looks only at row 20 from column 5, so this notice is searched for in
        // every row.
        for (int row = 1; row <= 25; ++row)
            shown = shown ||
                    Scenario::text(row).find("Die Datei KALVIREN.DOC fehlt") != std::string::npos;
        EXPECT_TRUE(shown) << Scenario::screenDump();
    });
    s.type(" ").check([&] {
        ++seen;
        EXPECT_EQ(Scenario::text(5, 8, 10), "Aufgabe Nr") << Scenario::screenDump();
        EXPECT_EQ(Scenario::text(9).find("Hinweis"), std::string::npos) << Scenario::screenDump();
    });
    runProgram(s);
    EXPECT_EQ(seen, 2);
}

class ManualIsADirectory : public FaultDir, public ::testing::WithParamInterface<ManualAction> {};

TEST_P(ManualIsADirectory, ShowsTheFailureAndTheProgramGoesOn) {
    const auto& action = GetParam();
    int seen = 0;
    Scenario s;
    // Runs before the first key. The file has to go first, because a directory cannot be created
    // over it.
    s.check([&] {
        fs::remove("kalviren.doc");
        fs::create_directory("kalviren.doc");
    });
    s.type(action.keys).check([&] {
        ++seen;
        EXPECT_TRUE(noticeShows(failureText(err::kAccessDenied)));
    });
    s.type(" ").type(action.after).check([&] {
        ++seen;
        EXPECT_TRUE(menuShown());
    });
    runProgram(s);
    EXPECT_EQ(seen, 2);
    // The program must neither remove the directory nor put a file in its place.
    EXPECT_TRUE(fs::is_directory("kalviren.doc"));
}

// Unlike in `kActions`, the manual and the worksheet need an `<Esc>` after the notice to reach the
// menu.
const ManualAction kDirectoryActions[] = {
    {"Manual", "<F1>", "<Esc>"},
    {"PasswordChange", "4", ""},
    {"Worksheet", "3", "<Esc>"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ManualIsADirectory, ::testing::ValuesIn(kDirectoryActions),
                         [](const auto& info) { return std::string(info.param.name); });

// A manual file that is a named pipe or a device: opening a pipe would wait
// for a writer that never comes, and a device would never end. The action runs
// in a child that an alarm ends after five seconds, should it hang.
struct SpecialFile {
    const char* name;
    // Called in the child once the regular manual is removed, since neither a pipe nor a link can
    // be made under a name in use.
    std::function<void()> make;
};

const SpecialFile kSpecialFiles[] = {
    {"Pipe", [] { mkfifo("kalviren.doc", 0600); }},
    {"Device", [] { fs::create_symlink("/dev/zero", "kalviren.doc"); }},
};

class ManualNotARegularFile
    : public FaultDir,
      public ::testing::WithParamInterface<std::tuple<SpecialFile, ManualAction>> {};

TEST_P(ManualNotARegularFile, ShowsTheDeviceFailureInsteadOfHanging) {
    const auto& [special, action] = GetParam();
    // Failed expectations in the child would not reach the parent, so the outcome travels back as
    // text. If the alarm kills the child, `inChild` returns "child failed" and the comparison
    // fails.
    std::string seen = inChild([&] {
        alarm(5);
        std::string out = "no notice";
        Scenario s;
        s.check([&] {
            fs::remove("kalviren.doc");
            special.make();
        });
        s.type(action.keys).check([&] {
            out = noticeShows(failureText(err::kDeviceIo)) ? "notice" : Scenario::screenDump();
        });
        s.type(" ").type(action.after).check([&] {
            out += menuShown() ? " then menu" : " then no menu";
        });
        runProgram(s);
        return out;
    });
    EXPECT_EQ(seen, "notice then menu");
}

INSTANTIATE_TEST_SUITE_P(Faults, ManualNotARegularFile,
                         ::testing::Combine(::testing::ValuesIn(kSpecialFiles),
                                            ::testing::ValuesIn(kDirectoryActions)),
                         [](const auto& info) {
                             // Two special files times three actions give six tests, named for
                             // example "PipeManual" or "DeviceWorksheet".
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace kal::faults
