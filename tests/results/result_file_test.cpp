/*
 * Checks how result records are named, formatted, appended to a pupil's file and read back, using
 * real files in a temporary work directory. The append tests set the global session and run state,
 * call appendResultRecord and compare the file byte for byte. Failure tests put something
 * unsuitable under the file's name, or limit the file size in a forked child, and expect a notice
 * with the old contents kept. The read tests feed damaged or foreign bytes to readResultFile and
 * compare the records it returns.
 */
#include "results/result_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "exercise/run_state.hpp"
#include "platform/cp437.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "support/scenario.hpp"

namespace kal {

// GoogleTest finds this by argument-dependent lookup when it prints a mismatch, so it has to stay
// in namespace kal and outside the unnamed namespace below.
void PrintTo(const ResultRecord& r, std::ostream* os) {
    *os << "{" << r.name << "|" << r.level << "|" << r.date << "|" << r.from << "|" << r.to << "|"
        << r.total << "|" << r.correct << "|" << r.aborted << "|" << r.percent << "}";
}

namespace {

using namespace kal::literals;
using test::Scenario;
using test::WorkDir;

// ---------------------------------------------------------------------------
// Names, percentages and the line syntax.

TEST(ResultFileName, ReplacesBlanksAndKeepsEightCharacters) {
    // Blanks become hyphens before the name is cut to eight characters: "Anna Lena Meier" turns
    // into "Anna-Lena-Meier" and then "Anna-Len". A leading blank is replaced too, not trimmed.
    const std::pair<const char*, const char*> cases[] = {
        {"Anna Lena Meier", "Anna-Len.erg"}, {"Tom", "Tom.erg"},
        {"Max Muster", "Max-Must.erg"},      {"Kurz", "Kurz.erg"},
        {"12345678", "12345678.erg"},        {" a b", "-a-b.erg"},
    };
    for (auto [name, file] : cases) EXPECT_EQ(resultFileName(name), file) << name;
    // In CP437 the ü is one byte, so "Jürgen-G" is exactly eight. Counting UTF-8 bytes would drop
    // the G.
    EXPECT_EQ(resultFileName("Jürgen Groß"_cp), "Jürgen-G.erg"_cp);
}

TEST(ResultPercent, RoundsToOneDecimalWithTiesToEven) {
    struct Case {
        int total, correct;
        float percent;
    };
    // The ties are 1 of 16, which is 6.25 and goes down to 6.2, and 3 of 16, which is 18.75 and
    // goes up to 18.8. Both end on an even digit.
    const Case cases[] = {
        {12, 10, 83.3f}, {16, 1, 6.2f}, {16, 3, 18.8f}, {3, 2, 66.7f},
        {150, 1, 0.7f},  {5, 5, 100.f}, {7, 0, 0.f},    {8, 1, 12.5f},
    };
    for (auto c : cases)
        EXPECT_EQ(resultPercent(c.total, c.correct), c.percent) << c.total << "/" << c.correct;
}

TEST(ResultRecordLine, WritesQuotedTextsAndFileNumbers) {
    ResultRecord r{"Anna Lena Meier", "mittel", "24.12.95", "10:15", "10:42", 12, 10, 1, 83.3f};
    EXPECT_EQ(resultRecordLine(r),
              "\"Anna Lena Meier\",\"mittel\",\"24.12.95\",\"10:15\",\"10:42\","
              "12,10,1,83.3000030517578\r\n");
    // The percentage is written as the float's own value with 15 significant digits, so 66.7f
    // shows its binary error. Whole numbers have no decimal point, and a value below one has no
    // zero before it.
    const std::pair<float, const char*> percents[] = {
        {100.f, ",100\r\n"},
        {0.f, ",0\r\n"},
        {66.7f, ",66.6999969482422\r\n"},
        {0.7f, ",.699999988079071\r\n"},
        {50.f, ",50\r\n"},
    };
    for (auto [percent, tail] : percents) {
        r.percent = percent;
        EXPECT_TRUE(resultRecordLine(r).ends_with(tail)) << resultRecordLine(r);
    }
}

// ---------------------------------------------------------------------------
// Appending.

class Append : public ::testing::Test {
  protected:
    void SetUp() override { setRun("Tom", 3, 2, 1); }

