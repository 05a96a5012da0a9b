/*
 * Checks which directory a start of the program works in: the current one if something there bears
 * the manual's name, then the class directory from the variable, then the one from the
 * configuration file, and last a folder under the data home. The fixture points a DirectorySources
 * at paths inside a temporary directory and moves the process into "start", so relative names
 * depend on when they are used. enterWorkingDirectory takes no sources, so its tests steer it
 * through ScopedVariable. Further groups cover parsing the configuration file, reading the
 * environment and finding the template manual.
 */
#include "platform/working_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

#include "support/named_cases.hpp"

// The 0x84, the CR LF pairs and the closing 0x1a make the later byte comparison fail if a copy
// converts characters, changes line ends or stops early.
const std::string kTemplate = "L\x84nge=  12345\r\nPASSWORT\r\nHandbuch\r\n\x1a";

// An environment variable set (or unset) for one test, restored after it.
class ScopedVariable {
  public:
    // nullopt removes the variable, while an empty string sets it to an empty value; the
    // environment tests need both.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // getenv's pointer may go stale once setenv runs, so the old value is copied before the
        // change.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset before is removed again, not left behind empty.
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class WorkingDirectoryTest : public ::testing::Test {
  protected:
    // Folders inside the temporary directory; the test starts in "start".
    WorkingDirectoryTest() {
        for (const char* folder : {"start", "klasse", "data", "vorlage"})
            fs::create_directory(dir.path() / folder);
        // A relative name, so it must be written before the next line moves the process into
        // "start".
        TempDir::write("vorlage/kalviren.doc", kTemplate);
        fs::current_path(dir.path() / "start");
        // Only the path is set; a test that writes no file there runs without a configured class
        // directory.
        sources.configFile = (dir.path() / "kalviren.conf").string();
        sources.dataHome = (dir.path() / "data").string();
        sources.templateManual = (dir.path() / "vorlage" / "kalviren.doc").string();
    }

    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    TempDir dir;
    DirectorySources sources;
};

// Both class sources are filled as well, so the upper-case manual in "start" has to beat each of
// them and match without regard to case.
TEST_F(WorkingDirectoryTest, CurrentDirectoryWithAManualComesFirstWhateverItsCase) {
    TempDir::write("KALVIREN.DOC", "x");
    sources.klasse = at("klasse");
    TempDir::write(sources.configFile, "KALVIREN_KLASSE=" + at("klasse") + "\n");
    WorkingDirectory chosen = resolveWorkingDirectory(sources);
    EXPECT_EQ(chosen.origin, DirectoryOrigin::Current);
    EXPECT_EQ(chosen.path, at("start"));
    EXPECT_FALSE(fs::exists(at("data/kalviren")));
}

// Something by the manual's name that is no usable manual keeps the start in
// the current directory, where the start-up check names it, instead of
// sending the pupil's runs to the class or the data folder unseen.
struct UnusableCase {
    const char* name;
    void (*make)(const char* path);
};

class UnusableManualHere : public WorkingDirectoryTest,
                           public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableManualHere, KeepsTheCurrentDirectory) {
    GetParam().make("Kalviren.doc");
    sources.klasse = at("klasse");
    // A usable manual in the class directory makes falling through to it the tempting wrong
    // answer.
    TempDir::write(at("klasse/kalviren.doc"), kTemplate);
    WorkingDirectory chosen = resolveWorkingDirectory(sources);
    EXPECT_EQ(chosen.origin, DirectoryOrigin::Current);
    EXPECT_EQ(chosen.path, at("start"));
    // With the class gone only the data folder is left to fall back on, and that must not happen
    // either.
    sources.klasse.clear();
    EXPECT_EQ(resolveWorkingDirectory(sources).origin, DirectoryOrigin::Current);
    EXPECT_FALSE(fs::exists(at("data/kalviren")));
}

