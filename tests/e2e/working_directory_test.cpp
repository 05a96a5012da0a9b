// Which directory the program works in, through a real terminal: the class
// directory keeps the manual and the pupils' records wherever the program lies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

namespace fs = std::filesystem;

bool menuShown(const PtySession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

std::string contents(const fs::path& path) {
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

std::vector<fs::path> resultFiles(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".erg" || entry.path().extension() == ".ERG")
            found.push_back(entry.path());
    return found;
}

// From the main menu: Tom practises one task on level 1, gives it up and
// goes back to the menu, which stores the run.
void practiseOneTask(PtySession& s) {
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

TEST(WorkingDirectory, WithoutAManualHereTheDataFolderIsMadeFromTheTemplate) {
    auto s = PtySession::start(programPath());
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    fs::path folder = fs::path(s->directory()) / "daten" / "kalviren";
    EXPECT_EQ(contents(folder / "kalviren.doc"), contents(manualPath()));
    EXPECT_FALSE(fs::exists(fs::path(s->directory()) / "kalviren.doc"));
}

TEST(WorkingDirectory, TheClassDirectoryOfTheEnvironmentKeepsTheRecords) {
    OtherDirectory klasse;
    fs::copy_file(manualPath(), klasse.path() / "kalviren.doc");
    SessionOptions options;
    options.environment = {"KALVIREN_KLASSE=" + klasse.path().string()};
    auto s = PtySession::start(programPath(), options);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    practiseOneTask(*s);
    EXPECT_EQ(resultFiles(klasse.path()).size(), 1u);
    EXPECT_TRUE(resultFiles(s->directory()).empty());
    EXPECT_FALSE(fs::exists(fs::path(s->directory()) / "daten"));
}

TEST(WorkingDirectory, AMissingClassDirectoryIsNamedAndAKeyEnds) {
    OtherDirectory parent;
    std::string missing = (parent.path() / "klasse-7b").string();
    SessionOptions options;
    options.environment = {"KALVIREN_KLASSE=" + missing};
    auto s = PtySession::start(programPath(), options);
    ASSERT_TRUE(s->waitForText(3, 1, "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + missing))
        << s->screenDump();
    s->type("x");
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 1);
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace kal::e2e