    // Writes to global state, so a forked child that calls it changes only its own copy.
    static void setRun(const std::string& name, int total, int correct, int aborted) {
        session().pupilName = name;
        session().levelName = "mittel";
        exerciseRun().runStart = "10:02";
        exerciseRun().taskCount = total;
        exerciseRun().correctCount = correct;
        exerciseRun().abortedCount = aborted;
    }
    // The line the headless clock's run gives (22.12.26, ended 10:15).
    static std::string expectedLine(const std::string& name = "Tom") {
        return "\"" + name +
               "\",\"mittel\",\"22.12.26\",\"10:02\",\"10:15\",3,2,1,66.6999969482422\r\n";
    }
    // Appends once; a failure notice takes the key that follows.
    bool append() {
        s.type(" ");
        return s.run([] { appendResultRecord(); });
    }

    WorkDir dir;
    Scenario s;
};

TEST_F(Append, CreatesTheFileWithOneLine) {
    ASSERT_TRUE(append());
    EXPECT_EQ(WorkDir::read("Tom.erg"), expectedLine());
    EXPECT_EQ(s.backend().bells(), 0);
}

TEST_F(Append, TwoRunsGiveTwoLinesOldestFirst) {
    append();
    setRun("Tom", 1, 1, 0);
    append();
    EXPECT_EQ(WorkDir::read("Tom.erg"),
              expectedLine() + "\"Tom\",\"mittel\",\"22.12.26\",\"10:02\",\"10:15\",1,1,0,100\r\n");
}

TEST_F(Append, NoTaskBegunTouchesNothing) {
    exerciseRun().taskCount = 0;
    append();
    // An empty directory also means that no lock file was created.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Append, UsesAnExistingFileWhateverTheCaseOfItsName) {
    WorkDir::write("TOM.ERG", "old\r\n");
    append();
    EXPECT_EQ(WorkDir::read("TOM.ERG"), "old\r\n" + expectedLine());
    EXPECT_FALSE(std::filesystem::exists("Tom.erg"));
}

TEST_F(Append, NamesANewFileInUtf8AndWritesCp437) {
    setRun("Jürgen"_cp, 3, 2, 1);
    append();
    // The file name on disk is UTF-8 while the name inside the record stays CP437, where ü is the
    // single byte 81 hex.
    EXPECT_EQ(WorkDir::read("Jürgen.erg"), expectedLine("J\x81rgen"));
}

TEST_F(Append, FindsAFileWhoseNameIsOldCp437) {
    // The match has to fold case in CP437, since Ü is 9A and ü is 81. Otherwise a second file
    // would appear beside the old one.
    WorkDir::write("J\x9argen.erg", "");  // "JÜrgen" in CP437 bytes, not UTF-8
    setRun("Jürgen"_cp, 3, 2, 1);
    append();
    EXPECT_EQ(WorkDir::read("J\x9argen.erg"), expectedLine("J\x81rgen"));
    EXPECT_FALSE(std::filesystem::exists("Jürgen.erg"));
}

TEST_F(Append, ReplacesAnEndOfFileMarkInTheLastBytes) {
    const std::string line = expectedLine();
    const std::string old = "\"Ada\",\"leicht\",\"01.01.95\",\"08:00\",\"08:10\",1,1,0,100\r\n";
    const std::string farMark = "\x1a" + std::string(300, 'x') + "\r\n";
    struct Case {
        std::string before, after;
    };
    // The new line starts at the first mark found near the end and overwrites what follows. With
    // 200 marks the 66-byte line covers the first 66 and leaves 134 behind, so the file is not
    // shortened. In the farMark case the mark lies 303 bytes before the end, which is too far back
    // to count, and the line goes to the very end.
    const Case cases[] = {
        {old + "\x1a", old + line},
        {old + "\x1a\x1a\x1a", old + line},
        {old + "\x1aZ\x1a", old + line},
        {old + std::string(200, '\x1a'), old + line + std::string(200 - line.size(), '\x1a')},
        {farMark, farMark + line},
        {"", line},
    };
    for (const auto& c : cases) {
        WorkDir::write("Tom.erg", c.before);
        append();
        EXPECT_EQ(WorkDir::read("Tom.erg"), c.after) << c.before.size();
    }
}

// Every file below the current directory with its bytes (a link as its
// target), but the directory's lock file.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
        std::string name = e.path().string();
        if (name == "./.kalviren.lock") continue;
        // Links must be tested first, because is_regular_file follows them and would record the
        // target's bytes instead. Pipes and devices are not opened, since reading one could block
        // or go on without end.
        if (e.is_symlink())
            files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            files[name] = WorkDir::read(name);
        else
            files[name] = "(other)";
    }
    return files;
}

