// The terminal speaks the character set of the user's locale: UTF-8 as it is,
// plain ASCII (LANG=C) and Latin-1 on an 8-bit terminal with the lines and
// blocks from the terminal's alternate character set.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

// A German Latin-1 locale built for these tests alone (LOCPATH), so that no
// system locale has to be installed.
class Latin1Locale {
  public:
    Latin1Locale() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kal-locale-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::string command =
            "localedef -i de_DE -f ISO-8859-1 " + dir_ + "/de_DE.ISO-8859-1 >/dev/null 2>&1";
        built_ = std::system(command.c_str()) == 0 &&
                 std::filesystem::exists(dir_ + "/de_DE.ISO-8859-1");
    }
    ~Latin1Locale() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    bool built() const { return built_; }
    const std::string& path() const { return dir_; }

  private:
    std::string dir_;
    bool built_ = false;
};

const Latin1Locale& latin1Locale() {
    static Latin1Locale locale;
    return locale;
}

bool menuShown(const PtySession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

// From the menu to the level question, with a name typed in the terminal's set.
void askForTheLevel(PtySession& s) {
    ASSERT_TRUE(s.waitFor([&] { return menuShown(s); })) << s.screenDump();
    s.type("1");
    ASSERT_TRUE(s.waitForText(15, 12, "Gib bitte deinen Namen ein :")) << s.screenDump();
    s.type("Jürgen\r");
    ASSERT_TRUE(s.waitFor([&] {
        return s.rowText(17).find("Schwierigkeitsstufe") != std::string::npos;
    })) << s.screenDump();
}

int bytesIn(const std::string& out, unsigned from, unsigned to) {
    int n = 0;
    for (unsigned char b : out) n += b >= from && b <= to;
    return n;
}

TEST(LocaleCharacters, AUtf8LocaleGetsEveryGlyphAsItIs) {
    auto s = PtySession::startProgram();  // LANG=C.UTF-8
    askForTheLevel(*s);
    EXPECT_EQ(s->text(13, 9, 3), "╔══");
    EXPECT_EQ(s->text(15, 41, 6), "Jürgen");
    EXPECT_NE(s->rowText(17).find("möchtest du üben ?"), std::string::npos) << s->rowText(17);
    EXPECT_EQ(s->output().find("\x1b(0"), std::string::npos) << "no alternate character set";
}

TEST(LocaleCharacters, TheCLocaleGetsAsciiWithLinesFromTheAlternateSet) {
    SessionOptions options;
    options.locale = "C";
    auto s = PtySession::startProgram(options);
    askForTheLevel(*s);
    EXPECT_EQ(bytesIn(s->output(), 0x80, 0xFF), 0) << "a byte outside ASCII";
    EXPECT_NE(s->output().find("\x1b(0"), std::string::npos);
    // Double lines the terminal cannot draw come single; letters it lacks are "?".
    EXPECT_EQ(s->text(13, 9, 3), "┌──");
    EXPECT_EQ(s->text(15, 9, 1), "│");
    EXPECT_NE(s->rowText(17).find("m?chtest du ?ben ?"), std::string::npos) << s->rowText(17);
    // The ü of the name came as UTF-8, which an ASCII terminal does not send: dropped.
    EXPECT_EQ(s->text(15, 41, 6), "Jrgen ");
}

TEST(LocaleCharacters, ALatin1TerminalGetsItsLettersAndNeverAC1Control) {
    ASSERT_TRUE(latin1Locale().built()) << "localedef and the de_DE sources (package locales)";
    SessionOptions options;
    options.locale = "de_DE.ISO-8859-1";
    options.localePath = latin1Locale().path();
    options.latin1 = true;
    auto s = PtySession::startProgram(options);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_NE(s->rowText(21).find("- Paßwort ändern"), std::string::npos) << s->rowText(21);
    askForTheLevel(*s);
    // 9Fh would be the second byte of ß in UTF-8: a C1 control that eats text.
    EXPECT_EQ(bytesIn(s->output(), 0x80, 0x9F), 0) << "a C1 control reached the terminal";
    EXPECT_EQ(s->text(13, 9, 3), "┌──");
    EXPECT_EQ(s->text(15, 41, 6), "Jürgen") << "ü typed as the Latin-1 byte FCh";
    EXPECT_NE(s->rowText(17).find("möchtest du üben ?"), std::string::npos) << s->rowText(17);
}

}  // namespace
}  // namespace kal::e2e
