#pragma once
// The program's directory for fault tests: the program, its manual file with a
// known password, and helpers to break files between two actions.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/program.hpp"
#include "platform/cp437.hpp"
#include "results/password.hpp"
#include "screen/failure.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal::faults {

namespace fs = std::filesystem;
using test::Scenario;

inline std::string readBytes(const std::string& name) {
    return test::TempDir::read(name);
}
inline void writeBytes(const std::string& name, const std::string& bytes) {
    test::TempDir::write(name, bytes);
}

inline std::size_t recordCount(const std::string& bytes) {
    std::size_t lines = 0;
    for (char c : bytes) lines += c == '\n';
    return lines;
}

// Two records of an earlier run; they must survive every fault byte for byte.
inline const std::string kEarlierRecords =
    "\"Tom\",\"leicht\",\"21.12.26\",\"09:00\",\"09:20\",4,3,1,75\r\n"
    "\"Tom\",\"mittel\",\"21.12.26\",\"09:30\",\"09:45\",3,2,0,66.6999969482422\r\n";

class FaultDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.emplace();
        fs::create_symlink(std::string(KAL_BINARY_DIR) + "/bin/kalviren", "kalviren");
        std::string manual = readBytes(std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc");
        std::size_t line2 = manual.find("\r\n") + 2;
        manual.replace(line2, manual.find("\r\n", line2) - line2,
                       encodePassword(padPassword("lehrer")));
        writeBytes("kalviren.doc", manual);
        manual_ = manual;
    }
    void TearDown() override { dir_.reset(); }

    // The program from its start, on the script of `s`.
    static void runProgram(Scenario& s) {
        s.run([] { kal::runProgram(""); });
    }

    const std::string& manual() const { return manual_; }

  private:
    std::optional<test::TempDir> dir_;
    std::string manual_;
};

// A small file system of its own (tmpfs) mounted on a folder of the current
// directory, so that a disk can be filled for real. Only root may mount; the
// reason is then given for skipping.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& folder, int kilobytes = 64) {
        fs::create_directory(folder);
        folder_ = fs::absolute(folder).string();
        if (geteuid() != 0) {
            reason_ = "mounting a small tmpfs needs root";
            return;
        }
        std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            reason_ = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

    // Fills the disk with the file `name` until no byte fits.
    void fill(const std::string& name) const {
        int fd = ::open((folder_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string reason_;
};

// The text of the failure handler's notice in 80 columns (row 20, column 5).
inline std::string noticeText80(int length) {
    return Scenario::text(20, 5, length);
}

inline ::testing::AssertionResult noticeShows(const std::string& cp437) {
    std::string want = platform::cp437ToUtf8(cp437);
    int cells = 0;
    for (char c : want) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    std::string shown = noticeText80(cells);
    if (Scenario::text(19, 6, 9) == " Hinweis " && shown == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "notice row 20 shows \"" << shown << "\", wanted \"" << want << "\"\n"
           << Scenario::screenDump();
}

inline ::testing::AssertionResult menuShown() {
    if (Scenario::text(15, 28, 29) == "- P R O Z E N T R E C H N E N" &&
        Scenario::text(19, 6, 9) != " Hinweis ")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the main menu is not shown\n"
                                         << Scenario::screenDump();
}

// Runs `body` in a child process (so that its resource limits stay there) and
// returns what it wrote to its pipe; "child failed" when it did not finish.
inline std::string inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out = body();
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return out;
}

}  // namespace kal::faults