// One obstacle under the result file's name. prepare runs inside the test, when the work directory
// exists, and number is the error whose text the notice must show.
struct FailureCase {
    const char* what;
    void (*prepare)();
    int number;
};

// Takes the run state and append() from Append and adds only the parameter.
class AppendFailure : public Append, public ::testing::WithParamInterface<FailureCase> {};

// Nothing under the name is written through, created or changed: not the
// manual file, not a file elsewhere, not a device or a pipe.
TEST_P(AppendFailure, ShowsTheMessageAndChangesNothing) {
    mkdir("elsewhere", 0755);
    WorkDir::write("elsewhere/notes.txt", "private\r\n");
    WorkDir::write("kalviren.doc", "L\x84nge=  12345\r\nstoredform12\r\nText\r\n\x1a");
    // The manual file and the notes must exist by now, because several cases link to them. The
    // snapshot comes afterwards, so the obstacle itself belongs to the state that must not change.
    GetParam().prepare();
    auto before = snapshot();
    EXPECT_TRUE(append());
    EXPECT_EQ(screenState().noticeText, failureText(GetParam().number));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
    EXPECT_EQ(s.backend().bells(), 1);
    EXPECT_EQ(snapshot(), before);
}

// A hard link looks like any regular file and differs only in its link count. The pipe has no
// reader, so a plain blocking open for writing would hang the test instead of failing. The names
// may hold only letters, digits and underscores, as GoogleTest requires, and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendFailure,
    ::testing::Values(
        FailureCase{"Directory", [] { mkdir("Tom.erg", 0755); }, err::kAccessDenied},
        FailureCase{"DirectoryOtherCase", [] { mkdir("TOM.erg", 0755); }, err::kAccessDenied},
        FailureCase{"LinkToTheManualFile", [] { symlink("kalviren.doc", "Tom.erg"); },
                    err::kAccessDenied},
        FailureCase{"LinkOutOfTheDirectory", [] { symlink("elsewhere/notes.txt", "Tom.erg"); },
                    err::kAccessDenied},
        FailureCase{"DanglingLink", [] { symlink("elsewhere/new.erg", "Tom.erg"); },
                    err::kAccessDenied},
        FailureCase{"LinkToADevice", [] { symlink("/dev/zero", "Tom.erg"); }, err::kAccessDenied},
        FailureCase{"LinkToATerminal", [] { symlink("/dev/tty", "Tom.erg"); }, err::kAccessDenied},
        FailureCase{"Fifo", [] { mkfifo("Tom.erg", 0644); }, err::kAccessDenied},
        FailureCase{"HardLinkToAnotherFile", [] { link("elsewhere/notes.txt", "Tom.erg"); },
                    err::kAccessDenied},
        FailureCase{"LinkInOtherCase", [] { symlink("kalviren.doc", "TOM.ERG"); },
                    err::kAccessDenied}),
    [](const auto& info) { return std::string(info.param.what); });

// A new file whose first write fails (the file-size limit stands in for a full
// disk) is removed again, so that the list does not show an empty file.
TEST_F(Append, ANewFileThatGetsNoRecordIsRemoved) {
    // The key for the notice is queued before the fork, so that the child inherits it.
    s.type(" ");
    // The size limit applies to a whole process and a lowered hard limit cannot normally be raised
    // again, so it is set in a child.
    pid_t child = fork();
    if (child == 0) {
        // By default this signal ends the process. When it is ignored, the write returns an error
        // that the program can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        try {
            appendResultRecord();
        } catch (...) {
            _exit(3);
        }
        // The child reports through its exit code, because a failed expectation there would not
        // reach the parent: 3 means an exception, 4 the wrong notice. _exit also skips the
        // destructors and exit handlers that the parent still has to run.
        _exit(screenState().noticeText == failureText(err::kDiskFull) ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists("Tom.erg"));
}

