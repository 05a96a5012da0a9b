// Result files replaced, deleted or undeletable between two actions.
#include "fault_dir.hpp"

namespace kal::faults {
namespace {

#include "support/named_cases.hpp"

using namespace kal::literals;

using ResultFileFaults = FaultDir;

::testing::AssertionResult listPromptShown() {
    // The prompt's words alone do not settle it: the notice's title must also be gone from its
    // place, so a notice still waiting for a key counts as failure. The 42 is the prompt's width
    // in characters, with ü as one.
    if (Scenario::text(24, 4, 42) == "Gib die Zahl vor dem gewünschten Namen ein" &&
        Scenario::text(19, 6, 9) != " Hinweis ")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the list prompt is not shown\n"
                                         << Scenario::screenDump();
}

TEST_F(ResultFileFaults, DirectoryInPlaceOfTheFileAtTheEndOfARun) {
    // A directory under the pupil's file name is there before the program starts, so the records
    // typed for Tom have nowhere to go.
    fs::create_directory("Tom.erg");
    int seen = 0;
    Scenario s;
    // The expectations sit in callbacks, and one that never ran would pass unnoticed. Each
    // callback therefore raises seen, and the total is compared after the run.
    s.type("1Tom<Enter>1<Enter><Esc>n").check([&] {
        ++seen;
        EXPECT_TRUE(noticeShows(failureText(err::kAccessDenied)));
    });
    s.type(" ").check([&] {
        ++seen;
        EXPECT_TRUE(menuShown());
    });
    runProgram(s);
    EXPECT_EQ(seen, 2);
    // The failed save must leave what stands under the name as it was.
    EXPECT_TRUE(fs::is_directory("Tom.erg"));
}

// The fault is carried out by the test itself in the middle of the scenario; error is the code
// whose text the notice must then show.
struct BetweenListAndDetail {
    const char* name;
    std::function<void()> fault;
    int error;
};

class FileGoneBeforeTheDetail : public FaultDir,
                                public ::testing::WithParamInterface<BetweenListAndDetail> {};

TEST_P(FileGoneBeforeTheDetail, ShowsTheFailureAndAsksForTheNumberAgain) {
    // Two files give the list two entries, so that after the loss of Tom.erg there is still one
    // that can be opened.
    writeBytes("Tom.erg", kEarlierRecords);
    writeBytes("Anna.erg", kEarlierRecords);
    int seen = 0;
    Scenario s;
    s.type("2").check([&] {
        ++seen;
        EXPECT_EQ(Scenario::text(4, 2, 8), "  2·Tom ") << Scenario::screenDump();
        // The fault strikes here because the list is already on the screen with Tom as number 2,
        // but no number has been entered yet.
        GetParam().fault();
    });
    s.type("2<Enter>").check([&] {
        ++seen;
        EXPECT_TRUE(noticeShows(failureText(GetParam().error)));
    });
    s.type(" ").check([&] {
        ++seen;
        EXPECT_TRUE(listPromptShown());
    });
    s.type("1<Enter>").check([&] {
        ++seen;
        // Entry 1 still shows the name Tom: Anna.erg was filled with the same bytes, and Tom.erg
        // can no longer supply them.
        EXPECT_EQ(Scenario::text(3, 2, 9), "Name Tom ") << Scenario::screenDump();
    });
    runProgram(s);
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(readBytes("Anna.erg"), kEarlierRecords);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileGoneBeforeTheDetail,
                         ::testing::Values(BetweenListAndDetail{"ReplacedByADirectory",
                                                                [] {
                                                                    // The file has to go first, since no directory can
                                                                    // be made under a name that a file still holds.
                                                                    fs::remove("Tom.erg");
                                                                    fs::create_directory("Tom.erg");
                                                                },
                                                                err::kAccessDenied},
                                           BetweenListAndDetail{"Deleted",
                                                                [] { fs::remove("Tom.erg"); },
                                                                err::kFileNotFound}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultFileFaults, DeletingWithoutTheManualKeepsTheFile) {
    writeBytes("Tom.erg", kEarlierRecords);
    int seen = 0;
    Scenario s;
    // The manual disappears while the viewer is open. This callback does not count, so three steps
    // give a seen of 2.
    s.type("21<Enter>").check([&] { fs::remove("kalviren.doc"); });
    s.type("<F5>").check([&] {
        ++seen;
        EXPECT_TRUE(
            noticeShows("  Die Datei KALVIREN.DOC fehlt ...  ---  Taste drücken  ---  "_cp));
    });
    s.type(" ").check([&] {
        ++seen;
        EXPECT_TRUE(menuShown());
    });
    runProgram(s);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(readBytes("Tom.erg"), kEarlierRecords);
}

// The file shown has become a directory with something in it: it cannot be
// deleted, the failure shows and the viewer closes.
TEST_F(ResultFileFaults, FileThatCannotBeDeleted) {
    writeBytes("Tom.erg", kEarlierRecords);
    int seen = 0;
    Scenario s;
    s.type("21<Enter>").check([&] {
        fs::remove("Tom.erg");
        fs::create_directory("Tom.erg");
        // The file inside matters: an empty directory can be removed by some calls that delete
        // files, a filled one cannot.
        writeBytes("Tom.erg/inside", kEarlierRecords);
    });
    s.type("<F5>lehrer<Enter>").check([&] {
        ++seen;
        EXPECT_EQ(Scenario::text(19, 6, 9), " Hinweis ") << Scenario::screenDump();
    });
    s.type(" ").check([&] {
        ++seen;
        EXPECT_TRUE(menuShown());
    });
    runProgram(s);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(readBytes("Tom.erg/inside"), kEarlierRecords);
}

}  // namespace
}  // namespace kal::faults
