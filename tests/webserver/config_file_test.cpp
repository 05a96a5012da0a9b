/*
 * Checks how settings are read from a file and merged with the command line. The first tests call
 * readConfigFile and parseConfigText directly and compare the records of key, value and line
 * number, or the whole German error text. The later ones use a fixture that writes web.conf into a
 * temporary directory and hands it to parseCommandLine with --konfig, so that values from both
 * sources meet in one Settings. Relative names rely on a living TempDir being the current
 * directory.
 */
#include "webserver/config_file.hpp"

#include "webserver/options.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace kal::web {
namespace {

#include "support/named_cases.hpp"

TEST(ConfigFile, TheShippedFileIsReadWhole) {
    auto lines = readConfigFile(std::string(KAL_SOURCE_DIR) + "/packaging/kalviren-web.conf");
    std::vector<std::string> keys;
    for (const auto& line : lines) keys.push_back(line.key);
    // The reader puts two dashes before a key to make it the option of that name;
    // DashesAreNoPartOfTheKey shows that the file itself must leave them out.
    EXPECT_EQ(keys, (std::vector<std::string>{"--listen", "--proxy", "--sitzungen", "--halten",
                                              "--ablauf"}));
    EXPECT_EQ(lines[0].value, "127.0.0.1:8080");
}

TEST(ConfigFile, KeepsOrderValuesAndLineNumbers) {
    auto lines = parseConfigText(
        "# Klassen\n\nklasse = 7a=/srv/kalviren/7a  # Raum 12\n  klasse=\"7b=/srv/k 7b\"\r\n"
        "sitzungen=300\n",
        "k.conf");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].key, "--klasse");
    // Only the first '=' splits key from value, so the second one stays; the blanks around the
    // value and the trailing comment are cut off.
    EXPECT_EQ(lines[0].value, "7a=/srv/kalviren/7a");
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(lines[1].value, "7b=/srv/k 7b");
    EXPECT_EQ(lines[2].key, "--sitzungen");
    EXPECT_EQ(lines[2].line, 5);
}

struct WrongCase {
    const char* name;
    const char* text;
    const char* message;
};

