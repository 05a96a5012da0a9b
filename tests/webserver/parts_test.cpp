// The server's command line, what a page may send on, and its page files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "webserver/options.hpp"
#include "webserver/page_input.hpp"
#include "webserver/site.hpp"

namespace kal {
namespace {

#include "support/named_cases.hpp"

namespace fs = std::filesystem;

// The command line

struct ClassDirs {
    // Has to stay the first member: the two paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    test::TempDir temp;  // the current directory, holding kalviren.doc
    std::string withManual = (temp.path() / "7b").string();
    std::string withoutManual = (temp.path() / "leer").string();
    // Only 7b gets a manual; leer stays without one for the refusal case. The current directory
    // has its own, so that a command line without --klasse finds a class there.
    ClassDirs() {
        fs::create_directory(withManual);
        fs::create_directory(withoutManual);
        std::ofstream(fs::path(withManual) / "kalviren.doc") << "x";
        std::ofstream(temp.path() / "kalviren.doc") << "x";
    }
    // The tables of cases are built before a temporary directory exists, so they write DIR and
    // LEER, which are replaced here. "7b=DIR" becomes "7b=" and the full path of the directory
    // with the manual.
    std::vector<std::string> expand(std::vector<std::string> args) const {
        for (auto& arg : args) {
            if (auto at = arg.find("DIR"); at != std::string::npos) arg.replace(at, 3, withManual);
            if (auto at = arg.find("LEER"); at != std::string::npos)
                arg.replace(at, 4, withoutManual);
        }
        return args;
    }
};

struct WrongCase {
    const char* name;
    std::vector<std::string> args;
    // Tells a command line that is wrong in itself (UsageError) from a well-formed one whose class
    // directory cannot be used (Failure).
    bool usage;  // else a failure (exit 1)
};

class WrongCommandLines : public testing::TestWithParam<WrongCase> {};

TEST_P(WrongCommandLines, AreRefused) {
    ClassDirs dirs;
    auto args = dirs.expand(GetParam().args);
    if (GetParam().usage)
        EXPECT_THROW(web::parseCommandLine(args), web::UsageError);
    else
        EXPECT_THROW(web::parseCommandLine(args), web::Failure);
}

// The cases with a wrong class name point to the good directory, so that only the name can be the
// reason for the refusal. 65536 is one above the highest port. The name "status" is refused
// because the class would take the path of the server's own /status page. class_twice repeats even
// the directory, so the name alone makes the double.
INSTANTIATE_TEST_SUITE_P(
    Options, WrongCommandLines,
    testing::Values(WrongCase{"unknown_option", {"--port", "80"}, true},
                    WrongCase{"positional", {"DIR"}, true},
                    WrongCase{"missing_value", {"--sitzungen"}, true},
                    WrongCase{"twice", {"--sitzungen", "3", "--sitzungen", "4"}, true},
                    WrongCase{"no_port", {"--listen", "127.0.0.1"}, true},
                    WrongCase{"port_too_big", {"--listen", "127.0.0.1:65536"}, true},
                    WrongCase{"port_not_a_number", {"--listen", "127.0.0.1:http"}, true},
                    WrongCase{"ipv6_without_brackets", {"--listen", "::1:8080"}, true},
                    WrongCase{"no_address", {"--listen", ":8080"}, true},
                    WrongCase{"host_name", {"--listen", "localhost:8080"}, true},
                    WrongCase{"bad_ipv6", {"--listen", "[::g]:8080"}, true},
                    WrongCase{"no_sessions", {"--sitzungen", "0"}, true},
                    WrongCase{"hold_not_a_number", {"--halten", "bald"}, true},
                    WrongCase{"hold_negative", {"--halten", "-1"}, true},
                    WrongCase{"ping_zero", {"--ping", "0"}, true},
                    WrongCase{"class_without_dir", {"--klasse", "7b"}, true},
                    WrongCase{"class_empty_dir", {"--klasse", "7b="}, true},
                    WrongCase{"class_empty_name", {"--klasse", "=DIR"}, true},
                    WrongCase{"class_name_slash", {"--klasse", "7/b=DIR"}, true},
                    WrongCase{"class_name_dot_dot", {"--klasse", "..=DIR"}, true},
                    WrongCase{"class_name_umlaut", {"--klasse", "kläs=DIR"}, true},
                    WrongCase{
                        "class_name_too_long", {"--klasse", std::string(33, 'k') + "=DIR"}, true},
                    WrongCase{"class_name_of_the_server", {"--klasse", "status=DIR"}, true},
                    WrongCase{"class_twice", {"--klasse", "7b=DIR", "--klasse", "7b=DIR"}, true},
                    WrongCase{"class_dir_without_manual", {"--klasse", "7b=LEER"}, false},
                    WrongCase{"class_dir_missing", {"--klasse", "7b=/nicht/vorhanden"}, false}));

TEST(CommandLine, DefaultsAndTheClassOfTheWorkingDirectory) {
    // Needed although the arguments are empty: the object makes the current directory one with a
    // manual, and that becomes the only class.
    ClassDirs dirs;
    web::Settings settings = web::parseCommandLine({});
    EXPECT_EQ(settings.address, "127.0.0.1");
    EXPECT_EQ(settings.port, 8080);
    EXPECT_EQ(settings.sessions, 200);
    EXPECT_EQ(settings.hold, std::chrono::minutes(5));
    EXPECT_EQ(settings.ping, std::chrono::seconds(30));
    ASSERT_EQ(settings.classes.size(), 1u);
    // A class without a name sits at the root; a named one gets its name between slashes, as in
    // "/7b/".
    EXPECT_EQ(settings.classes[0].prefix(), "/");
    // Settings hold the canonical path, so the expected one must have its links resolved too.
    EXPECT_EQ(settings.classes[0].directory, fs::canonical(dirs.temp.path()).string());
}

TEST(CommandLine, EveryOptionTaken) {
    ClassDirs dirs;
    web::Settings settings = web::parseCommandLine(
        dirs.expand({"--listen", "[::1]:9000", "--klasse", "7b=DIR", "--klasse=7c-2=DIR",
                     "--sitzungen=30", "--halten", "2", "--ping", "5", "--programm", "prog"}));
    EXPECT_EQ(settings.address, "::1");
    EXPECT_EQ(settings.port, 9000);
    ASSERT_EQ(settings.classes.size(), 2u);
    EXPECT_EQ(settings.classes[0].prefix(), "/7b/");
    EXPECT_EQ(settings.classes[1].prefix(), "/7c-2/");
    EXPECT_EQ(settings.classes[0].directory, fs::canonical(dirs.withManual).string());
    EXPECT_EQ(settings.sessions, 30);
    EXPECT_EQ(settings.hold, std::chrono::minutes(2));
    EXPECT_EQ(settings.ping, std::chrono::seconds(5));
    // A program given by its bare name comes back with a directory in front.
    EXPECT_TRUE(settings.program.ends_with("/prog"));
}

TEST(CommandLine, HoldInSecondsForTests) {
    ClassDirs dirs;
    // A plain number for --halten means minutes; the suffix s makes it seconds. Zero is valid
    // here, unlike for --ping and --sitzungen.
    EXPECT_EQ(web::parseCommandLine({"--halten", "3s"}).hold, std::chrono::seconds(3));
    EXPECT_EQ(web::parseCommandLine({"--halten", "0"}).hold, std::chrono::seconds(0));
}

TEST(CommandLine, HelpNeedsNoClass) {
    // This directory holds no manual, so there is no class to fall back on; help has to be
    // answered all the same.
    test::TempDir empty;
    EXPECT_TRUE(web::parseCommandLine({"--help"}).help);
}

// What a page may send on

std::string keys(int n) {
    std::string out;
    // A key record is two bytes, the tag 0x10 and the character, so keys(200) is 400 bytes long.
    // The letters start again at a after z.
    for (int i = 0; i < n; ++i) out += std::string("\x10") + static_cast<char>('a' + i % 26);
    return out;
}

struct RecordCase {
    const char* name;
    std::string message;
    std::string admitted;
};

class PageRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(PageRecords, OnlyInputRecordsGoOn) {
    // Each case gets a fresh bucket, so none is cut short by keys that another has spent.
    web::KeyBucket bucket;
    EXPECT_EQ(web::admittedRecords(GetParam().message, bucket, web::KeyBucket::Clock::now()),
              GetParam().admitted);
}

using namespace std::string_literals;
// The tag fixes the length of a record: 0x10 and 0x11 are followed by one byte, 0x12 by three and
// 0x13 by none. In cut_off_mouse 0x13 passes, then 0x12 finds only two bytes and is dropped. After
// an unknown tag the start of the next record cannot be known, so the valid "\x10r" behind it is
// lost as well. The s suffix keeps the zero byte in screen_record_dropped, where a plain literal
// would end.
INSTANTIATE_TEST_SUITE_P(
    Tags, PageRecords,
    testing::Values(RecordCase{"key", "\x10q"s, "\x10q"s},
                    RecordCase{"every_input_record", "\x10q\x11\x3b\x12\x01\x05\x07\x13"s,
                               "\x10q\x11\x3b\x12\x01\x05\x07\x13"s},
                    RecordCase{"stops_at_unknown_tag", "\x10q\x20zz\x10r"s, "\x10q"s},
                    RecordCase{"server_notice_dropped", "\xF0\x01text"s, ""},
                    RecordCase{"program_records_dropped", "\x06\x03x.pdf"s, ""},
                    RecordCase{"screen_record_dropped", "\x01\x01\x50\x00"s, ""},
                    RecordCase{"cut_off_mouse", "\x13\x12\x01\x05"s, "\x13"s},
                    RecordCase{"cut_off_key", "\x10"s, ""}, RecordCase{"empty", "", ""}));

TEST(KeyCap, BurstPassesThenTheRateRefills) {
    // The bucket refills at 40 keys a second and holds at most 80. The time is passed in, so the
    // test need not wait.
    web::KeyBucket bucket(40, 80);
    auto start = web::KeyBucket::Clock::now();
    // Sizes are in bytes, two for each key: of 200 keys the first 80 pass and leave the bucket
    // empty, so ten more at the same moment yield nothing.
    EXPECT_EQ(web::admittedRecords(keys(200), bucket, start).size(), 2u * 80);
    EXPECT_EQ(web::admittedRecords(keys(10), bucket, start).size(), 0u);
    auto later = start + std::chrono::milliseconds(500);
    // Half a second at 40 a second refills 20 keys.
    EXPECT_EQ(web::admittedRecords(keys(100), bucket, later).size(), 2u * 20);
    auto muchLater = later + std::chrono::hours(1);
    // An hour would refill 144000 keys, but the bucket stops at 80.
    EXPECT_EQ(web::admittedRecords(keys(200), bucket, muchLater).size(), 2u * 80);
}

// The page's files

TEST(PageFiles, RegularFilesUnderTheFolderWithoutLinksOrDotFiles) {
    test::TempDir temp;
    fs::create_directories("web/img");
    fs::create_directories("web/.git");
    std::ofstream("web/index.html") << "<html>";
    std::ofstream("web/img/a.png") << "png";
    std::ofstream("web/.geheim") << "x";
    std::ofstream("web/.git/config") << "x";
    // Lies outside the folder; the link inside web leads to it and would publish it if links were
    // followed.
    std::ofstream("passwort") << "geheim";
    fs::create_symlink(temp.path() / "passwort", "web/verweis.txt");
    web::PageFiles files;
    std::string error;
    ASSERT_TRUE(web::loadPageFiles("web", files, error)) << error;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    // The names are relative to the folder, use '/' and come in sorted order, so img/ stands
    // before index.html.
    EXPECT_EQ(names, (std::vector<std::string>{"img/a.png", "index.html"}));
    EXPECT_EQ(files["img/a.png"], "png");
}

TEST(PageFiles, FolderWithoutIndexIsRefusedWithAReason) {
    test::TempDir temp;
    fs::create_directories("web");
    web::PageFiles files;
    std::string error;
    EXPECT_FALSE(web::loadPageFiles("web", files, error));
    EXPECT_NE(error.find("index.html"), std::string::npos);
    // Here the folder itself is missing, while above it existed without an index.html; the two
    // reasons are worded differently.
    EXPECT_FALSE(web::loadPageFiles("fehlt", files, error));
    EXPECT_NE(error.find("Seitendateien"), std::string::npos);
}

TEST(PageFiles, FontAndPaletteAreTheWindowsOwn) {
    test::TempDir temp;
    fs::create_directories("web");
    std::ofstream("web/index.html") << "<html>";
    web::Site site;
    std::string error;
    // The font is read from the system's console fonts, so this test needs that file to be
    // installed.
    ASSERT_TRUE(web::loadSite("web", "/usr/share/consolefonts/default8x16.psf.gz", site, error))
        << error;
    // 256 characters of 16 rows with one byte each make 4096 bytes; 16 colours of three bytes make
    // 48. ASSERT stops here on a wrong size, because substr throws when it starts past the end.
    ASSERT_EQ(site.font.size(), 4096u);
    ASSERT_EQ(site.palette.size(), 48u);
    // Colour 1 is the PC's blue, colour 14 its yellow.
    EXPECT_EQ(site.palette.substr(3, 3), "\x00\x00\xAA"s);
    // Colour n starts at byte 3n, so colour 14 is at 42.
    EXPECT_EQ(site.palette.substr(42, 3), "\xFF\xFF\x55"s);
    // 'A' has rows lit, the blank none.
    EXPECT_NE(site.font.substr('A' * 16, 16), std::string(16, '\0'));
    // The glyph of a character starts at 16 times its code, which is 512 for the blank.
    EXPECT_EQ(site.font.substr(' ' * 16, 16), std::string(16, '\0'));
}

}  // namespace
}  // namespace kal
