// A class on one directory: many pupils' programs at once, as real processes,
// with locks that hold and with locks that a share does not give.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/devices/files.hpp"
#include "results/result_file.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace kal::faults {
namespace {

using test::TempDir;

// Pupils' programs started together: each waits until the pipe closes.
class Class {
  public:
    explicit Class(bool locksFail) : locksFail_(locksFail) {
        if (pipe(gate_) != 0) throw std::runtime_error("pipe failed");
    }
    ~Class() {
        closeGate();
        waitAll();
    }

    void start(const std::string& pupil, int number, int count) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.starts_with("LD_PRELOAD=") || entry.starts_with("ASAN_OPTIONS=")) continue;
            env.push_back(entry);
        }
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string asanOptions = asan ? std::string(asan) : "";
        if (locksFail_) {
            env.push_back(std::string("LD_PRELOAD=") + KAL_NOLOCK_SHIM);
            asanOptions +=
                (asanOptions.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        }
        if (!asanOptions.empty()) env.push_back("ASAN_OPTIONS=" + asanOptions);
        std::vector<std::string> args = {KAL_APPEND_PROBE, pupil, std::to_string(number),
                                         std::to_string(count)};
        pid_t pid = fork();
        if (pid == 0) {
            dup2(gate_[0], STDIN_FILENO);
            close(gate_[0]);
            close(gate_[1]);
            std::vector<char*> argv, envp;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        children_.push_back(pid);
    }

    void closeGate() {
        for (int& fd : gate_)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
    }

    // How many of the programs ended well.
    int waitAll() {
        int good = 0;
        for (pid_t pid : children_) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            good += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        children_.clear();
        return good;
    }

  private:
    bool locksFail_;
    int gate_[2] = {-1, -1};
    std::vector<pid_t> children_;
};

std::vector<std::string> resultFiles() {
    std::vector<std::string> names;
    for (const auto& entry : platform::listFiles("erg", 1000)) names.push_back(entry.diskName);
    return names;
}

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Every line must be a whole record that the program wrote, each exactly once.
void expectEveryRecordOnce(const std::vector<std::string>& lines, const std::string& pupil,
                           int programs, int count) {
    std::set<std::pair<int, int>> seen;
    int torn = 0;
    for (const auto& line : lines) {
        auto records = parseResultRecords(line);
        if (records.size() != 1 || resultRecordLine(records[0]) != line ||
            records[0].name != pupil) {
            ++torn;
            continue;
        }
        EXPECT_TRUE(seen.insert({records[0].total, records[0].aborted}).second)
            << "twice: " << line;
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(programs * count));
}

struct LockCase {
    const char* name;
    bool locksFail;
};

class TwentyPupils : public ::testing::TestWithParam<LockCase> {
  protected:
    TempDir dir;
};

// Twenty programs of one name append at once; every record arrives whole,
// whether the file system gives locks or not.
TEST_P(TwentyPupils, AppendingUnderOneNameKeepEveryRecordWhole) {
    constexpr int kPrograms = 20, kRecords = 10;
    Class pupils(GetParam().locksFail);
    for (int p = 1; p <= kPrograms; ++p) pupils.start("Max Muster", p, kRecords);
    pupils.closeGate();
    EXPECT_EQ(pupils.waitAll(), kPrograms);
    auto files = resultFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "Max-Must.erg");
    expectEveryRecordOnce(linesOf(TempDir::read(files[0])), "Max Muster", kPrograms, kRecords);
}

INSTANTIATE_TEST_SUITE_P(Locks, TwentyPupils,
                         ::testing::Values(LockCase{"Working", false}, LockCase{"Failing", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four names that differ only in case, typed at the same moment: one file.
// The other pupils' files make the search of the directory take as long as
// on a busy share, which leaves time for a race.
TEST(CaseRace, NamesDifferingInCaseEndInOneFileInEveryTrial) {
    constexpr int kTrials = 20, kOtherFiles = 3000;
    const std::string names[] = {"Max Muster", "max muster", "MAX MUSTER", "Max muster"};
    int oneFile = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        TempDir dir;
        for (int f = 0; f < kOtherFiles; ++f)
            TempDir::write("Kind" + std::to_string(f) + ".txt", "");
        {
            Class pupils(false);
            for (int n = 0; n < 4; ++n) pupils.start(names[n], n + 1, 1);
            pupils.closeGate();
            EXPECT_EQ(pupils.waitAll(), 4);
        }
        auto files = resultFiles();
        std::size_t records = 0;
        for (const auto& f : files) records += linesOf(TempDir::read(f)).size();
        EXPECT_EQ(records, 4u) << "trial " << trial;
        oneFile += files.size() == 1;
    }
    EXPECT_EQ(oneFile, kTrials);
}

// The teacher deletes the file again and again while nineteen pupils append:
// every record is either in a file the teacher deleted (counted just before
// the deletion, under the same lock) or in the file that is left.
TEST(DeleteAmongAppends, NoRecordGoesIntoADeletedFile) {
    constexpr int kPrograms = 19, kRecords = 20;
    TempDir dir;
    Class pupils(false);
    for (int p = 1; p <= kPrograms; ++p) pupils.start("Klasse", p, kRecords);
    pupils.closeGate();
    std::vector<std::string> lines;
    int deletions = 0;
    for (int round = 0; round < 400 && deletions < 15; ++round) {
        int fd = platform::openPlainFile("Klasse.erg", O_RDONLY);
        if (fd < 0) {
            usleep(1000);
            continue;
        }
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_SETLKW, &lock), 0);
        // Read through this descriptor: closing another one would let the lock go.
        std::string bytes;
        char block[4096];
        for (ssize_t n; (n = pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;)
            bytes.append(block, static_cast<std::size_t>(n));
        if (removeResultFile("Klasse.erg")) {
            ++deletions;
            for (auto& l : linesOf(bytes)) lines.push_back(l);
        }
        close(fd);
        usleep(2000);
    }
    EXPECT_EQ(pupils.waitAll(), kPrograms);
    for (auto& l : linesOf(TempDir::read("Klasse.erg"))) lines.push_back(l);
    EXPECT_GT(deletions, 0);
    expectEveryRecordOnce(lines, "Klasse", kPrograms, kRecords);
}

}  // namespace
}  // namespace kal::faults
