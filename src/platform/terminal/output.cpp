/*
 * Computes the string that turns the screen as last drawn into a wanted grid, by comparing each
 * wanted cell with a record of what the terminal holds. Differences are met row by row, left to
 * right; each is reached by the shortest movement found, given its style and then written, while a
 * long run of blanks may be erased instead. Pen, cursor position, cursor visibility and alternate
 * set are tracked across calls, with unknown as a state of its own that forces a full sequence.
 * The record changes while the string is built, so each returned string must reach the terminal
 * whole and in order; otherwise reset() or forgetState() has to follow.
 */
#include "platform/terminal/output.hpp"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <map>
#include <utility>

#include "platform/cp437.hpp"
#include "platform/terminal/terminfo.hpp"

namespace kal::platform {
namespace {

// Blanks with video attributes are kept out of erasing: bce promises the background colour for
// erased cells, not reverse or blink.
bool isPlain(const CellStyle& style) {
    return !style.bold && !style.blink && !style.reverse;
}

// A control code in a cell would act on the terminal instead of showing.
char32_t displayable(char32_t glyph) {
    // Applied before cells are compared, so a 07h glyph is recorded as '?' too and is not sent
    // again at the next update. The result is at least 20h, hence it never equals the 0 that marks
    // an unknown cell.
    if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) return U'?';
    return glyph;
}

// The glyph in the locale's character set, as bytes no terminal takes for a
// control (80h-9Fh are C1 controls on an 8-bit terminal); nothing when the set
// lacks it.
std::optional<std::string> localeBytes(char32_t glyph) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
    if (n == static_cast<std::size_t>(-1)) return std::nullopt;
    // In a KOI8-R locale, for example, the single horizontal line is the byte 80h. It is refused
    // here, and encoded() then finds the line in the alternate set under 'q'.
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i]) < 0xA0)
            return std::nullopt;
    return std::string(bytes, n);
}

// The letter of the line and block characters in the alternate character set
// (the VT100 letters terminfo's acsc lists, with the double lines some have).
char alternateLetter(char32_t glyph) {
    // Several glyphs share a letter where the set has no closer form, so a corner that mixes
    // single and double lines becomes the single corner. Pure double lines have letters of their
    // own, which encoded() tries before the single ones. A glyph without an entry gives 0.
    static const std::map<char32_t, char> letters = {
        {U'─', 'q'}, {U'│', 'x'}, {U'┌', 'l'}, {U'╒', 'l'}, {U'╓', 'l'}, {U'┐', 'k'}, {U'╕', 'k'},
        {U'╖', 'k'}, {U'└', 'm'}, {U'╘', 'm'}, {U'╙', 'm'}, {U'┘', 'j'}, {U'╛', 'j'}, {U'╜', 'j'},
        {U'├', 't'}, {U'╞', 't'}, {U'╟', 't'}, {U'┤', 'u'}, {U'╡', 'u'}, {U'╢', 'u'}, {U'┬', 'w'},
        {U'╤', 'w'}, {U'╥', 'w'}, {U'┴', 'v'}, {U'╧', 'v'}, {U'╨', 'v'}, {U'┼', 'n'}, {U'╪', 'n'},
        {U'╫', 'n'}, {U'═', 'R'}, {U'║', 'Y'}, {U'╔', 'C'}, {U'╗', 'B'}, {U'╚', 'D'}, {U'╝', 'A'},
        {U'╠', 'F'}, {U'╣', 'G'}, {U'╦', 'I'}, {U'╩', 'H'}, {U'╬', 'E'}, {U'█', '0'}, {U'▄', '0'},
        {U'▀', '0'}, {U'▌', '0'}, {U'▐', '0'}, {U'■', '0'}, {U'░', 'h'}, {U'▒', 'a'}, {U'▓', 'a'},
        {U'↑', '-'}, {U'▲', '-'}, {U'↓', '.'}, {U'▼', '.'}, {U'←', ','}, {U'◄', ','}, {U'→', '+'},
        {U'►', '+'}, {U'·', '~'}, {U'∙', '~'}, {U'°', 'f'}, {U'±', 'g'}, {U'≤', 'y'}, {U'≥', 'z'},
        {U'π', '{'}, {U'£', '}'}, {U'♦', '`'},
    };
    auto it = letters.find(glyph);
    return it == letters.end() ? 0 : it->second;
}

