// The terminal output layer read back through a terminal emulator: whatever it
// is asked to show, the emulator shows after its bytes, at every colour depth;
// and a change costs the bytes of what changed.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/terminfo.hpp"

namespace kal::platform {
namespace {

// Owns one libvterm terminal for its lifetime. The screen pointer belongs to that terminal and
// dies with it, and copying is deleted because two owners would free the same terminal twice.
class Emulator {
  public:
    Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
        // With UTF-8 input on, a multi-byte sequence is decoded to one glyph; test glyphs such as
        // U'─' could not be read back as one cell otherwise.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // The hard reset puts the screen layer into a defined blank state, which libvterm expects
        // before input is written or cells are read.
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell raw{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
        return raw;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        // The cursor is kept by libvterm's state layer, not by the screen layer that holds the
        // cells.
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The colour number the emulator holds, -1 for its default.
int colourNumber(const VTermColor& colour) {
    // Asked first because libvterm's default flags sit beside the indexed or RGB type, so a
    // default colour could also pass the indexed test. An RGB colour falls through to -2, which is
    // neither the default nor a palette index.
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;
}

// Compares one emulator cell with the wanted one and names the first difference in the order
// glyph, foreground, background, video attributes; an empty string means they agree. The wanted
// attribute goes through cellStyle at the same depth, so a terminal is held only to what that
// depth can show.
std::string cellProblem(const Emulator& e, int row, int column, const TerminalCell& want,
                        ColourDepth depth) {
    VTermScreenCell got = e.cell(row, column);
    CellStyle style = cellStyle(want.attribute, depth);
    // An erased or never written cell has 0 here and looks like a blank, so the output may erase
    // an area or write spaces into it and pass either way.
    char32_t glyph = got.chars[0] ? got.chars[0] : U' ';
    std::string where = "row " + std::to_string(row) + ", column " + std::to_string(column);
    if (glyph != want.glyph) return where + ": glyph " + std::to_string(glyph);
    if (colourNumber(got.fg) != style.foreground)
        return where + ": foreground " + std::to_string(colourNumber(got.fg));
    if (colourNumber(got.bg) != style.background)
        return where + ": background " + std::to_string(colourNumber(got.bg));
    if (bool(got.attrs.bold) != style.bold || bool(got.attrs.blink) != style.blink ||
        bool(got.attrs.reverse) != style.reverse)
        return where + ": video attributes";
    return {};
}

struct Terminal {
    const char* term;
    ColourDepth depth;
};

// GoogleTest prints the parameter of a failing test with this operator, so the report names the
// terminal instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& os, const Terminal& t) {
    return os << t.term;
}

class OnTerminal : public ::testing::TestWithParam<Terminal> {
  protected:
    void SetUp() override {
        // The entry has to be loaded before its numbers and capabilities are read below. A failed
        // assertion here makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(terminfo::setUp(GetParam().term));
        depth_ = colourDepthFor(terminfo::number("colors"), terminfo::number("pairs"));
        ASSERT_EQ(depth_, GetParam().depth);
        caps_ = TerminalCapabilities::fromTerminfo();
    }
    void TearDown() override { terminfo::release(); }

