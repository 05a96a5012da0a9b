/*
 * Tests how file names held as CP437 bytes are turned into names on disk and back, and how a file
 * is found whatever the case of its name. The disk tests hold a WorkDir and then use bare relative
 * names, so they depend on the current directory. Lookup runs as a table: a case creates its files
 * and directories first, then one query goes through both findFile and pathForFile.
 */
#include "platform/devices/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "results/work_dir.hpp"

namespace kal::platform {
namespace {

using namespace kal::literals;
using test::WorkDir;

TEST(FileNames, Cp437OnDiskIsUtf8AndOldNamesReadAsCp437) {
    EXPECT_EQ(diskFileName("J\x81rgen.erg"), "Jürgen.erg");
    EXPECT_EQ(diskFileName("Gro\xe1.erg"), "Groß.erg");
    EXPECT_EQ(programFileName("Jürgen.erg"), "J\x81rgen.erg");
    // The lone 81h is a UTF-8 continuation byte with no lead byte, so the name cannot be UTF-8 and
    // is taken as CP437 already.
    EXPECT_EQ(programFileName("J\x81rgen.erg"), "J\x81rgen.erg");  // not UTF-8
    EXPECT_EQ(foldedFileName("jürgen-ärger.erg"_cp), "JÜRGEN-ÄRGER.ERG"_cp);
    EXPECT_EQ(foldedFileName("groß.erg"_cp), "GROß.ERG"_cp);
}

struct FindCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::string query;  // CP437
    std::string found;  // on disk
};

class FindFile : public ::testing::TestWithParam<FindCase> {
  protected:
    WorkDir dir;
};

TEST_P(FindFile, IgnoresCaseByCp437Rules) {
    for (const auto& name : GetParam().files) WorkDir::write(name, "x");
    for (const auto& name : GetParam().directories) mkdir(name.c_str(), 0755);
    EXPECT_EQ(findFile(GetParam().query), GetParam().found);
    // pathForFile gives a name even when nothing matches, namely the query turned into UTF-8:
    // Gro\xe1.erg becomes Groß.erg although GROSS.ERG exists.
    std::string expectedPath =
        GetParam().found.empty() ? diskFileName(GetParam().query) : GetParam().found;
    EXPECT_EQ(pathForFile(GetParam().query), expectedPath);
}

// ExactFirst needs a case-sensitive file system, as its three names differ in case alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFile,
    ::testing::Values(
        FindCase{"OtherCase", {"tom.erg"}, {}, "TOM.ERG", "tom.erg"},
        FindCase{"ExactFirst", {"TOM.ERG", "Tom.erg", "tom.erg"}, {}, "Tom.erg", "Tom.erg"},
        FindCase{"Umlaut", {"jürgen.erg"}, {}, "J\x9aRGEN.ERG", "jürgen.erg"},
        FindCase{"OldCp437Name", {"J\x9aRGEN.ERG"}, {}, "j\x81rgen.erg", "J\x9aRGEN.ERG"},
        FindCase{"RegularBeforeDirectory", {"tom.Erg"}, {"TOM.ERG"}, "Tom.erg", "tom.Erg"},
        FindCase{"DirectoryWhenAlone", {}, {"TOM.ERG"}, "Tom.erg", "TOM.ERG"},
        FindCase{"Missing", {"tim.erg", "tom.erg.bak"}, {}, "Tom.erg", ""},
        FindCase{"SharpSIsNoSs", {"GROSS.ERG"}, {}, "Gro\xe1.erg", ""}),
    [](const auto& info) { return std::string(info.param.what); });

// Links are never listed, not even to a regular file: the list uses lstat.
TEST(ListFiles, GivesNormalFilesOfTheExtensionInAnyCase) {
    WorkDir dir;
    for (const char* name :
         {"a.erg", "B.ERG", "c.Erg", "jürgen.erg", "d.txt", ".e.erg", "erg", ".erg", "x.erg.txt"})
        WorkDir::write(name, "x");
    mkdir("f.erg", 0755);
    symlink("a.erg", "g.erg");
    symlink("missing", "h.erg");
    symlink("f.erg", "i.erg");
    std::vector<std::string> names, diskNames;
    for (const auto& entry : listFiles("erg", 100)) {
        names.push_back(entry.name);
        diskNames.push_back(entry.diskName);
    }
    // Directory order is not fixed, so both lists are sorted; by byte value the capital B comes
    // before a.
    std::sort(names.begin(), names.end());
    std::sort(diskNames.begin(), diskNames.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.ERG", "a.erg", "c.Erg", "j\x81rgen.erg"}));
    EXPECT_EQ(diskNames, (std::vector<std::string>{"B.ERG", "a.erg", "c.Erg", "jürgen.erg"}));
    EXPECT_EQ(listFiles("ERG", 2).size(), 2u);
    EXPECT_TRUE(listFiles("doc", 100).empty());
}

TEST(CurrentDirectory, IsCp437Text) {
    WorkDir dir;
    std::string base = std::filesystem::current_path().string();
    EXPECT_EQ(currentDirectoryText(), base);
    for (const char* sub : {"Jürgen", "J\x81rgen"}) {
        std::filesystem::create_directory(sub);
        std::filesystem::current_path(sub);
        EXPECT_EQ(currentDirectoryText(), base + "/J\x81rgen") << sub;
        // Going back up puts the second directory beside the first; otherwise its text would hold
        // both names.
        std::filesystem::current_path(base);
    }
}

}  // namespace
}  // namespace kal::platform
