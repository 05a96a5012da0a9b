#pragma once
// The real kalviren-web with the real program behind it, as the service runs
// it: its journal (standard error) kept in a file, signals sent from outside.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "webserver/server_run.hpp"

namespace kal::test {

// A class directory with the build's manual file.
class RealClass {
  public:
    RealClass() {
        std::string pattern = "/tmp/kalviren-service-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
        std::filesystem::copy_file(KAL_TEST_MANUAL, path_ / "kalviren.doc");
    }
    ~RealClass() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RealClass(const RealClass&) = delete;
    RealClass& operator=(const RealClass&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

class Service {
  public:
    // kalviren-web --listen 127.0.0.1:0 --programm (the real program) ARGS.
    explicit Service(std::vector<std::string> args) {
        std::string pattern = "/tmp/kalviren-journal-XXXXXX";
        int journalFd = mkstemp(pattern.data());
        if (journalFd < 0) throw std::runtime_error("mkstemp failed");
        journal_ = pattern;
        std::vector<std::string> all = {KAL_TEST_SERVER, "--listen", "127.0.0.1:0", "--programm",
                                        KAL_TEST_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(journalFd, 2);
            close(out[0]);
            close(out[1]);
            close(journalFd);
            std::vector<char*> argv, envp;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(journalFd);
        out_ = out[0];
        std::string line;
        char c;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        auto colon = line.rfind(':');
        if (!line.starts_with("kalviren-web: http://127.0.0.1:") || colon == std::string::npos)
            throw std::runtime_error("no listening line, got: " + line + "\n" + journal());
        port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    }
    ~Service() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        std::filesystem::remove(journal_);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    pid_t pid() const { return pid_; }
    unsigned short port() const { return port_; }
    void signal(int number) const { kill(pid_, number); }
    std::string journal() const { return fileText(journal_); }
    bool journalHas(const std::string& text, std::chrono::milliseconds limit = 10s) const {
        return eventually([&] { return journal().find(text) != std::string::npos; }, limit);
    }

    // The exit status once it has ended within `limit`; -1 while it runs.
    int waitExit(std::chrono::milliseconds limit) {
        int status = 0;
        if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -1;
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    unsigned short port_ = 0;
    std::string journal_;
    bool reaped_ = false;
};

// A plain GET with headers of the test's choosing.
inline HttpResult httpGetWith(unsigned short port, const std::string& target,
                              const std::vector<std::pair<std::string, std::string>>& headers) {
    net::io_context io;
    tcp::socket socket = connectTo(io, port);
    http::request<http::string_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    http::write(socket, request);
    beast::flat_buffer buffer;
    HttpResult result;
    http::read(socket, buffer, result.response);
    result.status = static_cast<int>(result.response.result_int());
    result.body = result.response.body();
    return result;
}

// Lines of `text` that contain `part`.
inline int linesWith(const std::string& text, const std::string& part) {
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) ++count;
    return count;
}

}  // namespace kal::test
