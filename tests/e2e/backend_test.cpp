// The terminal backend driven directly (the probe program) inside a real
// terminal emulator: every attribute and character, the 40-column cells, the
// cursor, what an unchanged frame sends, and keys and mouse reports as the
// emulator encodes them.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/cp437.hpp"
#include "pty_session.hpp"

namespace kal::e2e {
namespace {

std::unique_ptr<PtySession> startProbe(const std::vector<std::string>& arguments,
                                       SessionOptions options = {}) {
    options.arguments = arguments;
    return PtySession::start(KAL_PROBE, options);
}

char32_t glyphOf(int byte) {
    return platform::cp437ToUnicode(static_cast<std::uint8_t>(byte));
}

// The pattern is up once the last character (■ at row 16) and the last
// attribute cell are drawn; the columns differ with the width.
bool patternShown(const PtySession& s, int characterColumn, int attributeColumn) {
    return s.cell(16, characterColumn).glyph == U'■' && s.cell(16, attributeColumn).glyph == U'x';
}

enum class Palette { Fixed256, Ansi16, Ansi8 };

struct ColourCase {
    const char* term;
    Palette palette;
};

std::ostream& operator<<(std::ostream& os, const ColourCase& c) {
    return os << c.term;
}

class AllAttributes : public ::testing::TestWithParam<ColourCase> {};

TEST_P(AllAttributes, ShowEveryForegroundBackgroundAndBlink) {
    auto s = startProbe({"pattern"}, onTerminal(GetParam().term));
    bool shown = s->waitFor([&] { return patternShown(*s, 15, 36); });
    if (!shown && s->output().find("ist unbekannt") != std::string::npos)
        GTEST_SKIP() << GetParam().term << " is not installed here";
    ASSERT_TRUE(shown) << s->screenDump();
    for (int attribute = 0; attribute < 256; ++attribute) {
        Cell cell = s->cell(1 + attribute / 16, 21 + attribute % 16);
        int fg = attribute & 15, bg = (attribute >> 4) & 7;
        bool blink = attribute & 0x80;
        SCOPED_TRACE(testing::Message() << "attribute " << attribute);
        ASSERT_TRUE(cell.fg.indexed && cell.bg.indexed);
        ASSERT_FALSE(cell.reverse);
        EXPECT_EQ(cell.blink, blink);
        switch (GetParam().palette) {
            case Palette::Ansi8:  // bright foregrounds as bold
                EXPECT_EQ(pcColourOfAnsi(cell.fg.index, cell.bold), fg);
                EXPECT_EQ(pcColourOfAnsi(cell.bg.index, false), bg);
                break;
            case Palette::Ansi16:
                EXPECT_EQ(pcColourOfAnsi(cell.fg.index, cell.fg.index >= 8), fg);
                EXPECT_EQ(pcColourOfAnsi(cell.bg.index, false), bg);
                EXPECT_LT(cell.bg.index, 8);
                EXPECT_FALSE(cell.bold);
                break;
            case Palette::Fixed256:
                EXPECT_EQ(pcColourOfRgb(cell.fg), fg);
                EXPECT_EQ(pcColourOfRgb(cell.bg), bg);
                EXPECT_GE(cell.fg.index, 16);  // fixed colours, not the theme's
                EXPECT_GE(cell.bg.index, 16);
                EXPECT_FALSE(cell.bold);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, AllAttributes,
                         ::testing::Values(ColourCase{"xterm-256color", Palette::Fixed256},
                                           ColourCase{"xterm-16color", Palette::Ansi16},
                                           ColourCase{"xterm", Palette::Ansi8},
                                           ColourCase{"linux", Palette::Ansi8}),
                         [](const auto& info) {
                             std::string name = info.param.term;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(AllCharacters, ShowTheirGlyphsAndNoControlCodeReachesTheTerminal) {
    auto s = startProbe({"pattern"});
    ASSERT_TRUE(s->waitFor([&] { return patternShown(*s, 15, 36); })) << s->screenDump();
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(s->cell(1 + byte / 16, 1 + byte % 16).glyph, byte == 0 ? U' ' : glyphOf(byte))
            << "byte " << byte;
    // Glyphs the screens rely on, written out.
    EXPECT_EQ(s->text(2, 1, 2), "►◄");
    EXPECT_EQ(s->text(2, 6, 1), "§");
    EXPECT_EQ(s->text(2, 9, 2), "↑↓");
    EXPECT_EQ(s->text(8, 16, 1), "⌂");
    EXPECT_EQ(s->text(13, 10, 4), "╔╩╦╠");
    // Nothing in the pattern moved the cursor or cleared anything: it is where the frame says.
    EXPECT_EQ(s->cursorRow(), 20);
    EXPECT_EQ(s->cursorColumn(), 5);
}

TEST(FortyColumns, EveryCellIsTwoTerminalColumnsWithLinesAndBlocksCarriedAcross) {
    auto s = startProbe({"pattern", "40"});
    ASSERT_TRUE(s->waitFor([&] { return patternShown(*s, 29, 71); })) << s->screenDump();
    struct Case {
        int byte;
        const char* shown;
    };
    const Case cases[] = {
        {0xC4, "──"}, {0xCD, "══"}, {0xDA, "┌─"}, {0xC9, "╔═"}, {0xBF, "┐ "},
        {0xB3, "│ "}, {0xC5, "┼─"}, {0xDC, "▄▄"}, {0xDB, "██"}, {0xB1, "▒▒"},
        {0xDD, "█ "}, {0xDE, " █"}, {'A', "A "},  {0x10, "► "}, {0x00, "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->text(1 + c.byte / 16, 2 * (c.byte % 16) + 1, 2), c.shown) << "byte " << c.byte;
    // Both halves carry the cell's colours.
    for (int attribute : {0x1E, 0x70, 0xCF}) {
        int column = 2 * (20 + attribute % 16) + 1;
        Cell left = s->cell(1 + attribute / 16, column),
             right = s->cell(1 + attribute / 16, column + 1);
        EXPECT_EQ(left.glyph, U'x');
        EXPECT_EQ(right.glyph, U' ');
        EXPECT_EQ(right.fg.index, left.fg.index);
        EXPECT_EQ(right.bg.index, left.bg.index);
        EXPECT_EQ(right.blink, left.blink);
    }
    EXPECT_EQ(s->cursorRow(), 20);
    EXPECT_EQ(s->cursorColumn(), 9);
}

TEST(Presenting, AnUnchangedFrameSendsNothingAndTheCursorFollowsTheFrame) {
    auto s = startProbe({"pattern"});
    ASSERT_TRUE(s->waitFor([&] { return patternShown(*s, 15, 36); }));
    EXPECT_TRUE(s->cursorVisible());
    std::size_t before = s->output().size();
    s->type("r");  // the probe presents the same frame again
    s->settle();
    EXPECT_LE(s->output().size() - before, 0u) << s->output().substr(before);

    s->type("c");
    ASSERT_TRUE(s->waitFor([&] { return !s->cursorVisible(); }));
    s->type("c");
    ASSERT_TRUE(s->waitFor([&] { return s->cursorVisible(); }));
    EXPECT_EQ(s->cursorRow(), 20);
    EXPECT_EQ(s->cursorColumn(), 5);
}

TEST(Presenting, AHiddenCursorStaysWhereTheFrameHasItNotBesideTheLastCellDrawn) {
    auto s = startProbe({"pattern"});
    ASSERT_TRUE(s->waitFor([&] { return patternShown(*s, 15, 36); }));
    s->type("c");
    ASSERT_TRUE(s->waitFor([&] { return !s->cursorVisible(); }));
    s->type("w");  // a cell in row 1 changes, as the clock does at a tick
    ASSERT_TRUE(s->waitForText(1, 40, "W"));
    EXPECT_EQ(s->cursorRow(), 20);
    EXPECT_EQ(s->cursorColumn(), 5);
}

TEST(GraphicsFrame, IsDrawnInBrailleDotsInThePixelColours) {
    auto s = startProbe({"graphics"});
    ASSERT_TRUE(s->waitFor([&] { return s->cell(1, 80).glyph == U'\u2809'; })) << s->screenDump();
    for (int col = 2; col <= 80; ++col) {
        Cell cell = s->cell(1, col);
        ASSERT_EQ(cell.glyph, U'\u2809') << "column " << col;  // the top dots of both columns
        EXPECT_EQ(pcColourOfRgb(cell.fg), 11);                 // colour 1: bright cyan
        EXPECT_EQ(pcColourOfRgb(cell.bg), 0);
    }
    EXPECT_EQ(s->cell(1, 1).glyph, U'\u2809');
    EXPECT_EQ(s->cell(3, 1).glyph, U'\u2847');  // the left column of dots, colour 2
    EXPECT_EQ(pcColourOfRgb(s->cell(3, 1).fg), 13);
    EXPECT_EQ(s->cell(13, 40).glyph, U' ');
    EXPECT_FALSE(s->cursorVisible());
}

// The probe shows each key as hex in row 1 and counts what it receives in row 3.
class KeyProbe : public ::testing::Test {
  protected:
    void SetUp() override {
        s = startProbe({"keys"}, onTerminal("xterm-256color", rows, columns));
        ASSERT_TRUE(s->waitForText(top + 3, left + 1, "Anzahl: 0")) << s->screenDump();
    }
    bool received(int count) {
        return s->waitForText(top + 3, left + 1, "Anzahl: " + std::to_string(count) + " ");
    }
    std::string lastKey() { return s->text(top + 1, left + 8, 12); }
    std::string mouseLine(int length) { return s->text(top + 2, left + 1, length); }

    int rows = 25, columns = 80;
    int top = 0, left = 0;  // rows above and columns left of the page
    std::unique_ptr<PtySession> s;
};

struct KeyCase {
    const char* name;
    std::function<void(PtySession&)> press;
    const char* hex;
};

TEST_F(KeyProbe, KeysArriveAsDosKeyStrings) {
    auto key = [](VTermKey k, VTermModifier m = VTERM_MOD_NONE) {
        return [=](PtySession& p) { p.key(k, m); };
    };
    auto text = [](const char* t) { return [=](PtySession& p) { p.type(t); }; };
    auto alt = [](char c) { return [=](PtySession& p) { p.unichar(c, VTERM_MOD_ALT); }; };
    auto ctrl = [](char c) { return [=](PtySession& p) { p.unichar(c, VTERM_MOD_CTRL); }; };
    const KeyCase cases[] = {
        {"F1", key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))), "00 3B"},
        {"F4", key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(4))), "00 3E"},
        {"F5", key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(5))), "00 3F"},
        {"Alt+H", alt('h'), "00 3B"},
        {"Del", key(VTERM_KEY_DEL), "00 53"},
        {"Up", key(VTERM_KEY_UP), "00 48"},
        {"Down", key(VTERM_KEY_DOWN), "00 50"},
        {"Left", key(VTERM_KEY_LEFT), "00 4B"},
        {"Right", key(VTERM_KEY_RIGHT), "00 4D"},
        {"PgUp", key(VTERM_KEY_PAGEUP), "00 49"},
        {"PgDn", key(VTERM_KEY_PAGEDOWN), "00 51"},
        {"Enter", key(VTERM_KEY_ENTER), "0D"},
        {"Esc", key(VTERM_KEY_ESCAPE), "1B"},
        {"Backspace", key(VTERM_KEY_BACKSPACE), "08"},
        {"Tab", key(VTERM_KEY_TAB), "09"},
        {"a", text("a"), "61"},
        {"ü", text("ü"), "81"},
        {"ß", text("ß"), "E1"},
        {"§", text("§"), "15"},
        {"Ä", text("Ä"), "8E"},
        {"Ctrl+S", ctrl('s'), "13"},  // not taken by the terminal for flow control
        {"Ctrl+Q", ctrl('q'), "11"},
    };
    int count = 0;
    for (const auto& c : cases) {
        c.press(*s);
        ASSERT_TRUE(received(++count)) << c.name << "\n" << s->screenDump();
        EXPECT_EQ(lastKey(), std::string(c.hex) + std::string(12 - std::strlen(c.hex), ' '))
            << c.name;
    }
}

// A burst that arrives while the program waits for keys (a paste) is taken
// whole: the keyboard buffer only drops what comes while the program is busy.
TEST_F(KeyProbe, ABurstWhileWaitingIsTakenWhole) {
    s->sendRaw(std::string(60, 'k') + "\x1b[A" + std::string(20, 'z'));
    EXPECT_TRUE(received(81)) << s->screenDump();
}

TEST_F(KeyProbe, CharactersWithoutACp437FormAreDropped) {
    s->type("€");
    s->type("b");
    ASSERT_TRUE(received(1));
    EXPECT_EQ(lastKey(), "62          ");
    s->settle();
    EXPECT_EQ(s->text(3, 1, 10), "Anzahl: 1 ");
}

TEST_F(KeyProbe, AltXEndsAndEscFollowedByXIsTheSame) {
    s->sendRaw("\x1bx");
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_EQ(exit.status, 0);
}

TEST(SplitSequence, WaitsForItsRestFromWhenTheDecoderRanOutNotFromTheRead) {
    auto s = startProbe({"keys", "slow"});
    ASSERT_TRUE(s->waitForText(3, 1, "Anzahl: 0")) << s->screenDump();
    // "a" and the start of PgDn come in one read; the probe is busy with "a"
    // while the rest of PgDn arrives, long after that read.
    s->sendRaw("a\x1b[6");
    ASSERT_TRUE(s->waitForText(4, 1, "61 | ")) << s->screenDump();
    s->sendRaw("~");
    ASSERT_TRUE(s->waitForText(3, 1, "Anzahl: 2 ")) << s->screenDump();
    s->settle();
    EXPECT_EQ(s->text(4, 1, 14), "61 | 00 51 |  ") << s->screenDump();
}

class MouseProbe : public KeyProbe {
  protected:
    void SetUp() override {
        rows = 30;
        columns = 100;
        top = 2;
        left = 10;
        KeyProbe::SetUp();
    }
};

TEST_F(MouseProbe, PressAndReleaseAreSeparateEventsOnThePageScale) {
    // Mouse reporting was asked for in two sequences: SGR reports of presses and releases.
    EXPECT_NE(s->output().find("\x1b[?1000h"), std::string::npos);
    EXPECT_NE(s->output().find("\x1b[?1006h"), std::string::npos);
    s->mouseButton(top + 3, left + 5, true);  // page row 3, column 5
    ASSERT_TRUE(received(1)) << s->screenDump();
    EXPECT_EQ(mouseLine(15), "Maus: 32 16 1  ");
    s->mouseButton(top + 3, left + 5, false);
    ASSERT_TRUE(received(2));
    EXPECT_EQ(mouseLine(15), "Maus: 32 16 0  ");
    s->mouseButton(top + 25, left + 80, true, 3);  // right button, bottom right cell
    ASSERT_TRUE(received(3));
    EXPECT_EQ(mouseLine(17), "Maus: 632 192 2  ");
    s->mouseButton(top + 25, left + 80, false, 3);
    ASSERT_TRUE(received(4));
    EXPECT_EQ(mouseLine(17), "Maus: 632 192 0  ");
}

TEST_F(MouseProbe, PressesBesideThePageAreNotSeen) {
    s->click(1, 1);
    s->click(5, 95);
    s->settle();
    EXPECT_EQ(s->text(top + 3, left + 1, 10), "Anzahl: 0 ");
    // A release beside the page still lets go of a button pressed on it.
    s->mouseButton(top + 1, left + 1, true);
    ASSERT_TRUE(received(1)) << s->screenDump();
    EXPECT_EQ(mouseLine(12), "Maus: 0 0 1 ");
    s->mouseButton(1, 1, false);
    ASSERT_TRUE(received(2));
    EXPECT_EQ(mouseLine(12), "Maus: 0 0 0 ");
}

// Keys typed while the program is busy wait like in a PC's keyboard buffer:
// fifteen of them, and the rest are dropped, so that a held key or a flood of
// input does not keep the program busy long afterwards.
TEST(KeyBuffer, HoldsFifteenKeysAndDropsTheRest) {
    auto s = startProbe({"buffer"});
    ASSERT_TRUE(s->waitForText(1, 1, "bereit")) << s->screenDump();
    s->sendRaw(std::string(100, 'a') + "\r\r\r" + std::string(5000, 'b'));
    ASSERT_TRUE(s->waitForText(1, 1, "Tasten 15 ")) << s->screenDump();
    s->type("q");
    ExitInfo exit = s->waitExit();
    EXPECT_TRUE(exit.finished);
}

TEST(UncaughtException, RestoresTheTerminalBeforeTheProgramDies) {
    auto s = startProbe({"throw"});
    ASSERT_TRUE(s->waitFor([&] { return s->output().find("\x1b[?1006h") != std::string::npos; }));
    s->type("a");
    ExitInfo exit = s->waitExit();
    ASSERT_TRUE(exit.finished);
    EXPECT_EQ(exit.signal, SIGABRT);
    const std::string& out = s->output();
    auto message = out.find("internen Fehler beendet worden: Probe");
    ASSERT_NE(message, std::string::npos) << out;
    auto mouseOff = out.rfind("\x1b[?1000l", message);
    EXPECT_NE(mouseOff, std::string::npos) << "mouse reporting still on when the message came";
    EXPECT_FALSE(s->altScreen());
    EXPECT_TRUE(s->cursorVisible());
}

}  // namespace
}  // namespace kal::e2e
