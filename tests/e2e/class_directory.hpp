#pragma once
// What the working-directory tests share: a class directory beside the
// session's own, its result files, and one practised task.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_session.hpp"

namespace kal::e2e {

namespace fs = std::filesystem;

inline bool menuShown(const PtySession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

inline std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory of its own beside the session's, removed with the test.
class OtherDirectory {
  public:
    OtherDirectory() {
        std::string pattern = (fs::temp_directory_path() / "kal-klasse-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~OtherDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    OtherDirectory(const OtherDirectory&) = delete;
    OtherDirectory& operator=(const OtherDirectory&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline std::vector<fs::path> resultFiles(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".erg" || entry.path().extension() == ".ERG")
            found.push_back(entry.path());
    return found;
}

// From the main menu: Tom practises one task on level 1, gives it up and
// goes back to the menu, which stores the run.
inline void practiseOneTask(PtySession& s) {
    s.type("1");
    ASSERT_TRUE(s.waitForText(15, 12, "Gib bitte deinen Namen ein :")) << s.screenDump();
    s.type("Tom");
    s.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitForText(17, 12, "Mit welcher Schwierigkeitsstufe möchtest du üben ?"));
    s.type("1");
    s.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitFor([&] { return s.rowText(5).find("A u f g a b e") != std::string::npos; }))
        << s.screenDump();
    s.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s.waitFor([&] {
        return s.rowText(24).find("R e c h n u n g") != std::string::npos;
    })) << s.screenDump();
    s.type("n");
    ASSERT_TRUE(s.waitFor([&] { return menuShown(s); })) << s.screenDump();
}

}  // namespace kal::e2e