// A write that stops half-way (the file-size limit) leaves the file as it was.
TEST_F(Append, AFailedWriteKeepsEveryEarlierByte) {
    const std::string before =
        "\"Ada\",\"leicht\",\"01.01.95\",\"08:00\",\"08:10\",1,1,0,100\r\n\x1a";
    // The old file is 54 bytes with its mark at offset 53. The limits of 54 and 64 therefore leave
    // room for 1 or 11 bytes of the 66-byte line from the mark onwards. The mark must be back
    // afterwards and any added bytes gone.
    for (std::size_t limit : {before.size(), before.size() + 10}) {
        WorkDir::write("Tom.erg", before);
        s.type(" ");
        pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit small{limit, limit};
            setrlimit(RLIMIT_FSIZE, &small);
            try {
                appendResultRecord();
            } catch (...) {
                _exit(3);
            }
            _exit(screenState().noticeText == failureText(err::kDiskFull) &&
                          screenState().ioErrorFlag == 0
                      ? 0
                      : 4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << limit;
        EXPECT_EQ(WorkDir::read("Tom.erg"), before) << limit;
    }
}

// Several programs appending to one file at once: every line arrives whole.
TEST_F(Append, ParallelAppendsLoseNothing) {
    constexpr int kChildren = 8, kLines = 150;
    // The children's names share their first eight characters, "Klasse5a", so all of them append
    // to this one file. The mark must be replaced exactly once; if it stayed, the first line would
    // count as a ninth kind.
    WorkDir::write("Klasse5a.erg", "\x1a");
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        pid_t child = fork();
        if (child == 0) {
            setRun("Klasse5a Kind" + std::to_string(c), 3, 2, 1);
            try {
                for (int i = 0; i < kLines; ++i) appendResultRecord();
            } catch (...) {
                _exit(3);
            }
            // No keys are queued here; an empty notice text shows that none of the 150 appends
            // reported a failure.
            _exit(screenState().noticeText.empty() ? 0 : 4);
        }
        children.push_back(child);
    }
    // Waiting starts only after every child has been forked, so that their appends can overlap.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string bytes = WorkDir::read("Klasse5a.erg");
    std::map<std::string, int> seen;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        // Whole lines are counted by content. A torn or mixed line would become a key of its own
        // and push the size above eight.
        seen[bytes.substr(at, end + 2 - at)]++;
        at = end + 2;
    }
    // This has to come before the loop below, whose operator[] would add a missing line with count
    // zero.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kChildren));
    for (int c = 0; c < kChildren; ++c)
        EXPECT_EQ(seen[expectedLine("Klasse5a Kind" + std::to_string(c))], kLines);
}

// ---------------------------------------------------------------------------
// Reading foreign and damaged files.

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<ResultRecord> records;
};

// Has no line end, so each case can add its own. The first five characters are the quoted name,
// which is why substr(5) lets a case put another name in front.
const std::string kGood =
    "\"Tom\",\"leicht\",\"22.12.26\",\"10:02\",\"10:15\",3,2,1,66.6999969482422";
const ResultRecord kTom{"Tom", "leicht", "22.12.26", "10:02", "10:15", 3, 2, 1, 66.7f};

std::vector<ReadCase> readCases() {
    // Fields that a line does not supply keep the values of a default record.
    ResultRecord partial;
    partial.name = "Tom";
    partial.level = "leicht";
    ResultRecord texts = partial;
    // Of the number fields "12abc", "abc", a blank and "x", only the first starts with digits and
    // gives 12.
    texts.total = 12;
    ResultRecord umlaut = kTom;
    umlaut.name = "J\x81rgen \xe1";
    ResultRecord longName = kTom;
    // A name of 100000 characters is cut to 40, and the fields after it are still read.
    longName.name = std::string(40, 'x');
    ResultRecord clamped = kTom;
    // Numbers are held to the 16-bit range: 99999 becomes 32767 and -40000 becomes -32768. The
    // aborted count 2.6 is rounded to 3.
    clamped.total = 32767;
    clamped.correct = -32768;
    clamped.aborted = 3;
    ResultRecord control = kTom;
    // A tab inside a text is turned into a blank.
    control.name = "T m";
    ResultRecord open;
    // Without a closing quote the text runs to the end of the line and takes the comma with it.
    open.name = "Tom,leicht";
    // CR LF, a lone LF and a lone CR each end a line, and lines of only blanks and tabs give no
    // record. Reading stops at the 1A mark: in MarkInTheMiddle the second record counts although
    // the mark cuts off its line end, while the third is ignored.
    return {
        {"Empty", "", {}},
        {"OneLineNoLineEnd", kGood, {kTom}},
        {"TwoLines", kGood + "\r\n" + kGood + "\r\n", {kTom, kTom}},
        {"LfAndLoneCrEnds", kGood + "\n" + kGood + "\r" + kGood, {kTom, kTom, kTom}},
        {"BlankLinesSkipped", "\r\n   \r\n" + kGood + "\r\n\r\n", {kTom}},
        {"FewerFields", "\"Tom\",\"leicht\"\r\n", {partial}},
        {"MoreFields", kGood + ",\"extra\",7,8\r\n", {kTom}},
        {"TextInNumbers", "\"Tom\",\"leicht\",,,,12abc,abc, ,\"x\"\r\n", {texts}},
        {"MarkInTheMiddle", kGood + "\r\n" + kGood + "\x1a" + kGood + "\r\n", {kTom, kTom}},
        {"BytesAbove7F", "\"J\x81rgen \xe1\"" + kGood.substr(5), {umlaut}},
        {"VeryLongLine", "\"" + std::string(100000, 'x') + "\"" + kGood.substr(5), {longName}},
        {"OutOfRangeNumbers",
         "\"Tom\",\"leicht\",\"22.12.26\",\"10:02\",\"10:15\",99999,-40000,2.6,66.7",
         {clamped}},
        {"ControlCharacters", "\"T\tm\"" + kGood.substr(5), {control}},
        {"UnclosedQuote", "\"Tom,leicht", {open}},
        {"UnquotedTexts", "Tom , leicht,22.12.26,10:02,10:15,3,2,1,66.7", {kTom}},
        {"BlankLinesOfTabsAndBlanks", " \t \r\n\t\r" + kGood + "\n \n", {kTom}},
    };
}

