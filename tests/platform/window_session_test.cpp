// The whole program in the window: a pupil enters a name and a level with
// mouse and keyboard, solves the task read off the window's pixels, declines
// another one and ends the program from the main menu.
#if defined(KAL_HAVE_WINDOW)

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "engine/expression.hpp"
#include "engine/numbers.hpp"
#include "platform/cp437.hpp"
#include "platform/exit.hpp"
#include "platform/window/render.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "screen/globals.hpp"
#include "support/temp_dir.hpp"

namespace {

using kal::platform::Box;
using kal::platform::Font;
using kal::platform::IndexFrame;
using kal::platform::WindowBackend;

// What the window shows, as the 640 x 400 page: every page pixel sampled in
// the middle of its place in the window and turned back into its PC colour
// (255 for a colour the palette lacks).
IndexFrame pageSeen(WindowBackend& backend) {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    // A failed read-back throws a plain runtime_error, which the SessionStuck handler in
    // runToTheEnd does not catch.
    if (!backend.readBack(pixels, w, h)) throw std::runtime_error(SDL_GetError());
    // The page may be scaled and offset inside the window, so sampling positions are worked out
    // from the rectangle it occupies, not from the window's own size.
    Box page = kal::platform::fitPage(w, h);
    const auto& palette = kal::platform::pcPalette();
    IndexFrame seen;
    seen.width = 640;
    seen.height = 400;
    seen.pixels.resize(640 * 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            // The half pixel aims at the centre: with a page 1280 wide, page pixel 0 covers window
            // pixels 0 and 1 and 0.5 * 1280 / 640 picks 1; at 640 wide it picks 0.
            int wx = page.x + static_cast<int>((x + 0.5) * page.w / 640);
            int wy = page.y + static_cast<int>((y + 0.5) * page.h / 400);
            std::uint32_t rgb = pixels[static_cast<std::size_t>(wy) * w + wx];
            auto it = std::find(palette.begin(), palette.end(), rgb);
            seen.pixels[static_cast<std::size_t>(y) * 640 + x] =
                static_cast<std::uint8_t>(it == palette.end() ? 255 : it - palette.begin());
        }
    return seen;
}

// Whether a cell's pixels are exactly this glyph in two colours.
bool cellShows(const IndexFrame& page, const Font& font, int x0, int y0, int scale,
               std::uint8_t byte) {
    // -1 means the colour has not been met yet; the first dot of each kind fixes it and all later
    // dots must agree. The two may turn out equal, so a cell of one single colour fits any glyph,
    // and the caller's search order decides what it is read as.
    int fg = -1, bg = -1;
    for (int r = 0; r < 16; ++r)
        for (int px = 0; px < 8; ++px) {
            // Bit 0x80 is the leftmost dot of a glyph row. Binding a reference lets the same check
            // serve foreground and background.
            int& colour = (font.row(byte, r) & (0x80 >> px)) ? fg : bg;
            // In 40-column mode a glyph dot is two page pixels wide, and both must show the same
            // colour.
            for (int s = 0; s < scale; ++s) {
                int seen = page.at(x0 + px * scale + s, y0 + r);
                if (colour < 0) colour = seen;
                if (seen != colour) return false;
            }
        }
    return true;
}

// Text recognised glyph by glyph; printable characters win over look-alikes
// (a blank over NUL), '?' where no glyph fits.
std::string readRow(const IndexFrame& page, const Font& font, int width, int row, int from,
                    int to) {
    // Built once, then searched front to back. The blank 0x20 comes first, so a cell of one colour
    // reads as a space and not as NUL or a full block.
    static const std::vector<std::uint8_t> order = [] {
        std::vector<std::uint8_t> bytes;
        for (int b = 0x20; b < 0x7F; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
        for (int b = 0x80; b < 0x100; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
        for (int b = 0; b < 0x20; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
        bytes.push_back(0x7F);
        return bytes;
    }();
    // 1 for 80 columns and 2 for 40; the cell height stays 16 page pixels in both modes.
    int scale = 80 / width;
    std::string text;
    for (int col = from; col <= to; ++col) {
        char found = '?';
        for (std::uint8_t b : order)
            if (cellShows(page, font, (col - 1) * 8 * scale, (row - 1) * 16, scale, b)) {
                found = static_cast<char>(b);
                break;
            }
        text.push_back(found);
    }
    // The glyph codes are CP437 bytes; converting them lets callers compare with the UTF-8
    // literals in this source, such as "drücken".
    return kal::platform::cp437ToUtf8(text);
}

// Strips blanks at both ends; a text of nothing but blanks gives an empty string, which the steps
// use to tell whether a row has been filled.
std::string trimmed(const std::string& s) {
    auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A number text rounded to `decimals` places, halves away from zero, written
// without trailing zeros or point: how the answer of a task is written.
std::string roundedText(const std::string& number, int decimals) {
    // Without a point, find gives npos and substr takes the whole text, so integers pass through
    // with an empty fraction.
    auto point = number.find('.');
    std::string whole = number.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    // The first dropped digit alone decides, and it has to be read before the resize below cuts it
    // off. Working on text keeps 99.995 an exact half, which a double could not hold.
    bool up = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
    // The minimum keeps a short fraction from being padded: "12.5" at two places stays "5".
    fraction.resize(std::min<std::size_t>(fraction.size(), decimals));
    // Joining both parts without the point lets a carry run from the fraction into the whole
    // number.
    std::string digits = whole + fraction;
    // Adds one at the last kept digit and goes on left only while nines turn to zeros. "9.96" at
    // one place: digits "99" become "00" with the carry still set, the insert below makes "100",
    // and the split gives "10" and "0", hence "10".
    for (int i = static_cast<int>(digits.size()) - 1; up && i >= 0; --i) {
        up = digits[i] == '9';
        digits[i] = up ? '0' : static_cast<char>(digits[i] + 1);
    }
    if (up) digits.insert(digits.begin(), '1');
    // The fraction keeps its length, so a digit gained by the carry falls to the whole part.
    whole = digits.substr(0, digits.size() - fraction.size());
    fraction = digits.substr(digits.size() - fraction.size());
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

// The rule of three a / b * c of a task as its two lines read.
struct RuleOfThree {
    std::string a, b, c;
};

// Recognises the five wordings of a task and sorts their numbers so that a / b * c is the answer;
// returns false and leaves the rule untouched for other wording. "20 kg sind 50 %" with "Wieviel
// kg sind 10 %" gives 20 / 50 * 10 = 4; "5 % Zinsen sind 20 DM" asking for the capital gives 20 /
// 5 * 100 = 400.
bool ruleFromTask(const std::string& line1, const std::string& line2, RuleOfThree& rule) {
    // Only the number is a capture group; the unit is matched but not captured, so group numbers
    // count numbers alone.
    const std::string n = "([0-9.]+)", u = " \\S+";
    std::smatch m1, m2;
    auto is = [](const std::string& s, const std::string& re, std::smatch& m) {
        // The whole line must match, not a part of it. The match refers into the string passed in,
        // which therefore has to outlive it.
        return std::regex_match(s, m, std::regex(re));
    };
    if (is(line1, n + u + " sind " + n + " %", m1) &&
        is(line2, "Wieviel" + u + " sind " + n + " %", m2))
        rule = {m1[1], m1[2], m2[1]};  // V is p %: how much is q %?
    else if (is(line1, n + " % sind " + n + u, m1) && is(line2, "Wieviel % sind " + n + u, m2))
        rule = {m1[1], m1[2], m2[1]};  // P % is V: what % is W?
    else if (line1.empty() && is(line2, "Berechne " + n + " % von " + n + u, m2))
        rule = {m2[2], "100", m2[1]};
    else if (is(line1, "Das Kapital beträgt " + n + " DM", m1) &&
             is(line2, "Wieviel DM sind " + n + " % Zinsen", m2))
        rule = {m1[1], "100", m2[1]};
    else if (is(line1, n + " % Zinsen sind " + n + " DM", m1) &&
             line2 == "Wie hoch ist das Kapital")
        rule = {m1[2], m1[1], "100"};
    else
        return false;
    return true;
}

// Uses the program's own evaluator and number format, so the result is spelled as the engine
// spells it.
std::string lineResult(const std::string& expression) {
    return kal::trimmedNumberText(kal::evaluateExpression(expression).result);
}

// Thrown from inside the wait hook to break out of a program that would otherwise wait on; its own
// type lets runToTheEnd tell it from other errors.
struct SessionStuck : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The scripted pupil: each step waits until the window shows what it looks
// for, then pushes its events into SDL's queue.
class Pupil {
  public:
    explicit Pupil(WindowBackend& backend) : b_(backend) {}

    // The name goes into the failure message, the condition is polled at each wait until it holds,
    // and the action then runs once.
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // Steps run in the order they are added. The tests' lambdas refer to local variables, which
    // must live until runToTheEnd returns.
    void then(std::string what, std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    }
    // True as soon as the last action has been started, since the index moves on before the action
    // runs.
    bool finished() const { return next_ == steps_.size(); }

    // The wait hook of the backend.
    void onWait() {
        // The picture is taken first because the conditions, the actions and the dump all read
        // this copy.
        seen_ = pageSeen(b_);
        bool overdue = std::chrono::steady_clock::now() - since_ > std::chrono::seconds(10);
        if (finished()) {
            if (overdue) throw SessionStuck("the program went on after the last step\n" + dump());
            return;
        }
        // Readiness is tested before the time limit, so a late but fulfilled step still counts. At
        // most one step runs per wait, which gives the program the chance to handle its events
        // before the next condition is looked at.
        if (steps_[next_].ready()) {
            // The ten seconds apply to each step separately, and after the last one to the
            // program's end.
            since_ = std::chrono::steady_clock::now();
            steps_[next_++].act();
        } else if (overdue) {
            throw SessionStuck("waiting for " + steps_[next_].what + "\n" + dump());
        }
    }

    int width() const { return b_.presentedFrame().width; }
    // Row and columns count from 1 and both column ends are included. The width comes from the
    // presented frame, the pixels from the last sample.
    std::string text(int row, int from, int to) const {
        return readRow(seen_, b_.font(), width(), row, from, to);
    }
    std::string dump() const {
        std::string out;
        for (int row = 1; row <= 25; ++row) out += text(row, 1, width()) + "\n";
        return out;
    }
    const IndexFrame& seen() const { return seen_; }

    // Sends one text event per byte, so the text has to be ASCII; a carriage return goes out as
    // the Return key instead. The zeroed event supplies the terminating NUL.
    void type(const std::string& utf8) {
        for (char c : utf8) {
            if (c == '\r') {
                key(SDLK_RETURN);
                continue;
            }
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.text[0] = c;
            SDL_PushEvent(&e);
        }
    }
    void key(SDL_Keycode sym, std::uint16_t mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // A click in the middle of a text cell of the current width.
    void click(int row, int col) {
        button(row, col, true);
        button(row, col, false);
    }
    void button(int row, int col, bool down) {
        // 8 page pixels at 80 columns, 16 at 40.
        int cellWidth = 640 / width();
        Box page = b_.pageInWindow();
        // Cell centre on the page, then scaled and shifted into the window: column 22 at 80
        // columns is 21 * 8 + 4 = 172, which on a page 1280 wide lies 344 from its left edge.
        int x = page.x + static_cast<int>(((col - 1) * cellWidth + cellWidth / 2.0) * page.w / 640);
        int y = page.y + static_cast<int>(((row - 1) * 16 + 8) * page.h / 400.0);
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

  private:
    WindowBackend& b_;
    std::vector<Step> steps_;
    // Index of the step being waited for; equal to the number of steps when none is left.
    std::size_t next_ = 0;
    // Starts with the object, so setting up the test counts towards the first step's time.
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    IndexFrame seen_;
};

// The window on SDL's offscreen driver, installed on a fresh program state.
std::unique_ptr<kal::platform::Backend> offscreenWindow(std::string& error) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL reads the driver choices from the environment when it starts up, so they have to be set
    // before the window is made.
    auto made = kal::platform::makeWindowBackend(error);
    kal::resetProgramState();
    // Installed as a bare pointer: the caller owns the window and must keep it until runToTheEnd
    // has uninstalled it. On failure nothing is installed and a null pointer is returned.
    if (made) kal::platform::installBackend(made.get());
    return made;
}

// Runs the whole program with the pupil's steps; it must end through Alt+X
// after the last step. Leaves no backend installed and the state fresh.
void runToTheEnd(WindowBackend& window, Pupil& pupil) {
    window.setWaitHook([&] { pupil.onWait(); });
    // Stays false when runProgram returns normally, so anything but a ProgramExit fails the test.
    bool ended = false;
    try {
        kal::runProgram("");
    } catch (const kal::ProgramExit&) {
        ended = true;
    } catch (const SessionStuck& stuck) {
        // Records the failure without leaving the function, so the cleanup below still runs.
        ADD_FAILURE() << stuck.what();
    }
    // The hook refers to the pupil, so it is removed before the caller's pupil goes out of scope.
    window.setWaitHook(nullptr);
    kal::platform::installBackend(nullptr);
    kal::resetProgramState();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(pupil.finished());
}

TEST(WindowSession, APupilSolvesATaskInTheWindow) {
    // Text is recognised by comparing with the font's glyphs, so without the font file the test is
    // skipped, not failed.
    if (!std::filesystem::exists(kal::platform::kDefaultFontPath))
        GTEST_SKIP() << kal::platform::kDefaultFontPath << " is missing (package console-data)";
    kal::test::TempDir dir;
    dir.write("kalviren", "12345");
    // The bytes are CP437: \x84 is "ä", and the escape ends there because "n" is no hex digit.
    // \x1a is the DOS end-of-file mark.
    dir.write("kalviren.doc", "L\x84nge=      5\r\n            \r\nHandbuch\r\n\x1a");
    std::string error;
    auto made = offscreenWindow(error);
    ASSERT_TRUE(made) << error;
    auto& window = dynamic_cast<WindowBackend&>(*made);

    Pupil pupil(window);
    // Filled by the exercise step and used by later ones, which is why the steps capture these
    // variables by reference.
    RuleOfThree rule;
    std::string firstLine, secondLine;
    pupil.then(
        "the main menu", [&] { return pupil.text(15, 28, 56) == "- P R O Z E N T R E C H N E N"; },
        [&] { pupil.click(15, 22); });  // the cap " - 1 - "
    pupil.then(
        "the name entry", [&] { return pupil.text(15, 12, 39) == "Gib bitte deinen Namen ein :"; },
        [&] { pupil.type("Tom\r"); });
    pupil.then(
        "the level choice",
        [&] { return pupil.text(17, 12, 42) == "Mit welcher Schwierigkeitsstufe"; },
        [&] { pupil.click(20, 15); });  // the cap " - 1 - " of "leicht"
    // The 40-column width tells this screen from the earlier ones, and the text in row 10 shows
    // that the task has been written. Row 9 cannot serve, as it is empty for the "Berechne" tasks.
    pupil.then(
        "the exercise screen",
        [&] { return pupil.width() == 40 && !trimmed(pupil.text(10, 2, 30)).empty(); },
        [&] {
            EXPECT_EQ(pupil.text(1, 1, 23), " KALVIREN V2.4 T. Marno");
            EXPECT_EQ(pupil.text(3, 9, 22), "dein Name Tom ");
            // This pixel lies in the first cell, which the title text leaves blank, so it shows
            // the background.
            EXPECT_EQ(pupil.seen().at(4, 2), 1) << "the title bar is blue";
            // Rendering the frame anew, with the blink phase now shown, gives a reference for two
            // comparisons: the backend's picture and the pixels read from the window.
            IndexFrame expected;
            kal::platform::renderFrame(window.presentedFrame(), window.font(),
                                       window.shownBlinkPhase(), expected);
            EXPECT_TRUE(window.shownFrame() == expected) << "the picture is the renderer's";
            EXPECT_TRUE(pupil.seen() == expected) << "the window shows that picture";

            std::string line1 = trimmed(pupil.text(9, 2, 30));
            std::string line2 = trimmed(pupil.text(10, 2, 30));
            // A failed ASSERT leaves just this lambda. Nothing is typed then, but the step counts
            // as done, so the time limit of the next step has to end the run.
            ASSERT_TRUE(ruleFromTask(line1, line2, rule)) << line1 << " / " << line2;
            // The second line goes on with this written quotient, not the exact one, just as a
            // pupil would copy it down.
            std::string q = lineResult(rule.a + "/" + rule.b);
            // Spaces are for comparing with the screen; the same line is typed without them.
            firstLine = rule.a + " / " + rule.b + " = " + q;
            pupil.type(rule.a + "/" + rule.b + "=" + q + "\r");
            secondLine = q + " * " + rule.c + " = " + lineResult(q + "*" + rule.c);
        });
    // The cursor's arrival in row 14 is the sign that the first line was taken; the same row is
    // read back in the next step.
    pupil.then(
        "the second calculation line", [&] { return window.presentedFrame().cursorRow == 14; },
        [&] {
            EXPECT_EQ(trimmed(pupil.text(12, 2, 38)), firstLine);
            std::string typed = secondLine;
            std::erase(typed, ' ');
            pupil.type(typed + "\r");
        });
    pupil.then(
        "the answer box", [&] { return pupil.text(24, 2, 18) == "Nachkommastellen:"; },
        [&] {
            EXPECT_EQ(trimmed(pupil.text(14, 2, 38)), secondLine);
            // The program names the number of places itself; stoi skips the leading blanks.
            int decimals = std::stoi(pupil.text(24, 19, 21));
            // Cuts out what follows "= ", so "0.4 * 10 = 4" yields "4", and rounds it to the
            // places asked for.
            pupil.type(roundedText(secondLine.substr(secondLine.find("= ") + 2), decimals) + "\r");
        });
    // Searched for anywhere in the row, since the position of the text in a ticker is not fixed.
    pupil.then(
        "the praise ticker",
        [&] { return pupil.text(24, 2, 39).find("Taste drücken") != std::string::npos; },
        [&] {
            EXPECT_EQ(pupil.text(6, 18, 20), " 1 ") << "counted as right";
            pupil.type(" ");
        });
    pupil.then(
        "the continue question", [&] { return pupil.text(24, 3, 24) == "  noch eine Rechnung ?"; },
        [&] { pupil.click(24, 34); });  // the cap " N ", two mouse columns per cell
    // The width has to be tested first: at 40 columns, column 41 would start at page pixel 640,
    // just past the right edge, and must not be read.
    pupil.then(
        "the main menu again",
        [&] { return pupil.width() == 80 && pupil.text(24, 41, 47) == " Alt+X "; },
        [&] {
            pupil.key(SDLK_x, KMOD_LALT);
            pupil.type("x");  // the text some desktops send with Alt+X
        });
    runToTheEnd(window, pupil);
    // Checked after the program has ended, when the pupil's result file must be there under the
    // name typed in.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Tom.erg")) << "the run was recorded";
}

TEST(WindowSession, AButtonHeldOnBildDownKeepsPaging) {
    if (!std::filesystem::exists(kal::platform::kDefaultFontPath))
        GTEST_SKIP() << kal::platform::kDefaultFontPath << " is missing (package console-data)";
    kal::test::TempDir dir;
    dir.write("kalviren", "12345");
    std::string manual = "L\x84nge=      5\r\n            \r\n";
    // Numbered lines make the top line of a page tell which page it is, and 300 of them leave
    // plenty to turn.
    for (int i = 1; i <= 300; ++i) manual += "Zeile " + std::to_string(i) + "\r\n";
    dir.write("kalviren.doc", manual + "\x1a");
    std::string error;
    auto made = offscreenWindow(error);
    ASSERT_TRUE(made) << error;
    auto& window = dynamic_cast<WindowBackend&>(*made);

    Pupil pupil(window);
    // Distinct top lines seen so far; a page seen at several waits counts once.
    std::set<std::string> pages;
    pupil.then(
        "the main menu", [&] { return pupil.text(15, 28, 56) == "- P R O Z E N T R E C H N E N"; },
        [&] { pupil.key(SDLK_F1); });
    pupil.then(
        "the manual", [&] { return trimmed(pupil.text(2, 2, 79)) == "Zeile 1"; },
        [&] { pupil.button(25, 22, true); });  // held on " Bild↓ "
    // This condition collects as it is polled. Four different top lines mean at least three page
    // turns, although just one button press was queued.
    pupil.then(
        "three more pages while the button is held",
        [&] {
            pages.insert(trimmed(pupil.text(2, 2, 79)));
            return pages.size() >= 4;
        },
        [&] {
            // The release is queued ahead of Escape, so the menu does not come up with the button
            // still held.
            pupil.button(25, 22, false);
            pupil.key(SDLK_ESCAPE);
        });
    pupil.then(
        "the main menu again", [&] { return pupil.text(24, 41, 47) == " Alt+X "; },
        [&] { pupil.key(SDLK_x, KMOD_LALT); });
    runToTheEnd(window, pupil);
}

// Covers a whole number, rounding up, an exact half, a fraction shorter than asked for, a carry
// across the point and a result whose fraction vanishes. "99.995" at two places goes through 9999
// to 10000 and ends as "100".
TEST(WindowSession, AnswersAreRoundedLikeThePupilWritesThem) {
    struct Case {
        const char* number;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {"1250", 2, "1250"}, {"42.857", 2, "42.86"}, {"1.25", 1, "1.3"},   {"12.5", 2, "12.5"},
        {"9.96", 1, "10"},   {"0.04", 1, "0"},       {"99.995", 2, "100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundedText(c.number, c.decimals), c.expected) << c.number;
}

}  // namespace

#endif