// A terminal without double lines in its alternate set draws them single.
char32_t singleLineOf(char32_t glyph) {
    static const std::map<char32_t, char32_t> single = {
        {U'═', U'─'}, {U'║', U'│'}, {U'╔', U'┌'}, {U'╗', U'┐'}, {U'╚', U'└'}, {U'╝', U'┘'},
        {U'╠', U'├'}, {U'╣', U'┤'}, {U'╦', U'┬'}, {U'╩', U'┴'}, {U'╬', U'┼'},
    };
    auto it = single.find(glyph);
    return it == single.end() ? 0 : it->second;
}

// What the terminal takes in its alternate set for `letter` (acsc lists the
// letters and the terminal's characters in pairs); nothing when it lacks it.
std::optional<char> alternateCharacter(const std::string& pairs, char letter) {
    // With the pairs "qqxx", 'x' is compared at index 2 and the character at 3 is returned.
    // Stepping by two keeps a terminal's character from being taken for a letter, and the bound
    // leaves out an odd last byte.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] == letter) return pairs[i + 1];
    return std::nullopt;
}

}  // namespace

TerminalCapabilities TerminalCapabilities::fromTerminfo() {
    TerminalCapabilities c;
    c.clear = terminfo::text("clear");
    c.sgr0 = terminfo::text("sgr0");
    c.bold = terminfo::text("bold");
    c.blink = terminfo::text("blink");
    c.reverse = terminfo::text("rev");
    c.setForeground = terminfo::text("setaf");
    c.setBackground = terminfo::text("setab");
    c.moveTo = terminfo::text("cup");
    c.column = terminfo::text("hpa");
    c.right = terminfo::text("cuf");
    c.right1 = terminfo::text("cuf1");
    c.left = terminfo::text("cub");
    c.left1 = terminfo::text("cub1");
    c.down1 = terminfo::text("cud1");
    c.carriageReturn = terminfo::text("cr");
    c.clearToEnd = terminfo::text("el");
    c.eraseChars = terminfo::text("ech");
    c.cursorHidden = terminfo::text("civis");
    c.cursorNormal = terminfo::text("cnorm");
    c.enterFullScreen = terminfo::text("smcup");
    c.leaveFullScreen = terminfo::text("rmcup");
    c.bell = terminfo::text("bel");
    c.alternateOn = terminfo::text("smacs");
    c.alternateOff = terminfo::text("rmacs");
    c.alternatePairs = terminfo::text("acsc");
    c.erasesInColour = terminfo::flag("bce");
    // With xenl the cursor waits after the last column until another character comes, so filling
    // the bottom-right cell does not scroll.
    c.wrapsAtLastColumn = terminfo::flag("am") && !terminfo::flag("xenl");
    return c;
}

std::string TerminalOutput::expand(const std::string& capability) {
    return terminfo::expand(capability);
}

// Whatever depends on the terminal alone is worked out once: the style of each attribute byte, and
// the plain movements, whose expanded lengths moveTo() compares. The grid has no size until
// reset() is called, and until then update() answers a non-empty grid with an empty string.
TerminalOutput::TerminalOutput(TerminalCapabilities capabilities, ColourDepth depth, bool utf8)
    : caps_(std::move(capabilities)), depth_(depth), utf8_(utf8) {
    for (int attribute = 0; attribute < 256; ++attribute)
        styles_[attribute] = cellStyle(static_cast<std::uint8_t>(attribute), depth);
    cr_ = expand(caps_.carriageReturn);
    down1_ = expand(caps_.down1);
    right1_ = expand(caps_.right1);
    left1_ = expand(caps_.left1);
    shortestAddress_ = terminfo::withParameters(caps_.moveTo, 0, 0).size();
}

void TerminalOutput::reset(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    // Default cells have glyph 0, which no wanted cell equals. With drawn_ emptied as well,
    // update() cannot skip a row as unchanged.
    shown_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), Shown{});
    valid_ = false;
    drawn_.clear();
    forgetState();
}

