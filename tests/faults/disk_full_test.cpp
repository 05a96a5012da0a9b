// A run whose record cannot be stored: the notice, the menu again, and the
// records already in the file untouched.
#include <sys/resource.h>

#include <csignal>

#include "fault_dir.hpp"

namespace kal::faults {
namespace {

#include "support/named_cases.hpp"

// One run of Tom with one abandoned task; "n" ends it and the menu appends.
constexpr const char* kOneRun = "1Tom<Enter>1<Enter><Esc>n";

using DiskFull = FaultDir;

// The class directory on a disk that is full: the notice, no empty file left
// behind for the list, and once there is room again the next run is stored.
TEST_F(DiskFull, ResultFileOnAFullDiskShowsTheNoticeAndTheNextRunIsStored) {
    SmallDisk disk("share");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    fs::copy_file("kalviren.doc", "share/kalviren.doc");
    fs::create_symlink(fs::read_symlink("kalviren"), "share/kalviren");
    fs::current_path("share");
    writeBytes("Anna.erg", "");
    disk.fill("filler");
    bool noticeSeen = false, menuSeen = false;
    Scenario s;
    s.type(kOneRun).check([&] {
        noticeSeen = true;
        EXPECT_TRUE(noticeShows(failureText(err::kDiskFull)));
        EXPECT_FALSE(fs::exists("Tom.erg"));
        fs::remove("filler");
    });
    s.type(" ").check([&] {
        menuSeen = true;
        EXPECT_TRUE(menuShown());
    });
    s.type("1<Del>Anna<Enter>1<Enter><Esc>n");
    runProgram(s);
    fs::current_path("..");
    EXPECT_TRUE(noticeSeen && menuSeen);
    EXPECT_FALSE(fs::exists("share/Tom.erg"));
    EXPECT_EQ(recordCount(readBytes("share/Anna.erg")), 1u);
}

struct SizeLimitCase {
    const char* name;
    std::string before;  // the file's bytes before the run
    long room;           // bytes the size limit leaves beyond them
};

class FileSizeLimit : public FaultDir, public ::testing::WithParamInterface<SizeLimitCase> {};

// The limit holds in a child process only; SIGXFSZ is ignored there, so the
// write fails with EFBIG instead of killing the program.
TEST_P(FileSizeLimit, FailedAppendLeavesTheFileAsItWas) {
    const auto& c = GetParam();
    writeBytes("Tom.erg", c.before);
    std::string seen = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlim_t limit = static_cast<rlim_t>(c.before.size()) + static_cast<rlim_t>(c.room);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        std::string out = "no notice";
        Scenario s;
        s.type(kOneRun).check([&] {
            out = noticeShows(failureText(err::kDiskFull)) ? "notice" : Scenario::screenDump();
        });
        s.type(" ").check([&] { out += menuShown() ? " then menu" : " then no menu"; });
        runProgram(s);
        return out;
    });
    EXPECT_EQ(seen, "notice then menu");
    EXPECT_EQ(readBytes("Tom.erg"), c.before);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileSizeLimit,
                         ::testing::Values(SizeLimitCase{"NoByteFits", kEarlierRecords, 0},
                                           SizeLimitCase{"PartOfTheLineFits", kEarlierRecords, 20},
                                           SizeLimitCase{"OverAnEndOfFileMark",
                                                         kEarlierRecords + "\x1a", 5},
                                           SizeLimitCase{"EmptyFile", "", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal::faults
