#include "platform/terminal/screen.hpp"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unordered_map>

#include "platform/terminal/description.hpp"
#include "platform/terminal/signals.hpp"

namespace kal::platform {
namespace {

// Whether the locale's character set is UTF-8, where the page goes out as it is.
bool pageInUtf8 = true;

// xterm mouse reporting of presses and releases in the SGR form, one mode a
// sequence because some emulators read only the first of a combined one; and
// Alt sending Esc before the key (xterm sends an 8-bit character otherwise),
// with the user's own setting saved and put back.
const std::string kInputModesOn = "\x1b[?1000h\x1b[?1006h\x1b[?1036s\x1b[?1036h";
const std::string kInputModesOff = "\x1b[?1006l\x1b[?1000l\x1b[?1036r";

void writeAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that is gone takes nothing more
        done += static_cast<std::size_t>(n);
    }
}

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (!value || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

std::string noTerminal(const std::string& detail) {
    std::string reason = detail.empty() ? "" : " (" + detail + ")";
    return "KALVIREN braucht ein Terminal" + reason + ": bitte in einem Terminalfenster starten.";
}

// The terminal speaks the character set of the user's locale, as it does for
// every curses program; only the character type category is taken, so that
// numbers keep their point.
bool useLocaleCharacters() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Asks an xterm-like terminal to grow to at least the page; never to shrink.
std::string growRequest(int rows, int columns) {
    return "\x1b[8;" + std::to_string(std::max(rows, kPageRows)) + ";" +
           std::to_string(std::max(columns, kPageColumns)) + "t";
}

bool smallerThanPage() {
    return LINES < kPageRows || COLS < kPageColumns;
}

// Ctrl+S would otherwise stop all output until Ctrl+Q: a frozen screen to a
// pupil; and Ctrl+C would end the program anywhere, losing the run. Ctrl+C
// arrives as a key instead (it acts as Alt+X); a SIGINT from outside still ends.
void takeControlKeys() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_cc[VINTR] = _POSIX_VDISABLE;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();  // curses brings these modes back after a suspend
}

}  // namespace

bool TerminalScreen::open(std::string& error) {
    if (screen_) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = noTerminal("");
        return false;
    }
    const char* term = std::getenv("TERM");
    std::string name = term ? term : "";
    if (name.empty() || name == "dumb") {
        error = noTerminal(name.empty() ? "TERM ist nicht gesetzt" : "TERM=" + name);
        return false;
    }
    TerminalDescription description = describeTerminal(name);
    if (!description.known || !description.addressable) {
        error = noTerminal("TERM=" + name + (description.known ? "" : " ist unbekannt"));
        return false;
    }
    pageInUtf8 = utf8_ = useLocaleCharacters();
    tcgetattr(STDIN_FILENO, &savedModes_);
    installSignalHandlers();  // before curses, which then keeps its hands off them
    use_tioctl(TRUE);         // the size comes from the terminal, not from LINES/COLUMNS
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
        error = noTerminal("TERM=" + name);
        return false;
    }
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    takeControlKeys();
    intrflush(stdscr, FALSE);
    typeahead(-1);  // input is read by the backend; curses must not peek at it
    scrollok(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    setUpColours();
    showCursor(false);
    repaint();
    writeAll(kInputModesOn);
    if (smallerThanPage()) writeAll(growRequest(LINES, COLS));
    armEmergencyRestore(restoreBytes(), savedModes_);
    return true;
}

void TerminalScreen::close() {
    if (!screen_) return;
    disarmEmergencyRestore();
    writeAll(kInputModesOff);
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
}

std::string TerminalScreen::restoreBytes() const {
    std::string cursor = capability("cnorm");
    if (cursor.empty()) cursor = "\x1b[?25h";
    return kInputModesOff + capability("sgr0") + cursor + capability("rmcup");
}

void TerminalScreen::setUpColours() {
    depth_ = ColourDepth::None;
    if (has_colors() && start_color() == OK) depth_ = colourDepthFor(COLORS, COLOR_PAIRS);
    for (const auto& p : colourPairs(depth_)) {
        if (p.pair == 0)
            assume_default_colors(p.foreground, p.background);
        else
            init_pair(static_cast<short>(p.pair), static_cast<short>(p.foreground),
                      static_cast<short>(p.background));
    }
}