void TerminalOutput::forgetState() {
    // An empty pen makes the next setStyle() start with sgr0, and the position of -1 leaves
    // moveTo() only the absolute address. shown_ and drawn_ are kept, so unchanged cells are not
    // sent again.
    pen_.reset();
    alternate_.reset();
    row_ = column_ = -1;
    cursorOn_ = true;
}

// An erased cell matches a wanted blank if the terminal fills with the current background, or if
// it has no colours that could differ.
bool TerminalOutput::canErase() const {
    return caps_.erasesInColour || depth_ == ColourDepth::None;
}

std::string TerminalOutput::update(const std::vector<TerminalCell>& cells, bool cursorVisible,
                                   int cursorRow, int cursorColumn) {
    std::string out;
    // A grid of another size than the last reset() gave would index past the records, so nothing
    // is sent and no state changes.
    if (cells.size() != shown_.size()) return out;
    if (!cursorVisible && cursorOn_) {  // before drawing, so that it does not run along
        out += expand(caps_.cursorHidden);
        cursorOn_ = false;
    }
    if (!valid_) {
        clearAll(cells, out);
        valid_ = true;
    }
    // False on the first update after reset(), when drawn_ is empty; indexing it below relies on
    // this check.
    bool same = drawn_.size() == cells.size();
    for (int row = 0; row < rows_; ++row) {
        const TerminalCell* line = &cells[static_cast<std::size_t>(row) * columns_];
        if (same &&
            std::equal(line, line + columns_, &drawn_[static_cast<std::size_t>(row) * columns_]))
            continue;  // what the terminal shows already
        auto wanted = [&](int col) {
            return Shown{displayable(line[col].glyph), styles_[line[col].attribute]};
        };
        Shown* shown = &shown_[static_cast<std::size_t>(row) * columns_];
        for (int col = 0; col < columns_;) {
            Shown want = wanted(col);
            if (shown[col] == want) {
                ++col;
                continue;
            }
            if (want.glyph == U' ' && isPlain(want.style) && canErase()) {
                // The run also takes in blanks that are already right, since one erase covers them
                // at no extra cost; eraseRun() counts the differing ones.
                int end = col;
                while (end < columns_ && wanted(end) == want) ++end;
                if (eraseRun(row, col, end, want, out)) {
                    col = end;
                    continue;
                }
            }
            // Moving comes before the style change because rewriteTo() can cross only cells in the
            // pen's present style. Cells to the left of `col` are settled by now, so their record
            // is what should be rewritten.
            moveTo(row, col, out);
            setStyle(want.style, out);
            shown[col] = want;
            put(row * columns_ + col, want.glyph, out);
            ++col;
        }
    }
    drawn_ = cells;
    // The cursor is placed even when hidden, and shown only after this move, so it does not appear
    // at the last cell drawn.
    moveTo(std::clamp(cursorRow, 0, rows_ - 1), std::clamp(cursorColumn, 0, columns_ - 1), out);
    if (cursorVisible) {
        if (!cursorOn_) {
            out += expand(caps_.cursorNormal);
            cursorOn_ = true;
        }
    }
    return out;
}

// Erases the cells from `col` up to `end` of `row`, all `blank`, when that is
// shorter than writing them; false when not.
bool TerminalOutput::eraseRun(int row, int col, int end, const Shown& blank, std::string& out) {
    Shown* shown = &shown_[static_cast<std::size_t>(row) * columns_];
    int differing = 0;
    for (int k = col; k < end; ++k) differing += shown[k] == blank ? 0 : 1;
    std::string erase;
    // Clearing to the end of the row needs no count and pays from 4 differing cells; erasing a
    // counted run needs more than 8. A run of 20 inside the row with 9 differing cells is erased
    // as 20, while one with 8 is written cell by cell.
    if (end == columns_ && differing > 3)
        erase = expand(caps_.clearToEnd);
    else if (differing > 8)
        erase = terminfo::withParameters(caps_.eraseChars, end - col);
    if (erase.empty()) return false;
    moveTo(row, col, out);
    setStyle(blank.style, out);
    out += erase;  // the cursor stays
    for (int k = col; k < end; ++k) shown[k] = blank;
    return true;
}

