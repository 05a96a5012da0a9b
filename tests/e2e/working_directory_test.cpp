// Which directory the program works in, through a real terminal: the class
// directory keeps the manual and the pupils' records wherever the program lies.
#include <gtest/gtest.h>

#include <filesystem>

#include "class_directory.hpp"

namespace kal::e2e {
namespace {

namespace fs = std::filesystem;

TEST(WorkingDirectory, WithoutAManualHereTheDataFolderIsMadeFromTheTemplate) {
    auto s = PtySession::start(programPath());
    // The menu is the sign that start-up is over; looking for the folder earlier could race with
    // the program.
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    fs::path folder = fs::path(s->directory()) / "daten" / "kalviren";
    EXPECT_EQ(contents(folder / "kalviren.doc"), contents(manualPath()));
    // The manual belongs in the data folder alone, not beside it in the start directory.
    EXPECT_FALSE(fs::exists(fs::path(s->directory()) / "kalviren.doc"));
}

TEST(WorkingDirectory, TheClassDirectoryOfTheEnvironmentKeepsTheRecords) {
    OtherDirectory klasse;
    // The manual has to be in place before the start, since a class directory without it ends in
    // the message tested below.
    fs::copy_file(manualPath(), klasse.path() / "kalviren.doc");
    SessionOptions options;
    options.environment = {"KALVIREN_KLASSE=" + klasse.path().string()};
    auto s = PtySession::start(programPath(), options);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    // A record exists only once a task has been worked on, so the file counts below need this
    // step.
    practiseOneTask(*s);
    EXPECT_EQ(resultFiles(klasse.path()).size(), 1u);
    EXPECT_TRUE(resultFiles(s->directory()).empty());
    EXPECT_FALSE(fs::exists(fs::path(s->directory()) / "daten"));
}

TEST(WorkingDirectory, AMissingClassDirectoryIsNamedAndAKeyEnds) {
    OtherDirectory parent;
    // The parent is real but this child is never created, so the path is certain to be missing.
    std::string missing = (parent.path() / "klasse-7b").string();
    SessionOptions options;
    options.environment = {"KALVIREN_KLASSE=" + missing};
    auto s = PtySession::start(programPath(), options);
    ASSERT_TRUE(s->waitForText(3, 1, "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + missing))
        << s->screenDump();
    EXPECT_EQ(s->text(5, 1, 32), "Eine Taste beendet das Programm.");
    s->type("x");
    ExitInfo exit = s->waitExit();
    // The exit details are worth reading only once the process has really finished.
    ASSERT_TRUE(exit.finished);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 1);
    // Naming the missing directory must not create it.
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace kal::e2e