namespace {

// The line and block characters of the page in the terminal's alternate
// character set; curses falls back to ASCII where the terminal has no such set.
const cchar_t* alternateCharacter(char32_t glyph) {
    switch (glyph) {
        case U'─':
            return WACS_HLINE;
        case U'│':
            return WACS_VLINE;
        case U'┌':
        case U'╒':
        case U'╓':
            return WACS_ULCORNER;
        case U'┐':
        case U'╕':
        case U'╖':
            return WACS_URCORNER;
        case U'└':
        case U'╘':
        case U'╙':
            return WACS_LLCORNER;
        case U'┘':
        case U'╛':
        case U'╜':
            return WACS_LRCORNER;
        case U'├':
        case U'╞':
        case U'╟':
            return WACS_LTEE;
        case U'┤':
        case U'╡':
        case U'╢':
            return WACS_RTEE;
        case U'┬':
        case U'╤':
        case U'╥':
            return WACS_TTEE;
        case U'┴':
        case U'╧':
        case U'╨':
            return WACS_BTEE;
        case U'┼':
        case U'╪':
        case U'╫':
            return WACS_PLUS;
        case U'═':
            return WACS_D_HLINE;
        case U'║':
            return WACS_D_VLINE;
        case U'╔':
            return WACS_D_ULCORNER;
        case U'╗':
            return WACS_D_URCORNER;
        case U'╚':
            return WACS_D_LLCORNER;
        case U'╝':
            return WACS_D_LRCORNER;
        case U'╠':
            return WACS_D_LTEE;
        case U'╣':
            return WACS_D_RTEE;
        case U'╦':
            return WACS_D_TTEE;
        case U'╩':
            return WACS_D_BTEE;
        case U'╬':
            return WACS_D_PLUS;
        case U'█':
        case U'▄':
        case U'▀':
        case U'▌':
        case U'▐':
        case U'■':
            return WACS_BLOCK;
        case U'░':
            return WACS_BOARD;
        case U'▒':
        case U'▓':
            return WACS_CKBOARD;
        case U'↑':
        case U'▲':
            return WACS_UARROW;
        case U'↓':
        case U'▼':
            return WACS_DARROW;
        case U'←':
        case U'◄':
            return WACS_LARROW;
        case U'→':
        case U'►':
            return WACS_RARROW;
        case U'·':
        case U'∙':
            return WACS_BULLET;
        case U'°':
            return WACS_DEGREE;
        case U'±':
            return WACS_PLMINUS;
        case U'≤':
            return WACS_LEQUAL;
        case U'≥':
            return WACS_GEQUAL;
        case U'π':
            return WACS_PI;
        case U'£':
            return WACS_STERLING;
        case U'♦':
            return WACS_DIAMOND;
        default:
            return nullptr;
    }
}

// Whether the locale's character set has the character, as bytes no terminal
// takes for a control (80h-9Fh are C1 controls on an 8-bit terminal).
bool localeHas(char32_t glyph) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
    if (n == static_cast<std::size_t>(-1)) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i]) < 0xA0)
            return false;
    return true;
}

// A terminal without double lines in its alternate set draws them single.
char32_t singleLineOf(char32_t glyph) {
    static const std::unordered_map<char32_t, char32_t> single = {
        {U'═', U'─'}, {U'║', U'│'}, {U'╔', U'┌'}, {U'╗', U'┐'}, {U'╚', U'└'}, {U'╝', U'┘'},
        {U'╠', U'├'}, {U'╣', U'┤'}, {U'╦', U'┬'}, {U'╩', U'┴'}, {U'╬', U'┼'},
    };
    auto it = single.find(glyph);
    return it == single.end() ? 0 : it->second;
}

// Whether the terminal's alternate set has the character curses names with
// `letter` (its description lists them in pairs); curses sends an ASCII stand-in
// for the others.
bool terminalHasAlternate(wchar_t letter) {
    static const std::string pairs = capability("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i]) == static_cast<unsigned>(letter)) return true;
    return false;
}

struct TerminalGlyph {
    wchar_t character = L'?';
    attr_t attrs = A_NORMAL;
};

// A glyph of the page as the locale's character set can send it: as such when
// the set has it, else from the alternate character set, else "?".
TerminalGlyph localeGlyph(char32_t glyph) {
    static std::unordered_map<char32_t, TerminalGlyph> known;
    if (glyph < 0x80) return {static_cast<wchar_t>(glyph), A_NORMAL};
    auto it = known.find(glyph);
    if (it != known.end()) return it->second;
    TerminalGlyph out;
    if (localeHas(glyph)) {
        out.character = static_cast<wchar_t>(glyph);
    } else {
        for (char32_t tried : {glyph, singleLineOf(glyph)}) {
            const cchar_t* alternate = tried ? alternateCharacter(tried) : nullptr;
            wchar_t text[CCHARW_MAX + 1] = {};
            attr_t attrs = A_NORMAL;
            short pair = 0;
            if (!alternate || getcchar(alternate, text, &attrs, &pair, nullptr) == ERR || !text[0])
                continue;
            out.character = text[0];
            out.attrs = attrs & A_ALTCHARSET;
            if (out.attrs && terminalHasAlternate(text[0])) break;
        }
    }
    known.emplace(glyph, out);
    return out;
}

cchar_t cellCharacter(char32_t glyph, std::uint8_t attribute, ColourDepth depth) {
    // The page holds display glyphs only; a control code would act on the terminal.
    if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) glyph = U'?';
    CellStyle style = cellStyle(attribute, depth);
    TerminalGlyph shown{static_cast<wchar_t>(glyph), A_NORMAL};
    if (!pageInUtf8) shown = localeGlyph(glyph);
    attr_t attrs = shown.attrs;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    wchar_t text[2] = {shown.character, 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, static_cast<short>(style.pair), nullptr);
    return cell;
}

}  // namespace

