// Which directory the program works in, through a real terminal: the class
// directory keeps the manual and the pupils' records wherever the program lies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "class_directory.hpp"

namespace kal::e2e {
namespace {

namespace fs = std::filesystem;

TEST(WorkingDirectory, WithoutAManualHereTheDataFolderIsMadeFromTheTemplate) {
    auto s = PtySession::start(programPath());
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    // The start directory holds no manual at first. The program is expected to make daten/kalviren
    // below it and put a copy there that equals the template byte for byte.
    fs::path folder = fs::path(s->directory()) / "daten" / "kalviren";
    EXPECT_EQ(contents(folder / "kalviren.doc"), contents(manualPath()));
    // The copy belongs in the data folder alone, so the start directory must stay without a
    // manual.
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
    // One practised task gives exactly one record, in the named directory. The two checks after it
    // rule out a second copy where the program was started and a data folder made on the side.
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
    EXPECT_EQ(s->text(5, 1, 32), "Eine Taste beendet das Programm.");
    s->type("x");
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 1);
    // The program only names the missing directory in its message and must not create it.
    EXPECT_FALSE(fs::exists(missing));
}

// Something called kalviren.doc here that is no readable file ends the start
// naming this directory, even with a class directory in the environment:
// the pupil's runs never land where the teacher does not look.
struct UnusableCase {
    const char* name;
    // Gets the full path of kalviren.doc in the start directory and puts the obstacle there. As a
    // plain function pointer it takes only lambdas without captures.
    void (*make)(const fs::path& path);
};

#include "../support/named_cases.hpp"

class UnusableManualHere : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableManualHere, IsNamedAndAKeyEnds) {
    OtherDirectory klasse;
    // The class directory of the environment is complete here, so a start that fell back to it
    // would succeed. The expected message names the start directory instead.
    fs::copy_file(manualPath(), klasse.path() / "kalviren.doc");
    SessionOptions options;
    options.environment = {"KALVIREN_KLASSE=" + klasse.path().string()};
    // The obstacle has to lie in the session's own directory, so it is made in a callback that
    // receives that path.
    options.prepare = [make = GetParam().make](const std::string& here) {
        make(fs::path(here) / "kalviren.doc");
    };
    auto s = PtySession::start(programPath(), options);
    ASSERT_TRUE(
        s->waitForText(3, 1, "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + s->directory()))
        << s->screenDump();
    s->type("x");
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_EQ(exit.status, 1);
    EXPECT_FALSE(fs::exists(fs::path(s->directory()) / "daten"));
}

// A link to a device can be opened but is no regular file, opening a fifo for reading can block
// until a writer comes, and a link to itself cannot be resolved. The case names become part of the
// test names, which is why they hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableManualHere,
    ::testing::Values(
        UnusableCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }},
        UnusableCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        UnusableCase{"LinkToADevice",
                     [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        UnusableCase{"LinkLoop", [](const fs::path& p) { fs::create_symlink(p, p); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal::e2e