class ReadResultFile : public ::testing::TestWithParam<ReadCase> {
  protected:
    WorkDir dir;
    Scenario s;
};

TEST_P(ReadResultFile, ReadsWhatIsThere) {
    // Written and read under different case, so each case also goes through the lookup that
    // ignores case.
    WorkDir::write("tom.erg", GetParam().bytes);
    auto records = readResultFile("TOM.erg");
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(*records, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadResultFile, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ReadManyLines, ReadsAHundredThousandRecords) {
    WorkDir dir;
    Scenario s;
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += kGood + "\r\n";
    // Swaps the quoted name at the start of the last line for one of equal length. Finding it in
    // the last record proves that reading reached the end of the file.
    bytes.replace(bytes.size() - kGood.size() - 2, 5, "\"Eve\"");
    WorkDir::write("Tom.erg", bytes);
    auto records = readResultFile("Tom.erg");
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 100000u);
    EXPECT_EQ(records->back().name, "Eve");
}

struct UnreadableCase {
    const char* what;
    void (*prepare)();
    int number;
};

class UnreadableResultFile : public ::testing::TestWithParam<UnreadableCase> {
  protected:
    WorkDir dir;
    Scenario s;
};

TEST_P(UnreadableResultFile, ReportsAndGivesNothing) {
    GetParam().prepare();
    s.type(" ");
    // An empty optional means that the file could not be read. An empty file gives a vector
    // without records instead, as the Empty case above shows.
    std::optional<std::vector<ResultRecord>> records;
    ASSERT_TRUE(s.run([&] { records = readResultFile("Tom.erg"); }));
    EXPECT_FALSE(records.has_value());
    EXPECT_EQ(screenState().noticeText, failureText(GetParam().number));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
}

// The entry itself is judged, not what it points to: a dangling link is refused as access denied,
// and only a missing name gives file not found. Links to a readable file are refused as well, so
// its text does not turn up as records.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnreadableResultFile,
    ::testing::Values(
        UnreadableCase{"Missing", [] {}, err::kFileNotFound},
        UnreadableCase{"Directory", [] { mkdir("TOM.ERG", 0755); }, err::kAccessDenied},
        UnreadableCase{"Fifo", [] { mkfifo("Tom.erg", 0644); }, err::kAccessDenied},
        UnreadableCase{"DanglingLink", [] { symlink("gone.erg", "Tom.erg"); }, err::kAccessDenied},
        UnreadableCase{"LinkToAFile",
                       [] {
                           WorkDir::write("private.txt", "\"secret\"\r\n");
                           symlink("private.txt", "Tom.erg");
                       },
                       err::kAccessDenied},
        UnreadableCase{"HardLink",
                       [] {
                           WorkDir::write("private.txt", "\"secret\"\r\n");
                           link("private.txt", "Tom.erg");
                       },
                       err::kAccessDenied}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kal