class WrongConfigLine : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongConfigLine, IsNamedWithItsNumber) {
    try {
        // The path only has to appear in the message; the text to parse is the first argument.
        parseConfigText(GetParam().text, "/etc/kalviren-web.conf");
        FAIL() << "accepted";
    } catch (const ConfigError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// In EmptyValue the comment is cut off before the value is judged, so "halten=  # bald" has none.
// NoEquals has a good first line to show that the number is that of the wrong one.
INSTANTIATE_TEST_SUITE_P(
    Lines, WrongConfigLine,
    ::testing::Values(
        WrongCase{"NoEquals", "listen=1.2.3.4:80\nklasse 7b\n",
                  "/etc/kalviren-web.conf, Zeile 2: SCHLÜSSEL=WERT erwartet, nicht »klasse 7b«"},
        WrongCase{"UnknownKey", "# x\nsitzung=3\n",
                  "/etc/kalviren-web.conf, Zeile 2: unbekannte Einstellung »sitzung«"},
        WrongCase{"TestOptionsStayOnTheCommandLine", "programm=/bin/sh\n",
                  "/etc/kalviren-web.conf, Zeile 1: unbekannte Einstellung »programm«"},
        WrongCase{"DashesAreNoPartOfTheKey", "--listen=1.2.3.4:80\n",
                  "/etc/kalviren-web.conf, Zeile 1: unbekannte Einstellung »--listen«"},
        WrongCase{"EmptyValue", "halten=  # bald\n",
                  "/etc/kalviren-web.conf, Zeile 1: »halten« braucht einen Wert"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFile, AFileThatCannotBeReadIsNamed) {
    test::TempDir dir;
    // On Linux a directory can be opened for reading and fails only at the read, which makes it a
    // different case from the missing file.
    std::filesystem::create_directory("ordner");
    for (const char* path : {"fehlt.conf", "ordner"}) {
        try {
            readConfigFile(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const ConfigError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("Die Datei ") + path + " ist nicht lesbar");
        }
    }
}

// A settings file beside two class directories, each with its manual.
class SettingsFile : public ::testing::Test {
  protected:
    // The member dir is built before this body runs, so the relative names land in the temporary
    // directory.
    SettingsFile() {
        for (const char* name : {"a", "b"}) {
            std::filesystem::create_directory(name);
            test::TempDir::write(std::string(name) + "/kalviren.doc", "Handbuch\n");
        }
    }
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }
    Settings parse(const std::string& text, std::vector<std::string> args = {}) {
        test::TempDir::write("web.conf", text);
        args.insert(args.begin(), {"--konfig", "web.conf"});
        return parseCommandLine(args);
    }
    // Gives the text of the exception, or an empty string when parse accepts the text, which then
    // matches no expected message.
    std::string failure(const std::string& text) {
        try {
            parse(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    test::TempDir dir;
};

TEST_F(SettingsFile, TheCommandLineWinsAndClassesAddUp) {
    Settings settings =
        parse("sitzungen=300\nhalten=7\nablauf=3\nproxy=127.0.0.1\nklasse=a=" + at("a") + "\n",
              {"--sitzungen", "5", "--klasse", "b=" + at("b")});
    // Both sources set the sessions, 300 in the file and 5 on the command line. The other values
    // stand in the file alone and come through.
    EXPECT_EQ(settings.sessions, 5);
    EXPECT_EQ(settings.hold, std::chrono::minutes(7));
    EXPECT_EQ(settings.drain, std::chrono::minutes(3));
    EXPECT_EQ(settings.proxy, "127.0.0.1");
    ASSERT_EQ(settings.classes.size(), 2u);
    EXPECT_EQ(settings.classes[0].name, "b");
    EXPECT_EQ(settings.classes[1].name, "a");
    EXPECT_EQ(settings.classes[1].directory, at("a"));
    // The class from the command line is also kept apart, as a later re-read replaces only those
    // from the file.
    ASSERT_EQ(settings.commandLineClasses.size(), 1u);
    EXPECT_EQ(settings.configFile, at("web.conf"));
}

TEST_F(SettingsFile, AWrongValueNamesItsLine) {
    std::string file = at("web.conf");
    EXPECT_EQ(failure("# Kopf\nsitzungen=viele\n"),
              file + ", Zeile 2: --sitzungen muss eine Zahl von 1 bis 10000 sein, nicht »viele«");
    // A key given twice within the file is an error, unlike one given in the file and on the
    // command line.
    EXPECT_EQ(failure("halten=1\nhalten=2\n"), file + ", Zeile 2: halten ist doppelt angegeben");
    EXPECT_EQ(failure("proxy=nginx\n"),
              file + ", Zeile 1: --proxy braucht eine IP-Adresse, nicht »nginx«");
    EXPECT_EQ(failure("klasse=c=" + at("fehlt") + "\n"),
              "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + at("fehlt"));
}

TEST_F(SettingsFile, AReReadTakesTheFilesClassesBesideTheCommandLines) {
    Settings settings = parse("klasse=a=" + at("a") + "\n", {"--klasse", "b=" + at("b")});
    // The new file names no class, so a goes and b from the command line stays.
    test::TempDir::write("web.conf", "sitzungen=9\n");
    std::vector<ClassSetting> classes = rereadClasses(settings);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "b");
    test::TempDir::write("web.conf", "klasse=a=" + at("a") + "\nklasse=c=" + at("b") + "\n");
    // Here b is joined by a and c; c shares the directory of b, which is allowed as long as the
    // names differ.
    EXPECT_EQ(rereadClasses(settings).size(), 3u);
    test::TempDir::write("web.conf", "klasse=d=" + at("fehlt") + "\n");
    EXPECT_THROW(rereadClasses(settings), Failure);
    test::TempDir::write("web.conf", "klasse=a=" + at("a") + "\nklasse=a=" + at("b") + "\n");
    EXPECT_THROW(rereadClasses(settings), ConfigError);
}

}  // namespace
}  // namespace kal::web