    ColourDepth depth_ = ColourDepth::None;
    TerminalCapabilities caps_;
};

// Random screens with long runs, partial changes of them, the cursor shown and
// hidden: after every update the emulator shows exactly the wanted cells.
TEST_P(OnTerminal, EveryUpdateShowsExactlyTheWantedCells) {
    const std::uint8_t attributes[] = {0x71, 0x17, 0x4F, 0x8E, 0x70, 0x00, 0x07, 0x5F};
    const char32_t glyphs[] = {U' ', U'A', U'ä', U'─', U'█', U'⠿', U'x', U'1'};
    // One emulator and one output object serve the 60 steps of each size, so an error left behind
    // by an early update stays on the screen and shows up in a later comparison.
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{30, 100}}) {
        Emulator e(rows, columns);
        TerminalOutput out(caps_, depth_);
        out.reset(rows, columns);
        // The fixed seed gives the same sequence in each run, so the step named in a failure can
        // be reached again.
        std::mt19937 random(7);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<TerminalCell> cells(static_cast<std::size_t>(rows) * columns);
        bool cursor = true;
        int cursorRow = 0, cursorColumn = 0;
        for (int step = 0; step < 60; ++step) {
            // Steps 0, 10, 20 and so on redraw much of the screen with 400 runs; the others change
            // 1 to 12 runs, which exercises partial updates.
            int changes = step % 10 == 0 ? 400 : 1 + pick(12);
            for (int c = 0; c < changes; ++c) {  // runs of one cell repeated
                int at = pick(rows * columns), length = 1 + pick(step % 3 == 0 ? columns : 4);
                TerminalCell cell{glyphs[pick(8)], attributes[pick(8)]};
                // A run may cross a row's end: in 80 columns, one of length 4 starting at cell 78
                // fills the last two cells of row 0 and the first two of row 1. The second
                // condition stops it at the last cell of the screen.
                for (int k = 0; k < length && at + k < rows * columns; ++k) cells[at + k] = cell;
            }
            cursor = step % 4 != 3;
            cursorRow = pick(rows);
            cursorColumn = pick(columns);
            e.feed(out.update(cells, cursor, cursorRow, cursorColumn));
            // The whole screen is compared, not just the changed cells, so a write that strays
            // elsewhere is noticed too.
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    std::string problem = cellProblem(
                        e, r, c, cells[static_cast<std::size_t>(r) * columns + c], depth_);
                    ASSERT_EQ(problem, "") << "step " << step << ", " << rows << " x " << columns;
                }
            // The position is compared only while the cursor is shown; a hidden cursor may rest
            // anywhere.
            if (cursor) {
                EXPECT_EQ(e.cursor().row, cursorRow) << "step " << step;
                EXPECT_EQ(e.cursor().col, cursorColumn) << "step " << step;
            }
        }
        // Step 59 hid the cursor (59 % 4 is 3), so an unchanged hidden cursor must not cost bytes
        // either.
        EXPECT_EQ(out.update(cells, cursor, cursorRow, cursorColumn), "")
            << "nothing changed, nothing sent";
    }
}

// A field in the body colour on a full page: each typed character is sent as
// itself alone; in 40 columns the blank right half is written again instead of
// a cursor movement.
TEST_P(OnTerminal, ATypedCharacterCostsItsOwnBytes) {
    const std::uint8_t body = depth_ == ColourDepth::None ? 0x70 : 0x71;
    std::vector<TerminalCell> cells(25 * 80, TerminalCell{U' ', body});
    for (int c = 0; c < 30; ++c) cells[2 * 80 + c] = {U'─', 0x17};
    TerminalOutput out(caps_, depth_);
    out.reset(25, 80);
    Emulator e(25, 80);
    // Paints the full page and leaves the cursor at row 14, column 40, where the first key's
    // character will appear.
    e.feed(out.update(cells, true, 14, 40));
    for (int i = 0; i < 5; ++i) {
        cells[14 * 80 + 40 + i].glyph = static_cast<char32_t>(U'a' + i);
        // The cursor is wanted right behind the new character, where the terminal's own cursor
        // already stands after printing it. For i = 1, 'b' goes to column 41 and the cursor to 42,
        // so no movement has to be sent.
        std::string sent = out.update(cells, true, 14, 41 + i);
        if (i > 0) {  // the first sets the field's colours
            EXPECT_EQ(sent, std::string(1, static_cast<char>('a' + i))) << "80 columns, key " << i;
        }
        e.feed(sent);
    }
    for (int i = 0; i < 5; ++i) {
        cells[16 * 80 + 2 * (10 + i)].glyph = static_cast<char32_t>(U'0' + i);
        if (i == 0)
            e.feed(out.update(cells, true, 16, 22));  // the field's first key
        else {
            // Characters stand two columns apart here. For i = 1, '1' goes to column 22 and the
            // cursor to 24; the unchanged blank in column 23 is sent along, giving "1 ".
            std::string sent = out.update(cells, true, 16, 22 + 2 * i);
            std::string twoCells = {static_cast<char>('0' + i), ' '};
            EXPECT_EQ(sent, twoCells) << "40 columns, key " << i;
            e.feed(sent);
        }
    }
    // Few bytes prove nothing if the picture is wrong, so the page built from these short updates
    // is compared cell by cell.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            ASSERT_EQ(cellProblem(e, r, c, cells[static_cast<std::size_t>(r) * 80 + c], depth_),
                      "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, OnTerminal,
                         ::testing::Values(Terminal{"xterm-256color", ColourDepth::Full},
                                           Terminal{"xterm-16color", ColourDepth::Sixteen},
                                           Terminal{"xterm", ColourDepth::Eight},
                                           Terminal{"linux", ColourDepth::Eight},
                                           Terminal{"vt100", ColourDepth::None}));

}  // namespace
}  // namespace kal::platform
