// The package's files unpacked into a folder, the program started there
// through a real terminal: it finds its template, measures itself as
// installed, and keeps a class's records in the class directory.
//
//   kal_installed_layout_test ROOT     (scripts/check_package.sh runs it)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "class_directory.hpp"

namespace kal::e2e {
namespace {

fs::path root;

class InstalledLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        program = root / "usr/bin/kalviren";
        manual = root / "usr/share/kalviren/kalviren.doc";
        ASSERT_TRUE(fs::is_regular_file(program)) << program;
        ASSERT_TRUE(fs::is_regular_file(manual)) << manual;
    }
    fs::path program, manual;
};

TEST_F(InstalledLayout, AClassDirectoryFromTheTemplateKeepsTheRecord) {
    OtherDirectory klasse;
    fs::copy_file(manual, klasse.path() / "kalviren.doc");
    SessionOptions options;
    options.environment = {"KALVIREN_KLASSE=" + klasse.path().string()};
    auto s = PtySession::start(program.string(), options);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    practiseOneTask(*s);
    EXPECT_EQ(resultFiles(klasse.path()).size(), 1u);
}

TEST_F(InstalledLayout, TheFirstStartMakesTheDataFolderFromTheInstalledTemplate) {
    auto s = PtySession::start(program.string());
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_EQ(contents(fs::path(s->directory()) / "daten/kalviren/kalviren.doc"), contents(manual));
}

}  // namespace
}  // namespace kal::e2e

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    kal::e2e::root = argv[1];
    return RUN_ALL_TESTS();
}
