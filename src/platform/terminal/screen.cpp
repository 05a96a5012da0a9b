#include "platform/terminal/screen.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/signals.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/terminal/terminfo.hpp"

namespace kal::platform {
namespace {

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

std::string noTerminal(const std::string& detail) {
    return noTerminalMessage(detail);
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

// Keys one at a time, unechoed, Enter as CR. Ctrl+S would otherwise stop all
// output until Ctrl+Q: a frozen screen to a pupil; and Ctrl+C would end the
// program anywhere, losing the run. Ctrl+C arrives as a key instead (it acts as
// Alt+X); a SIGINT from outside still ends. Line feeds go out as they are, so
// that moving down keeps the column.
termios programModes(termios modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_cc[VINTR] = _POSIX_VDISABLE;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

ColourDepth depthOfTerminal() {
    return colourDepthFor(terminfo::number("colors"), terminfo::number("pairs"));
}

}  // namespace

bool TerminalScreen::open(std::string& error) {
    if (open_) return true;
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
    if (!terminfo::setUp(name)) {
        error = noTerminal("TERM=" + name + " ist unbekannt");
        return false;
    }
    caps_ = TerminalCapabilities::fromTerminfo();
    if (caps_.moveTo.empty()) {
        terminfo::release();
        error = noTerminal("TERM=" + name);
        return false;
    }
    utf8_ = useLocaleCharacters();
    depth_ = depthOfTerminal();
    output_.emplace(caps_, depth_, utf8_);
    tcgetattr(STDIN_FILENO, &savedModes_);
    installSignalHandlers();
    open_ = true;
    takeOver();
    readSize();
    if (tooSmall_) writeAll(growRequest(rows_, columns_));
    repaint();
    armEmergencyRestore(restoreBytes(), savedModes_);
    return true;
}

void TerminalScreen::close() {
    if (!open_) return;
    disarmEmergencyRestore();
    giveBack();
    open_ = false;
    terminfo::release();
}

void TerminalScreen::takeOver() {
    termios modes = programModes(savedModes_);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    writeAll(TerminalOutput::expand(caps_.enterFullScreen) + kInputModesOn);
}

// The cursor to the bottom line, the terminal's own colours and cursor, its
// normal screen and the modes it had.
void TerminalScreen::giveBack() {
    std::string bottom = rows_ > 0 ? terminfo::withParameters(caps_.moveTo, rows_ - 1, 0) : "";
    writeAll(bottom + restoreBytes());
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
}

std::string TerminalScreen::restoreBytes() const {
    std::string cursor = TerminalOutput::expand(caps_.cursorNormal);
    if (cursor.empty()) cursor = "\x1b[?25h";
    return kInputModesOff + TerminalOutput::expand(caps_.sgr0) + cursor +
           TerminalOutput::expand(caps_.leaveFullScreen);
}

void TerminalScreen::readSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    } else {
        rows_ = terminfo::number("lines") > 0 ? terminfo::number("lines") : 24;
        columns_ = terminfo::number("cols") > 0 ? terminfo::number("cols") : 80;
    }
    tooSmall_ = rows_ < kPageRows || columns_ < kPageColumns;
    origin_ = pageOrigin(rows_, columns_);
}

// Everything drawn afresh: the margins of a larger terminal in black, then the
// page, or the notice while the terminal is too small.
void TerminalScreen::repaint() {
    output_->reset(rows_, columns_);
    cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_),
                  TerminalCell{U' ', 0x00});
    if (!tooSmall_) {
        if (havePending_)
            show(pending_);
        else
            writeAll(output_->update(cells_, false, 0, 0));
        return;
    }
    auto lines = smallWindowNotice(rows_, columns_);
    int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < rows_; ++i) {
        int left = std::max(0, (columns_ - static_cast<int>(lines[i].size())) / 2);
        for (std::size_t j = 0; j < lines[i].size() && left + static_cast<int>(j) < columns_; ++j)
            cells_[static_cast<std::size_t>(top + static_cast<int>(i)) * columns_ + left +
                   static_cast<int>(j)] = {lines[i][j], 0x07};
    }
    writeAll(output_->update(cells_, false, 0, 0));
}

void TerminalScreen::show(const Page& page) {
    pending_ = page;
    havePending_ = true;
    if (!open_ || tooSmall_) return;
    draw(page);
}

void TerminalScreen::draw(const Page& page) {
    for (int row = 1; row <= kPageRows; ++row) {
        TerminalCell* line =
            &cells_[static_cast<std::size_t>(origin_.top + row - 1) * columns_ + origin_.left];
        for (int col = 1; col <= kPageColumns; ++col) {
            const PageCell& cell = page.at(row, col);
            line[col - 1] = {cell.glyph, cell.attribute};
        }
    }
    writeAll(output_->update(cells_, page.cursorVisible, origin_.top + page.cursorRow - 1,
                             origin_.left + page.cursorColumn - 1));
}

void TerminalScreen::resized() {
    if (!open_) return;
    readSize();
    repaint();
}

void TerminalScreen::suspend() {
    if (!open_) return;
    giveBack();
    suspendProcess();
    takeOver();
    resized();
}

void TerminalScreen::bell() {
    if (open_) writeAll(TerminalOutput::expand(caps_.bell));
}

std::vector<std::pair<std::string, std::string>> TerminalScreen::keyStrings() const {
    static const std::pair<const char*, int> kKeys[] = {
        {"kf1", 59},   {"kf4", 62},   {"kf5", 63},   {"kcuu1", 72}, {"kcud1", 80},
        {"kcub1", 75}, {"kcuf1", 77}, {"kpp", 73},   {"knp", 81},   {"kdch1", 83},
        {"khome", 71}, {"kend", 79},  {"kich1", 82},
    };
    std::vector<std::pair<std::string, std::string>> strings;
    if (!open_) return strings;
    for (auto [name, scan] : kKeys) {
        std::string bytes = terminfo::text(name);
        if (!bytes.empty()) strings.emplace_back(bytes, std::string{'\0', static_cast<char>(scan)});
    }
    return strings;
}

std::string noTerminalMessage(const std::string& detail) {
    std::string reason = detail.empty() ? "" : " (" + detail + ")";
    return "KALVIREN braucht ein Terminal" + reason + ": bitte in einem Terminalfenster starten.";
}

}  // namespace kal::platform
