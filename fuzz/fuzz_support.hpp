#pragma once
// What every fuzz target needs: a directory of its own as the current
// directory, the headless backend (a failure notice waits for a key), and a
// way to stop on a broken promise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/headless.hpp"

namespace kal::fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

// Installed once for the life of the fuzzing process.
inline platform::HeadlessBackend& headless() {
    static platform::HeadlessBackend* backend = [] {
        auto* b = new platform::HeadlessBackend();
        platform::installBackend(b);
        return b;
    }();
    return *backend;
}

// The program's files are in the current directory: a directory of the
// target's own while one input runs, the fuzzer's own (where relative corpus
// paths point) again afterwards.
class InWorkDirectory {
  public:
    InWorkDirectory() : previous_(std::filesystem::current_path()) {
        // Never destroyed, so that the exit handler still finds the name.
        static const std::string& dir = *new std::string([] {
            std::string d = (std::filesystem::temp_directory_path() / "kal-fuzz-XXXXXX").string();
            if (!mkdtemp(d.data())) broken("no working directory");
            return d;
        }());
        static const bool cleanedAtExit = std::atexit([] {
                                              std::error_code ignored;
                                              std::filesystem::remove_all(dir, ignored);
                                          }) == 0;
        static_cast<void>(cleanedAtExit);
        std::filesystem::current_path(dir);
    }
    ~InWorkDirectory() { std::filesystem::current_path(previous_); }
    InWorkDirectory(const InWorkDirectory&) = delete;
    InWorkDirectory& operator=(const InWorkDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

// Keys for any notice the next call may show.
inline void answerNotices() {
    auto& b = headless();
    if (b.scriptEmpty())
        for (int i = 0; i < 4; ++i) b.pushKey(" ");
}

inline void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kal::fuzz
