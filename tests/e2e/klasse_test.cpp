// kalviren-klasse on a terminal: the teacher password is typed without echo.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

// Runs the tool on a pseudo-terminal and answers its password prompts as a user would. A password
// is typed only once shows has found the prompt in one of the 25 screen rows, since anything sent
// before the echo is off would be echoed. After the exit the tests look at the status, the
// collected output and what was left on disk.
bool shows(const PtySession& s, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
        if (s.rowText(row).find(text) != std::string::npos) return true;
    return false;
}

TEST(KlasseOnATerminal, EinrichtenAsksTwiceWithoutEcho) {
    SessionOptions options;
    options.arguments = {"einrichten", "klasse"};
    auto s = PtySession::start(KAL_KLASSE, options);
    ASSERT_TRUE(s->waitFor([&] { return shows(*s, "Neues Lehrer-Paßwort:"); })) << s->screenDump();
    s->type("geheim1\r");
    ASSERT_TRUE(s->waitFor([&] { return shows(*s, "Paßwort wiederholen:"); })) << s->screenDump();
    s->type("geheim1\r");
    ExitInfo exit = s->waitExit();
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0);
    s->settle();
    EXPECT_TRUE(shows(*s, "kalviren.doc aus der Vorlage angelegt")) << s->screenDump();
    // Searches the collected output, not just the screen, so an echo that was later overwritten
    // would count too.
    EXPECT_EQ(s->output().find("geheim1"), std::string::npos) << s->screenDump();
    struct stat st {};
    ASSERT_EQ(stat((s->directory() + "/klasse").c_str(), &st), 0);
    // 03775 is setgid (02000), sticky (01000) and 0775: new files inherit the directory's group,
    // and group members cannot delete each other's. The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 07777, 03775u);
}

TEST(KlasseOnATerminal, BoegenGivesThreeTriesAndRestoresTheEcho) {
    SessionOptions options;
    options.arguments = {"einrichten", "."};
    auto setUp = PtySession::start(KAL_KLASSE, options);
    ASSERT_TRUE(setUp->waitFor([&] { return shows(*setUp, "Lehrer-Paßwort:"); }));
    setUp->type("geheim1\r");
    ASSERT_TRUE(setUp->waitFor([&] { return shows(*setUp, "wiederholen:"); }));
    setUp->type("geheim1\r");
    ASSERT_EQ(setUp->waitExit().status, 0) << setUp->screenDump();

    // The sheets are made in the class directory the first session set up;
    // the shell then tells whether the terminal echoes again.
    auto s = PtySession::start("/bin/sh", [&] {
        SessionOptions shell;
        // The semicolon before stty runs the echo check however the tool ended. grep needs a blank
        // before "echo", so "-echo" does not match.
        shell.arguments = {"-c", "cd '" + setUp->directory() +
                                     "' && '" KAL_KLASSE
                                     "' boegen 2 "
                                     "--stufe 1 --pdf b.pdf; stty -a | grep -o ' echo '"};
        return shell;
    }());
    ASSERT_TRUE(s->waitFor([&] { return shows(*s, "Lehrer-Paßwort:"); })) << s->screenDump();
    s->type("falsch1\r");
    ASSERT_TRUE(s->waitFor([&] { return shows(*s, "Paßwort falsch"); })) << s->screenDump();
    s->type("geheim1\r");
    ExitInfo exit = s->waitExit();
    EXPECT_EQ(exit.status, 0) << s->screenDump();  // the status of the echo check
    s->settle();
    EXPECT_EQ(s->output().find("falsch1"), std::string::npos) << s->screenDump();
    struct stat st {};
    // The shell's status says nothing about the tool itself; the sheet file does.
    EXPECT_EQ(stat((setUp->directory() + "/b.pdf").c_str(), &st), 0);
}

}  // namespace
}  // namespace kal::e2e
