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

bool shows(const PtySession& s, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
        if (s.rowText(row).find(text) != std::string::npos) return true;
    return false;
}

// The teacher sets up a class with the installed tool from the installed
// template, a pupil practises there, and the overview shows the run.
TEST_F(InstalledLayout, TheTeachersToolSetsUpAClassAndShowsItsRuns) {
    fs::path tool = root / "usr/bin/kalviren-klasse";
    ASSERT_TRUE(fs::is_regular_file(tool)) << tool;
    OtherDirectory parent;
    fs::path klasse = parent.path() / "klasse";
    SessionOptions setUp;
    setUp.arguments = {"einrichten", klasse.string()};
    auto t = PtySession::start(tool.string(), setUp);
    ASSERT_TRUE(t->waitFor([&] { return shows(*t, "Lehrer-Paßwort:"); })) << t->screenDump();
    t->type("geheim1\r");
    ASSERT_TRUE(t->waitFor([&] { return shows(*t, "wiederholen:"); })) << t->screenDump();
    t->type("geheim1\r");
    ASSERT_EQ(t->waitExit().status, 0) << t->screenDump();
    std::string doc = contents(klasse / "kalviren.doc");
    std::string shipped = contents(manual);
    EXPECT_EQ(doc.substr(0, doc.find('\n')), shipped.substr(0, shipped.find('\n')));

    SessionOptions pupil;
    pupil.environment = {"KALVIREN_KLASSE=" + klasse.string()};
    auto s = PtySession::start(program.string(), pupil);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    practiseOneTask(*s);

    SessionOptions overview;
    overview.arguments = {"uebersicht", klasse.string()};
    auto o = PtySession::start(tool.string(), overview);
    EXPECT_EQ(o->waitExit().status, 0);
    o->settle();
    // Tom: one run of one task, abandoned.
    EXPECT_TRUE(shows(*o, "Tom      1        1       0       1   0,0 %")) << o->screenDump();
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
