// The program's own screens through a real terminal: the title screen and menu,
// name and level entry by keys and by mouse clicks.
#include <gtest/gtest.h>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

struct PcColours {
    int fg, bg;
    bool operator==(const PcColours&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PcColours& c) {
    return os << c.fg << " on " << c.bg;
}

// TERM=xterm has eight colours, bright ones are bold; the others have 256.
PcColours pcColours(const Cell& cell, const std::string& term) {
    if (term == "xterm")
        return {pcColourOfAnsi(cell.fg.index, cell.bold), pcColourOfAnsi(cell.bg.index, false)};
    return {pcColourOfRgb(cell.fg), pcColourOfRgb(cell.bg)};
}

bool menuShown(const PtySession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

// A 40-column text as the terminal shows it: every character two columns wide.
std::string doubled(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, ' '};
    return out;
}

constexpr const char* kNamePrompt = "Gib bitte deinen Namen ein :";
constexpr const char* kLevelPrompt = "Mit welcher Schwierigkeitsstufe möchtest du üben ?";
constexpr const char* kExerciseTitle = " KALVIREN V2.4 T. Marno";

class TitleScreen : public ::testing::TestWithParam<std::string> {};

TEST_P(TitleScreen, ShowsTheMenuTextsAndKeyCapsInTheirColours) {
    auto s = PtySession::startProgram(onTerminal(GetParam()));
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    const PcColours body{1, 7}, keyCap{7, 5};
    struct Expect {
        int row, col;
        const char* text;
        PcColours colours;
    };
    const Expect cases[] = {
        {15, 28, "- P R O Z E N T R E C H N E N", body},
        {17, 28, "- Ergebnis-Statistik einsehen", body},
        {19, 28, "- Übungsbogen ausdrucken", body},
        {21, 28, "- Paßwort ändern", body},
        {24, 23, "- Handbuch", body},
        {24, 49, "- Programm-Ende", body},
        {15, 20, " - 1 - ", keyCap},
        {21, 20, " - 4 - ", keyCap},
        {24, 18, " F1 ", keyCap},
        {24, 41, " Alt+X ", keyCap},
        {13, 9, "╔═══", body},  // a frame has a margin column left of its border
        {3, 22, "V2.4", {7, 1}},
    };
    for (const auto& e : cases) {
        int length = cellCount(e.text);
        EXPECT_EQ(s->text(e.row, e.col, length), e.text) << "row " << e.row;
        for (int c = e.col; c < e.col + length; ++c)
            EXPECT_EQ(pcColours(s->cell(e.row, c), GetParam()), e.colours)
                << "row " << e.row << " column " << c;
    }
    EXPECT_FALSE(s->cursorVisible());
    // The block letters: full blocks with a shade beside them, grey on blue.
    std::string band = s->rowText(5);
    EXPECT_NE(band.find("█▒"), std::string::npos) << band;
    EXPECT_EQ(pcColours(s->cell(2, 7), GetParam()), (PcColours{7, 1}));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TitleScreen, ::testing::Values("xterm-256color", "xterm"));

TEST(TitleScreenColours, UseFixedColoursOfThe256NotTheThemedSixteen) {
    auto s = PtySession::startProgram(onTerminal("xterm-256color"));
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    for (auto [row, col] : {std::pair{15, 28}, {15, 21}, {3, 22}}) {
        Cell cell = s->cell(row, col);
        ASSERT_TRUE(cell.fg.indexed && cell.bg.indexed);
        EXPECT_GE(cell.fg.index, 16);
        EXPECT_GE(cell.bg.index, 16);
    }
}

TEST(NameAndLevel, EnteredWithKeysOpenTheFortyColumnExerciseScreen) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, kNamePrompt)) << s->screenDump();
    s->type("Tom");
    ASSERT_TRUE(s->waitForText(15, 41, "Tom")) << s->screenDump();
    EXPECT_TRUE(s->cursorVisible());  // the line editor shows it in its field
    EXPECT_EQ(s->cursorRow(), 15);
    s->key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->waitForText(17, 12, kLevelPrompt)) << s->screenDump();
    s->type("1");
    s->key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->waitForText(1, 1, doubled(kExerciseTitle))) << s->screenDump();
    EXPECT_EQ(pcColours(s->cell(1, 3), "xterm-256color"), (PcColours{7, 1}));
    EXPECT_EQ(pcColours(s->cell(1, 4), "xterm-256color"), (PcColours{7, 1}));
}

TEST(NameAndLevel, ChosenWithMouseClicks) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->click(15, 23);  // the key cap " - 1 - "
    ASSERT_TRUE(s->waitForText(15, 12, kNamePrompt)) << s->screenDump();
    s->type("Tom");
    s->key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->waitForText(17, 12, kLevelPrompt)) << s->screenDump();
    s->click(20, 16);  // " - 1 - " of "leicht": taken at once, without Enter
    ASSERT_TRUE(s->waitForText(1, 1, doubled(kExerciseTitle))) << s->screenDump();
}

// A terminal without colours passes for a monochrome adapter: the monochrome
// scheme (dark on light shown reversed) and the 80-column exercise screen with
// shaded bars at both sides.
TEST(WithoutColours, TheMonochromeSchemeAndTheEightyColumnExerciseScreen) {
    auto s = PtySession::startProgram(onTerminal("vt100"));
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_TRUE(s->cell(15, 28).reverse);   // black on grey
    EXPECT_FALSE(s->cell(15, 21).reverse);  // grey on black: the key caps
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, kNamePrompt)) << s->screenDump();
    s->type("Tom");
    s->key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->waitForText(17, 12, kLevelPrompt)) << s->screenDump();
    s->type("2");
    s->key(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->waitForText(1, 21, kExerciseTitle)) << s->screenDump();
    EXPECT_EQ(s->text(5, 1, 20), "░░░░░░░░░░░░░░░░░░░░");
    EXPECT_EQ(s->text(5, 61, 20), "░░░░░░░░░░░░░░░░░░░░");
}

}  // namespace
}  // namespace kal::e2e
