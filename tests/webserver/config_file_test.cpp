#include "webserver/config_file.hpp"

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
        parseConfigText(GetParam().text, "/etc/kalviren-web.conf");
        FAIL() << "accepted";
    } catch (const ConfigError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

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

}  // namespace
}  // namespace kal::web
