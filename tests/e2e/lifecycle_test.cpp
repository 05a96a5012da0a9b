// How the program takes over the terminal and gives it back: Alt+X, signals, a
// hang-up, a window that is too small, no terminal at all.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include <gtest/gtest.h>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

bool menuShown(const PtySession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

// Far more than the program needs for its start and a few screens; a program
// that spins in a wait loop uses a whole second per second.
constexpr double kIdleCpuLimit = 0.5;

// Whether the program asked the terminal to resize itself (CSI 8 ; rows ; columns t).
bool askedToResize(const std::string& out) {
    for (auto at = out.find("\x1b[8;"); at != std::string::npos; at = out.find("\x1b[8;", at + 1)) {
        auto end = out.find_first_not_of("0123456789;", at + 4);
        if (end != std::string::npos && out[end] == 't') return true;
    }
    return false;
}

// The last time the program switched mouse reporting or the alternate screen,
// it switched them off, and the emulator ends up with a visible cursor on the
// normal screen.
void expectTerminalRestored(const PtySession& s) {
    const std::string& out = s.output();
    for (auto [on, off] : {std::pair{"\x1b[?1000h", "\x1b[?1000l"},
                           {"\x1b[?1006h", "\x1b[?1006l"},
                           {"\x1b[?1049h", "\x1b[?1049l"}}) {
        auto lastOn = out.rfind(on);
        auto lastOff = out.rfind(off);
        ASSERT_NE(lastOn, std::string::npos) << "never switched on: " << on + 1;
        EXPECT_TRUE(lastOff != std::string::npos && lastOff > lastOn) << "left on: " << on + 1;
    }
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_FALSE(s.altScreen());
}

TEST(ProgramEnd, AltXEndsWithStatusZeroAndGivesTheTerminalBack) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    EXPECT_TRUE(s->altScreen());
    s->unichar('x', VTERM_MOD_ALT);
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0);
    expectTerminalRestored(*s);
}

TEST(ProgramEnd, AltXInTheNameFieldEndsToo) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :"));
    s->unichar('X', VTERM_MOD_ALT);
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_EQ(exit.status, 0);
    expectTerminalRestored(*s);
}

TEST(ProgramEnd, CtrlCEndsWhereAltXDoes) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->unichar('c', VTERM_MOD_CTRL);
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0) << "as Alt+X, not as an interrupt";
    expectTerminalRestored(*s);
}

struct SignalCase {
    int signal;
    int exitStatus;  // -1: dies of the signal itself
};

std::ostream& operator<<(std::ostream& os, const SignalCase& c) {
    return os << sigabbrev_np(c.signal);
}

class EndBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndBySignal, RestoresTheTerminalWithoutSpinning) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->sendSignal(GetParam().signal);
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished) << "still running after signal " << GetParam().signal;
    if (GetParam().exitStatus >= 0) {
        EXPECT_TRUE(exit.exited);
        EXPECT_EQ(exit.status, GetParam().exitStatus);
    } else {
        EXPECT_EQ(exit.signal, GetParam().signal);
    }
    EXPECT_LT(exit.cpuSeconds, kIdleCpuLimit);
    expectTerminalRestored(*s);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndBySignal,
    ::testing::Values(SignalCase{SIGTERM, 128 + SIGTERM}, SignalCase{SIGINT, 128 + SIGINT},
                      SignalCase{SIGHUP, 128 + SIGHUP}, SignalCase{SIGSEGV, -1},
                      SignalCase{SIGABRT, -1}, SignalCase{SIGUSR1, -1}, SignalCase{SIGUSR2, -1},
                      SignalCase{SIGALRM, -1}, SignalCase{SIGVTALRM, -1}, SignalCase{SIGPROF, -1},
                      SignalCase{SIGXCPU, -1}, SignalCase{SIGTRAP, -1}, SignalCase{SIGSYS, -1},
                      SignalCase{SIGPIPE, -1}, SignalCase{SIGIO, -1}),
    [](const auto& info) { return std::string(sigabbrev_np(info.param.signal)); });

// A file-size limit below the pupil's file: the record fails with message 61,
// and the program goes on instead of dying of SIGXFSZ.
TEST(FileSizeLimit, ARecordPastTheLimitShowsTheMessageAndTheProgramGoesOn) {
    constexpr rlim_t kLimit = 64 * 1024;  // above the manual file the session copies
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small{kLimit, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto s = PtySession::startProgram();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::string before(kLimit + 100, ' ');
    before += "\r\n";
    { std::ofstream(s->directory() + "/Tom.erg", std::ios::binary) << before; }
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :"));
    s->type("Tom\r");
    ASSERT_TRUE(s->waitFor([&] { return s->screenDump().find("leicht") != std::string::npos; }));
    s->type("1\r");
    // The 40-column screen shows every character two columns wide.
    auto shows = [&](const std::string& text) {
        std::string dump = s->screenDump();
        std::erase(dump, ' ');
        return dump.find(text) != std::string::npos;
    };
    ASSERT_TRUE(s->waitFor([&] { return shows("AufgabeNr1"); }));
    s->key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s->waitFor([&] { return shows("nocheineRechnung?"); })) << s->screenDump();
    s->type("n");
    ASSERT_TRUE(s->waitFor([&] {
        return s->screenDump().find("Es ist nicht genug Speicherplatz") != std::string::npos;
    })) << s->screenDump();
    s->type(" ");
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->unichar('x', VTERM_MOD_ALT);
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_EQ(exit.status, 0);
    expectTerminalRestored(*s);
}

