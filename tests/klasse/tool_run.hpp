#pragma once
// Runs the real kalviren-klasse (or another program) in a child process:
// stdin from a text, stdout and stderr caught, in a chosen directory, with
// extra environment, and as another user when the tests run as root.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kal::test {

inline const std::string kTool = std::string(KAL_BINARY_DIR) + "/bin/kalviren-klasse";
// The user an "unreadable file" test runs as when the tests run as root.
inline constexpr uid_t kNobody = 65534;

struct ToolResult {
    int status = -1;  // exit status, or -1 when the program did not exit
    std::string out, err;
};

struct ToolRun {
    explicit ToolRun(std::vector<std::string> arguments, std::string stdinText = "",
                     std::filesystem::path directory = std::filesystem::current_path())
        : args(std::move(arguments)), input(std::move(stdinText)), cwd(std::move(directory)) {}
    std::vector<std::string> args;  // after the program
    std::string input;
    std::filesystem::path cwd;
    std::vector<std::string> env;  // NAME=VALUE, added to a clean environment
    std::optional<uid_t> user;     // run as this user (and its group)
    std::string program = kTool;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ToolResult runTool(const ToolRun& run) {
    char pattern[] = "/tmp/kalviren-run-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    std::filesystem::path io = pattern;
    std::ofstream(io / "in", std::ios::binary) << run.input;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((io / "in").c_str(), O_RDONLY);
        int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(run.cwd.c_str()) != 0) _exit(126);
        if (run.user && (setgid(*run.user) != 0 || setuid(*run.user) != 0)) _exit(126);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                        "HOME=" + run.cwd.string()};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        env.insert(env.end(), run.env.begin(), run.env.end());
        std::vector<char*> envp, argv;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = run.program;
        argv.push_back(program.data());
        std::vector<std::string> args = run.args;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    ToolResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(io / "out");
    result.err = slurp(io / "err");
    std::error_code ec;
    std::filesystem::remove_all(io, ec);
    return result;
}

}  // namespace kal::test
