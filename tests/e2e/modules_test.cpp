// A terminal session loads only what it uses: the window front end and the
// PDF renderer are modules, and without them everything else still works.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

// The shared objects a running process has mapped.
std::set<std::string> sharedObjects(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> objects;
    for (std::string line; std::getline(maps, line);) {
        auto path = line.find('/');
        if (path == std::string::npos) continue;
        std::string file = line.substr(path);
        std::string name = std::filesystem::path(file).filename().string();
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos) objects.insert(file);
    }
    return objects;
}

std::string listed(const std::set<std::string>& objects) {
    std::string out;
    for (const auto& o : objects) out += o + "\n";
    return out;
}

TEST(Modules, ATerminalSessionAtTheMainMenuMapsNeitherTheWindowNorThePdfLibraries) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitForText(15, 28, "- P R O Z E N T R E C H N E N")) << s->screenDump();
    auto objects = sharedObjects(s->pid());
    for (const auto& o : objects)
        for (const char* heavy : {"SDL2", "cairo", "freetype", "kalviren-"})
            EXPECT_EQ(o.find(heavy), std::string::npos) << listed(objects);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizers bring their own runtimes
    EXPECT_LE(objects.size(), 10u) << listed(objects);
#endif
    s->unichar('x', VTERM_MOD_ALT);
    EXPECT_TRUE(s->waitExit().exited);
}

// A start on a desktop without the window module says so in the one line of
// a start without a terminal.
TEST(Modules, WithoutTheWindowModuleADesktopStartSaysSoAndEnds) {
    auto dir =
        std::filesystem::temp_directory_path() / ("kal-nomodule-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto program = dir / "kalviren";
    std::filesystem::copy_file(programPath(), program);
    PlainRun run = runWithoutTerminal(program.string(), {"DISPLAY=:99", "TERM=xterm-256color"});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError,
              "KALVIREN braucht ein Terminal (das Fenstermodul kalviren-window.so fehlt): bitte in "
              "einem Terminalfenster starten.\n");
}

}  // namespace
}  // namespace kal::e2e