void TerminalOutput::clearAll(const std::vector<TerminalCell>& cells, std::string& out) {
    CellStyle fill;
    if (caps_.erasesInColour) {
        // Clearing in the commonest blank style leaves the fewest blanks to draw: with 1500 spaces
        // in 07h and 300 in 17h, the screen is cleared in the style of 07h. On a tie the lower
        // attribute wins, as the map is ordered and only a greater count replaces it.
        std::map<std::uint8_t, int> blanks;
        for (const auto& cell : cells)
            if (cell.glyph == U' ' && isPlain(styles_[cell.attribute])) ++blanks[cell.attribute];
        int most = 0;
        for (auto [attribute, count] : blanks)
            if (count > most) {
                most = count;
                fill = styles_[attribute];
            }
    }
    setStyle(fill, out);
    std::string clear = expand(caps_.clear);
    if (clear.empty()) {
        // Without a clear string the old content is unknown, so each cell is marked as such and
        // update() writes them all.
        for (auto& cell : shown_) cell = Shown{};
        row_ = column_ = -1;
        return;
    }
    out += clear;
    for (auto& cell : shown_) cell = {U' ', fill};
    // Terminfo's clear also homes the cursor.
    row_ = column_ = 0;
}

void TerminalOutput::setStyle(const CellStyle& style, std::string& out) {
    if (pen_ && *pen_ == style) return;
    // Bold, blink, reverse and colours can be set singly but are taken back only by sgr0, which
    // drops them all. Going from bold 15 on 4 to plain 7 on 4 therefore sends sgr0 and both
    // colours again; from plain 7 on 4 to plain 15 on 4 only the foreground is sent.
    bool reset = !pen_ || (pen_->bold && !style.bold) || (pen_->blink && !style.blink) ||
                 (pen_->reverse && !style.reverse) ||
                 (style.foreground < 0 && pen_->foreground >= 0) ||
                 (style.background < 0 && pen_->background >= 0);
    CellStyle now = reset ? CellStyle{} : *pen_;
    if (reset) {
        out += expand(caps_.sgr0);
        if (!utf8_) alternate_.reset();  // some terminals leave the alternate set with it
    }
    if (style.bold && !now.bold) out += expand(caps_.bold);
    if (style.blink && !now.blink) out += expand(caps_.blink);
    if (style.reverse && !now.reverse) out += expand(caps_.reverse);
    if (style.foreground >= 0 && style.foreground != now.foreground)
        out += terminfo::withParameters(caps_.setForeground, style.foreground);
    if (style.background >= 0 && style.background != now.background)
        out += terminfo::withParameters(caps_.setBackground, style.background);
    pen_ = style;
}

// A parameterised movement by `n`, kept once made (`made` is indexed by n).
const std::string& TerminalOutput::movement(std::vector<std::optional<std::string>>& made,
                                            const std::string& capability, int n) {
    // Each `made` list must stay with one capability, since only `n` is the key. The returned
    // reference holds until a larger `n` resizes that list.
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) >= made.size()) made.resize(static_cast<std::size_t>(n) + 1);
    auto& way = made[static_cast<std::size_t>(n)];
    if (!way) way = terminfo::withParameters(capability, n);
    return *way;
}

std::string TerminalOutput::rightBy(int n) {
    // An empty result means either no distance or no way to move, so callers must tell the two
    // apart before using it.
    if (n <= 0) return {};
    if (n == 1 && !right1_.empty()) return right1_;
    return movement(rights_, caps_.right, n);
}

// The cells from the cursor up to `column` of its row written again, when they
// are known and in the current colours: often shorter than a cursor movement.
std::string TerminalOutput::rewriteTo(int column) const {
    if (!pen_ || row_ < 0 || column_ < 0) return {};
    std::string out;
    for (int k = column_; k < column; ++k) {
        const Shown& cell = shown_[static_cast<std::size_t>(row_) * columns_ + k];
        if (cell.glyph == 0 || !(cell.style == *pen_)) return {};
        // Outside UTF-8 only ASCII is rewritten, and only with the alternate set known to be off:
        // an unknown state also compares unequal to false.
        if (!utf8_ && (cell.glyph >= 0x80 || alternate_ != false)) return {};
        appendUtf8(out, cell.glyph);
    }
    return out;
}

