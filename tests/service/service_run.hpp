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

#include "support/web_pupils.hpp"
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

// The real server with the real program, its standard error (the journal)
// in a file of its own.
class Service {
  public:
    // kalviren-web --listen 127.0.0.1:0 --programm (the real program) ARGS.
    explicit Service(std::vector<std::string> args)
        : journal_(journalFile()), server_(std::move(args), {}, KAL_TEST_PROGRAM, journalFd_) {
        close(journalFd_);
    }
    ~Service() { std::filesystem::remove(journal_); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    pid_t pid() const { return server_.pid(); }
    unsigned short port() const { return server_.port(); }
    void signal(int number) const { kill(server_.pid(), number); }
    std::string journal() const { return fileText(journal_); }
    bool journalHas(const std::string& text, std::chrono::milliseconds limit = 10s) const {
        return eventually([&] { return journal().find(text) != std::string::npos; }, limit);
    }
    // The exit status once it has ended within `limit`; -1 while it runs.
    int waitExit(std::chrono::milliseconds limit) { return server_.waitExit(limit); }

  private:
    std::string journalFile() {
        std::string pattern = "/tmp/kalviren-journal-XXXXXX";
        journalFd_ = mkstemp(pattern.data());
        if (journalFd_ < 0) throw std::runtime_error("mkstemp failed");
        return pattern;
    }

    int journalFd_ = -1;
    std::string journal_;
    ServerProcess server_;
};

// Pupils quick for a test: the script as at pupil pace, in a fraction of the time.
inline PupilOptions quickPupils(unsigned short port, const std::string& prefix, int pupils,
                                int runs) {
    PupilOptions options;
    options.port = port;
    options.prefix = prefix;
    options.pupils = pupils;
    options.runs = runs;
    options.keyInterval = 15ms;
    options.pause = 40ms;
    options.digitsPerTask = 4;
    options.screenTimeout = 30s;
    return options;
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