void TerminalScreen::repaint() {
    tooSmall_ = smallerThanPage();
    origin_ = pageOrigin(LINES, COLS);
    cchar_t blank = cellCharacter(U' ', 0x00, depth_);
    wbkgrndset(stdscr, &blank);
    werase(stdscr);
    clearok(curscr, TRUE);
    shownValid_ = false;
    cursorPlaced_ = false;
    if (tooSmall_) {
        drawSmallWindowNotice();
        wrefresh(stdscr);
        return;
    }
    if (havePending_)
        show(pending_);
    else
        wrefresh(stdscr);
}

void TerminalScreen::drawSmallWindowNotice() {
    showCursor(false);
    auto lines = smallWindowNotice(LINES, COLS);
    int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
        int left = std::max(0, (COLS - static_cast<int>(lines[i].size())) / 2);
        for (std::size_t j = 0; j < lines[i].size(); ++j) {
            cchar_t cell = cellCharacter(lines[i][j], 0x07, depth_);
            mvwadd_wchnstr(stdscr, top + static_cast<int>(i), left + static_cast<int>(j), &cell, 1);
        }
    }
}

void TerminalScreen::show(const Page& page) {
    pending_ = page;
    havePending_ = true;
    if (!screen_ || tooSmall_) return;
    bool changed = drawChangedCells(page);
    changed = placeCursor(page) || changed;
    if (!page.cursorVisible) showCursor(false);
    if (changed) wrefresh(stdscr);
    if (page.cursorVisible) showCursor(true);
}

bool TerminalScreen::drawChangedCells(const Page& page) {
    bool changed = false;
    for (int row = 1; row <= kPageRows; ++row)
        for (int col = 1; col <= kPageColumns; ++col) {
            const PageCell& cell = page.at(row, col);
            if (shownValid_ && shown_.at(row, col) == cell) continue;
            cchar_t c = cellCharacter(cell.glyph, cell.attribute, depth_);
            mvwadd_wchnstr(stdscr, origin_.top + row - 1, origin_.left + col - 1, &c, 1);
            changed = true;
        }
    shown_ = page;
    shownValid_ = true;
    return changed;
}

// A hidden cursor is placed too: a terminal that cannot hide it would show it
// beside the last cell drawn (the clock in row 1) instead.
bool TerminalScreen::placeCursor(const Page& page) {
    int y = origin_.top + page.cursorRow - 1, x = origin_.left + page.cursorColumn - 1;
    bool moved = !cursorPlaced_ || y != cursorY_ || x != cursorX_;
    leaveok(stdscr, FALSE);
    wmove(stdscr, y, x);
    cursorPlaced_ = true;
    cursorY_ = y;
    cursorX_ = x;
    return moved;
}

void TerminalScreen::showCursor(bool on) {
    if (on == cursorOn_) return;
    curs_set(on ? 1 : 0);
    cursorOn_ = on;
}

void TerminalScreen::resized() {
    if (!screen_) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    repaint();
}

void TerminalScreen::suspend() {
    if (!screen_) return;
    writeAll(kInputModesOff);
    showCursor(true);
    endwin();
    suspendProcess();
    writeAll(kInputModesOn);
    resized();
}

void TerminalScreen::bell() {
    if (screen_) beep();
}

std::vector<std::pair<std::string, std::string>> TerminalScreen::keyStrings() const {
    static const std::pair<const char*, int> kKeys[] = {
        {"kf1", 59},   {"kf4", 62},   {"kf5", 63},   {"kcuu1", 72}, {"kcud1", 80},
        {"kcub1", 75}, {"kcuf1", 77}, {"kpp", 73},   {"knp", 81},   {"kdch1", 83},
        {"khome", 71}, {"kend", 79},  {"kich1", 82},
    };
    std::vector<std::pair<std::string, std::string>> strings;
    if (!screen_) return strings;
    for (auto [name, scan] : kKeys) {
        std::string bytes = capability(name);
        if (!bytes.empty()) strings.emplace_back(bytes, std::string{'\0', static_cast<char>(scan)});
    }
    return strings;
}

}  // namespace kal::platform