void TerminalOutput::moveTo(int row, int column, std::string& out) {
    if (row == row_ && column == column_) return;
    std::string best;
    bool found = false;
    // Candidates the terminal lacks are empty and would win as the shortest, hence `possible`.
    // Going from column 10 to 12 with ESC [ 2 C costs 4 bytes, but rewriting two known ASCII cells
    // costs 2 and wins. On equal length the earlier candidate stays.
    auto consider = [&](std::string way, bool possible = true) {
        if (possible && (!found || way.size() < best.size())) {
            best = std::move(way);
            found = true;
        }
    };
    if (row == row_ && column_ >= 0) {
        if (column > column_) {
            std::string right = rightBy(column - column_);
            consider(right, !right.empty());
            std::string again = rewriteTo(column);
            consider(again, !again.empty());
        } else {
            int n = column_ - column;
            std::string left = n == 1 && !left1_.empty() ? left1_ : movement(lefts_, caps_.left, n);
            consider(left, !left.empty());
            consider(cr_ + rightBy(column), !cr_.empty() && (column == 0 || !caps_.right.empty()));
        }
        const std::string& to = movement(columnsTo_, caps_.column, column);
        consider(to, !to.empty());
    }
    // The check on row_ keeps an unknown position, -1, from passing for the row above row 0.
    if (row_ >= 0 && row == row_ + 1 && !cr_.empty() && !down1_.empty())
        consider(cr_ + down1_ + rightBy(column), column == 0 || !caps_.right.empty());
    // No addressed movement is shorter than the one to the top left corner.
    if (!found || best.size() > shortestAddress_)
        consider(terminfo::withParameters(caps_.moveTo, row, column));
    out += best;
    row_ = row;
    column_ = column;
}

// Expects the cursor at `index` and the pen already set. The caller has recorded the cell as
// shown, so a bottom-right cell left out here is not tried again at each update.
void TerminalOutput::put(int index, char32_t glyph, std::string& out) {
    bool lastCell = index == rows_ * columns_ - 1;
    if (lastCell && caps_.wrapsAtLastColumn) {  // it would scroll
    } else if (utf8_) {
        appendUtf8(out, glyph);
    } else {
        const Encoded& e = encoded(glyph);
        setAlternate(e.alternate, out);
        out += e.bytes;
    }
    if (++column_ >= columns_) row_ = column_ = -1;  // where the cursor waits differs
}

void TerminalOutput::setAlternate(bool on, std::string& out) {
    // An unknown state equals neither value, so the switch is then sent whichever set is wanted.
    if (alternate_ == on) return;
    out += expand(on ? caps_.alternateOn : caps_.alternateOff);
    alternate_ = on;
}

// Results are kept for the object's life, so the locale must be set before a glyph is first
// encoded. References into the map survive later insertions.
const TerminalOutput::Encoded& TerminalOutput::encoded(char32_t glyph) {
    auto it = encodings_.find(glyph);
    if (it != encodings_.end()) return it->second;
    Encoded e;
    if (glyph < 0x80) {
        e.bytes = std::string(1, static_cast<char>(glyph));
    } else if (auto bytes = localeBytes(glyph)) {
        e.bytes = *bytes;
    } else {
        e.bytes = "?";
        // A double horizontal line is looked up under 'R' first; if acsc lacks that, its single
        // form is tried under 'q'. A glyph with no single form gives 0, which has no letter, and
        // '?' remains.
        for (char32_t tried : {glyph, singleLineOf(glyph)}) {
            char letter = alternateLetter(tried);
            if (!letter) continue;
            if (auto shown = alternateCharacter(caps_.alternatePairs, letter)) {
                e.bytes = std::string(1, *shown);
                // With no string to switch sets, the character acsc names is sent in the normal
                // set.
                e.alternate = !caps_.alternateOn.empty();
                break;
            }
        }
    }
    return encodings_.emplace(glyph, e).first->second;
}

}  // namespace kal::platform