TEST(ProgramEnd, HangUpOfTheTerminalEndsTheProgramWithoutSpinning) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->hangUp();
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished) << "still running after the hang-up";
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 128 + SIGHUP);
    EXPECT_LT(exit.cpuSeconds, kIdleCpuLimit);
}

TEST(SmallWindow, AsksToGrowDropsWhatIsTypedMeanwhileAndShowsTheMenuOnceLargeEnough) {
    auto s = PtySession::startProgram(onTerminal("xterm-256color", 24, 80));
    ASSERT_TRUE(s->waitFor([&] { return s->screenDump().find("zu klein") != std::string::npos; }))
        << s->screenDump();
    EXPECT_NE(s->screenDump().find("80 x 25"), std::string::npos);
    EXPECT_NE(s->output().find("\x1b[8;25;80t"), std::string::npos);
    std::size_t before = s->output().size();
    s->type("1");  // typed while nobody sees the menu: dropped, with a bell
    s->settle();
    EXPECT_NE(s->output().find('\a', before), std::string::npos);
    s->resize(25, 80);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_EQ(s->text(3, 22, 4), "V2.4");  // the whole page, not only what changed
    s->settle();
    EXPECT_TRUE(menuShown(*s)) << s->screenDump();
    s->type("1");
    EXPECT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :")) << s->screenDump();
}

TEST(SmallWindow, EscWhileTheExerciseIsHiddenDoesNotAbandonTheTask) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :"));
    s->type("Tom\r1\r");
    ASSERT_TRUE(s->waitFor([&] {
        return s->rowText(5).find("A u f g a b e") != std::string::npos;
    })) << s->screenDump();
    s->settle();
    std::string shown = s->screenDump();
    s->resize(24, 80);
    ASSERT_TRUE(s->waitFor([&] { return s->screenDump().find("zu klein") != std::string::npos; }));
    s->key(VTERM_KEY_ESCAPE);
    s->settle();
    s->resize(25, 80);
    EXPECT_TRUE(s->waitFor([&] { return s->screenDump() == shown; })) << "before:\n"
                                                                      << shown << "after:\n"
                                                                      << s->screenDump();
}

TEST(SmallWindow, ShrinkingLaterCoversThePageAndGrowingBackRepaintsIt) {
    auto s = PtySession::startProgram(onTerminal("xterm-256color", 30, 100));
    // The page is centred: 2 rows above it and 10 columns left of it.
    ASSERT_TRUE(s->waitForText(17, 38, "- P R O Z E N T R E C H N E N")) << s->screenDump();
    EXPECT_FALSE(askedToResize(s->output()));  // large enough: no request
    s->resize(24, 80);
    ASSERT_TRUE(s->waitFor([&] { return s->screenDump().find("zu klein") != std::string::npos; }))
        << s->screenDump();
    s->resize(25, 80);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_EQ(s->text(3, 22, 4), "V2.4");
}

// The suspend key gives the terminal back before the process stops and takes it
// again when it goes on. (Here no shell does job control, so the system lets the
// process go on at once.)
TEST(Suspend, GivesTheTerminalBackAndTakesItAgainWithTheWholePage) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    std::size_t before = s->output().size();
    s->sendSignal(SIGTSTP);
    ASSERT_TRUE(s->waitFor([&] {
        auto off = s->output().find("\x1b[?1000l", before);
        return off != std::string::npos &&
               s->output().find("\x1b[?1000h", off) != std::string::npos && menuShown(*s) &&
               s->altScreen();
    })) << s->screenDump();
    EXPECT_NE(s->output().find("\x1b[?1049l", before), std::string::npos);
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :")) << s->screenDump();
}

struct NoTerminalCase {
    const char* term;  // empty: TERM not set
    const char* shown;
};

std::ostream& operator<<(std::ostream& os, const NoTerminalCase& c) {
    return os << "TERM=" << c.term;
}

class WithoutUsableTerminal : public ::testing::TestWithParam<NoTerminalCase> {};

TEST_P(WithoutUsableTerminal, SaysSoInOneLineAndEndsWithStatusOne) {
    auto s = PtySession::startProgram(onTerminal(GetParam().term));
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 1);
    std::string out = s->output();
    EXPECT_NE(out.find("KALVIREN braucht ein Terminal"), std::string::npos) << out;
    EXPECT_NE(out.find(GetParam().shown), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b["), std::string::npos) << "no terminal control: " << out;
}

INSTANTIATE_TEST_SUITE_P(Terms, WithoutUsableTerminal,
                         ::testing::Values(NoTerminalCase{"", "TERM ist nicht gesetzt"},
                                           NoTerminalCase{"dumb", "TERM=dumb"},
                                           NoTerminalCase{"no-such-terminal",
                                                          "TERM=no-such-terminal ist unbekannt"}));

TEST(WithoutUsableTerminal, StartedWithoutATerminalSaysSoInOneLine) {
    PlainRun run = runWithoutTerminal(programPath(), {"TERM=xterm-256color"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError,
              "KALVIREN braucht ein Terminal: bitte in einem Terminalfenster starten.\n");
}

}  // namespace
}  // namespace kal::e2e