// The loop and the dangling link make stat fail although the entry exists, so looking by stat
// alone would overlook them. A FIFO opened for reading waits for a writer, so a check that simply
// opens the file would hang here.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableManualHere,
    ::testing::Values(
        UnusableCase{"Directory", [](const char* p) { fs::create_directory(p); }},
        UnusableCase{"Fifo", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0644), 0); }},
        UnusableCase{"LinkToADevice", [](const char* p) { fs::create_symlink("/dev/null", p); }},
        UnusableCase{"LinkLoop", [](const char* p) { fs::create_symlink(p, p); }},
        UnusableCase{"DanglingLink", [](const char* p) { fs::create_symlink("fehlt", p); }},
        UnusableCase{"Unreadable",
                     [](const char* p) {
                         TempDir::write(p, kTemplate);
                         fs::permissions(p, fs::perms::none);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

struct OrderCase {
    const char* name;
    bool klasse, config;
    DirectoryOrigin origin;
    const char* path;  // inside the temporary directory
};

class WorkingDirectoryOrder : public WorkingDirectoryTest,
                              public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WorkingDirectoryOrder, TakesTheFirstSourceThatNamesOne) {
    const auto& c = GetParam();
    if (c.klasse) sources.klasse = at("klasse");
    // "konf" is not among the folders the fixture makes: a configured directory is returned even
    // though it does not exist.
    if (c.config) TempDir::write(sources.configFile, "KALVIREN_KLASSE=" + at("konf") + "\n");
    WorkingDirectory chosen = resolveWorkingDirectory(sources);
    EXPECT_EQ(chosen.origin, c.origin);
    EXPECT_EQ(chosen.path, at(c.path));
    EXPECT_EQ(fs::exists(at("data/kalviren")), c.origin == DirectoryOrigin::DataFolder);
}

INSTANTIATE_TEST_SUITE_P(Sources, WorkingDirectoryOrder,
                         ::testing::Values(OrderCase{"VariableBeforeConfigFile", true, true,
                                                     DirectoryOrigin::Klasse, "klasse"},
                                           OrderCase{"ConfigFile", false, true,
                                                     DirectoryOrigin::ConfigFile, "konf"},
                                           OrderCase{"DataFolderLast", false, false,
                                                     DirectoryOrigin::DataFolder, "data/kalviren"}),
                         [](const auto& info) { return std::string(info.param.name); });

// From "start", ../klasse is the sibling folder; the paths are compared as strings, so the result
// must be absolute and free of "..".
TEST_F(WorkingDirectoryTest, ARelativeClassDirectoryIsTakenFromTheCurrentOne) {
    sources.klasse = "../klasse";
    EXPECT_EQ(resolveWorkingDirectory(sources).path, at("klasse"));
}

TEST_F(WorkingDirectoryTest, NewDataFolderIsPrivateAndGetsTheTemplate) {
    sources.dataHome = at("data/neu/tiefer");  // folders above it are made too
    WorkingDirectory chosen = resolveWorkingDirectory(sources);
    ASSERT_EQ(chosen.path, at("data/neu/tiefer/kalviren"));
    struct stat st {};
    ASSERT_EQ(::stat(chosen.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string manual = chosen.path + "/kalviren.doc";
    EXPECT_EQ(TempDir::read(manual), kTemplate);
    ASSERT_EQ(::stat(manual.c_str(), &st), 0);
    // Group and others may read the file by its mode, but the 0700 folder keeps them from reaching
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(chosen.path), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

// The name differs in case from the template's, so an exact comparison would miss it and put a
// second manual beside it.
TEST_F(WorkingDirectoryTest, ExistingManualInTheDataFolderKeepsItsPassword) {
    fs::create_directory(at("data/kalviren"));
    TempDir::write(at("data/kalviren/Kalviren.doc"), "eigenes Passwort");
    resolveWorkingDirectory(sources);
    EXPECT_EQ(TempDir::read(at("data/kalviren/Kalviren.doc")), "eigenes Passwort");
    EXPECT_FALSE(fs::exists(at("data/kalviren/kalviren.doc")));
}

// A missing template is no failure: the folder is still made and chosen, just without a manual.
TEST_F(WorkingDirectoryTest, WithoutATemplateTheDataFolderStaysEmpty) {
    sources.templateManual = at("vorlage/fehlt.doc");
    WorkingDirectory chosen = resolveWorkingDirectory(sources);
    EXPECT_EQ(chosen.origin, DirectoryOrigin::DataFolder);
    EXPECT_TRUE(fs::is_directory(chosen.path));
    EXPECT_TRUE(fs::is_empty(chosen.path));
}

struct ConfigCase {
    const char* name;
    const char* text;
    const char* directory;
};

class ConfigFile : public ::testing::TestWithParam<ConfigCase> {
  protected:
    TempDir dir;
};

TEST_P(ConfigFile, NamesTheClassDirectory) {
    TempDir::write("kalviren.conf", GetParam().text);
    EXPECT_EQ(configuredDirectory("kalviren.conf"), GetParam().directory);
}

// A trailing comment is cut, so "/srv/k # 7b" gives /srv/k, while a blank inside quotes stays. The
// key must match whole: KALVIREN_KLASSEN is another key. A line without a key counts only as an
// absolute path, so "klasse" yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFile,
    ::testing::Values(
        ConfigCase{"Assignment", "KALVIREN_KLASSE=/srv/klasse-7b\n", "/srv/klasse-7b"},
        ConfigCase{"BlanksAndQuotes", "  KALVIREN_KLASSE = \"/srv/klasse 7b\"  \r\n",
                   "/srv/klasse 7b"},
        ConfigCase{"CommentsAndBlankLinesFirst",
                   "# Klasse des Raums 12\n\n   \nKALVIREN_KLASSE=/srv/k # 7b\n", "/srv/k"},
        ConfigCase{"BarePath", "/srv/klasse-7b\n", "/srv/klasse-7b"},
        ConfigCase{"FirstEntryWins", "KALVIREN_KLASSE=/a\nKALVIREN_KLASSE=/b\n", "/a"},
        ConfigCase{"EmptyValueIsSkipped", "KALVIREN_KLASSE=\nKALVIREN_KLASSE=/b\n", "/b"},
        ConfigCase{"OtherKeysAndRelativeLinesAreNot", "KLASSE=/a\nKALVIREN_KLASSEN=/b\nklasse\n",
                   ""},
        ConfigCase{"OnlyComments", "# KALVIREN_KLASSE=/a\n", ""}, ConfigCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFileMissing, NamesNothing) {
    TempDir dir;
    EXPECT_EQ(configuredDirectory("fehlt.conf"), "");
}

struct EnvironmentCase {
    const char* name;
    std::optional<std::string> xdgDataHome, home;
    std::string dataHome;
};

class SourcesFromEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(SourcesFromEnvironment, FollowTheDataFolderConvention) {
    const auto& c = GetParam();
    ScopedVariable xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedVariable home("HOME", c.home);
    ScopedVariable klasse("KALVIREN_KLASSE", "/srv/klasse");
    DirectorySources sources = sourcesFromEnvironment();
    EXPECT_EQ(sources.dataHome, c.dataHome);
    EXPECT_EQ(sources.klasse, "/srv/klasse");
    EXPECT_EQ(sources.configFile, "/etc/kalviren.conf");
}

// An empty or relative XDG_DATA_HOME falls back to HOME: with "daten" and /home/tom the result is
// /home/tom/.local/share, not a path under the current directory.
INSTANTIATE_TEST_SUITE_P(
    Variables, SourcesFromEnvironment,
    ::testing::Values(
        EnvironmentCase{"XdgDataHome", "/var/daten", "/home/tom", "/var/daten"},
        EnvironmentCase{"HomeWithoutXdg", std::nullopt, "/home/tom", "/home/tom/.local/share"},
        EnvironmentCase{"EmptyXdgCountsAsUnset", "", "/home/tom", "/home/tom/.local/share"},
        EnvironmentCase{"RelativeXdgIsIgnored", "daten", "/home/tom", "/home/tom/.local/share"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingDirectoryTest, EnteringTheClassDirectoryMakesItCurrent) {
    // The variable ranks before the configuration file, so an /etc/kalviren.conf on the machine
    // cannot change the outcome.
    ScopedVariable klasse("KALVIREN_KLASSE", at("klasse"));
    TempDir::write(at("klasse/kalviren.doc"), kTemplate);
    WorkingDirectory chosen;
    ASSERT_TRUE(enterWorkingDirectory(chosen));
    EXPECT_EQ(chosen.origin, DirectoryOrigin::Klasse);
    EXPECT_EQ(fs::current_path(), at("klasse"));
}

// The path is filled in even on failure, so the caller can name the missing directory; there is no
// fallback to the data folder, and nothing is created.
TEST_F(WorkingDirectoryTest, AMissingClassDirectoryIsNamedNotReplaced) {
    ScopedVariable klasse("KALVIREN_KLASSE", at("fehlt"));
    WorkingDirectory chosen;
    EXPECT_FALSE(enterWorkingDirectory(chosen));
    EXPECT_EQ(chosen.path, at("fehlt"));
    EXPECT_EQ(fs::current_path(), at("start"));
    EXPECT_FALSE(fs::exists(at("fehlt")));
}

// First only the installation's copy exists, found by going from usr/bin to usr/share/kalviren;
// then a manual beside the program is added and takes precedence.
TEST(TemplateManual, BesideTheProgramElseInItsInstallationsDataFolder) {
    TempDir dir;
    fs::create_directories("usr/bin");
    fs::create_directories("usr/share/kalviren");
    TempDir::write("usr/bin/kalviren", "");
    TempDir::write("usr/share/kalviren/kalviren.doc", kTemplate);
    std::string program = (dir.path() / "usr/bin/kalviren").string();
    EXPECT_EQ(templateManualFor(program),
              (dir.path() / "usr/share/kalviren/kalviren.doc").string());
    TempDir::write("usr/bin/kalviren.doc", kTemplate);
    EXPECT_EQ(templateManualFor(program), (dir.path() / "usr/bin/kalviren.doc").string());
}

TEST(RunningProgram, IsTheExecutableItself) {
    std::string path = executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).filename(), "test_platform");
    EXPECT_EQ(fs::file_size(runningProgramFile()), fs::file_size(path));
}

}  // namespace
}  // namespace kal::platform
