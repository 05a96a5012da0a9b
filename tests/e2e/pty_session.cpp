/*
 * Runs a program on the slave side of a pseudo-terminal and feeds what it prints into a libvterm
 * screen, from which cells, text and cursor are read back. Output moves only while a caller reads:
 * readOutput drains the master side into the emulator, and the waiting methods are loops around
 * it. Input goes the other way: the emulator encodes keys and mouse events, flushEmulatorOutput
 * fetches the bytes and sendRaw writes them. The screen queries therefore show the state as of the
 * last read, so a test waits first and looks afterwards. Helpers outside the class run a program
 * without a terminal, map colours to the PC palette and measure processor time.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kal::e2e {
namespace {

// The program counts as done with a screen once it has sent nothing for this long.
constexpr double kQuietSeconds = 0.04;

double now() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so deadlines computed from it
    // hold.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Rounds up, so that a short remaining wait does not turn into a zero timeout and a busy loop:
// 0.0004 s gives 1 ms, 0.04 s gives 40. Negative values become 0, because poll would take them as
// "wait forever".
int toMilliseconds(double seconds) {
    if (seconds <= 0) return 0;
    return static_cast<int>(seconds * 1000 + 0.999);
}

// Expects well-formed UTF-8. The lead byte tells how many bytes follow, and the mask strips its
// length bits: for "ä" (C3 A4) extra is 1, C3 & 1F = 3, and 3 << 6 | 24h gives E4h. A sequence cut
// off at the end of the text still yields one code point, built from the bytes that are there.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += c;
        i += extra + 1;
    }
    return out;
}

// The reverse of decodeUtf8 for one code point: six bits to each continuation byte, the rest in
// the lead byte. U+2591 takes the third branch and becomes E2 96 91.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string makeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kal-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
    // `pattern` then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The complete environment of the program: execve passes on this list and nothing of the test
// runner's own variables, so results do not depend on who runs the tests.
std::vector<std::string> environmentFor(const SessionOptions& options,
                                        const std::string& directory) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (!options.term.empty()) env.push_back("TERM=" + options.term);
    if (!options.locale.empty()) env.push_back("LANG=" + options.locale);
    if (!options.localePath.empty()) env.push_back("LOCPATH=" + options.localePath);
    bool dataHomeGiven = false;
    for (const auto& variable : options.environment)
        dataHomeGiven = dataHomeGiven || variable.starts_with("XDG_DATA_HOME=");
    // Added only when the caller has not set it, since a second entry of the same name would leave
    // it open which one the program sees.
    if (!dataHomeGiven) env.push_back("XDG_DATA_HOME=" + directory + "/daten");
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    return env;
}

// A Latin-1 terminal's bytes as the UTF-8 the emulator reads. 80h-9Fh, C1
// controls there (which this libvterm cannot take as code points), show as U+FFFD.
std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b < 0xA0) {
            out += "\xEF\xBF\xBD";
        } else {
            // Two bytes are enough for A0h-FFh: E4h becomes C3h (C0 | 3) and A4h (80 | 24h).
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// What the emulator types, as a Latin-1 keyboard sends it ("?" beyond Latin-1).
std::string utf8ToLatin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = b & (0x3F >> (length - 1));
        // Takes the continuation bytes along by advancing i itself, so that a character gives one
        // output byte however long it was: C3 A4 becomes E4h, the three bytes of "€" a single "?".
        for (int k = 1; k < length && i + 1 < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return out;
}

// The null-terminated array execve expects. The pointers lead into the caller's strings, which
// must stay alive and unchanged until the exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Takes the colour by value because the conversion to RGB overwrites it. For the same reason the
// default and indexed flags and the index are read before the conversion; afterwards they would be
// gone.
CellColour colourOf(const VTermScreen* screen, VTermColor colour) {
    CellColour out;
    out.isDefault = VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour);
    out.indexed = VTERM_COLOR_IS_INDEXED(&colour);
    if (out.indexed) out.index = colour.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    out.red = colour.rgb.red;
    out.green = colour.rgb.green;
    out.blue = colour.rgb.blue;
    return out;
}

}  // namespace

// Counts one cell per code point, which holds for text without combining or double-width
// characters.
int cellCount(std::string_view utf8) {
    return static_cast<int>(decodeUtf8(utf8).size());
}

std::string programPath() {
    return std::string(KAL_BINARY_DIR) + "/bin/kalviren";
}
std::string manualPath() {
    return std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc";
}

// The directory is stored in the session at once, so the destructor removes it even if a later
// step throws. The files must be complete before spawn, as the program may read them right after
// its start; one named like the manual replaces the copy.
std::unique_ptr<PtySession> PtySession::startProgram(const SessionOptions& options) {
    std::unique_ptr<PtySession> session(new PtySession());
    session->directory_ = makeDirectory();
    namespace fs = std::filesystem;
    fs::copy_file(manualPath(), fs::path(session->directory_) / "kalviren.doc");
    for (const auto& [name, bytes] : options.files)
        std::ofstream(fs::path(session->directory_) / name, std::ios::binary) << bytes;
    session->spawn(programPath(), options);
    return session;
}

std::unique_ptr<PtySession> PtySession::start(const std::string& path,
                                              const SessionOptions& options) {
    std::unique_ptr<PtySession> session(new PtySession());
    session->directory_ = makeDirectory();
    session->spawn(path, options);
    return session;
}

// Sets up the emulator before the fork, so that it is ready for the first byte. libvterm keeps the
// pointers to callbacks_ and to this session, so both must stay at their address; the factories
// hold the session by unique_ptr and it cannot be copied.
void PtySession::spawn(const std::string& path, const SessionOptions& options) {
    rows_ = options.rows;
    columns_ = options.columns;
    latin1_ = options.latin1;
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &PtySession::onSetTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);

    std::vector<std::string> args = {path};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> env = environmentFor(options, directory_);
    auto argv = pointers(args);
    auto envp = pointers(env);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    // The size goes in with the fork, so the program finds the emulator's dimensions from its
    // first query on.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        // In the child: _exit leaves without running the test process's exit handlers or flushing
        // its copied buffers. A failed chdir or exec shows up in waitExit as status 126 or 127.
        if (chdir(directory_.c_str()) != 0) _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    masterOpen_ = true;
    // Without close-on-exec, a program started by a later session would inherit this master side
    // and keep the terminal open after hangUp.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Non-blocking, because readOutput reads until EAGAIN and sendRaw must get control back when
    // the terminal's input queue is full.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// Ends the program before its directory is removed, so that it cannot write there meanwhile. A
// process already reaped is left alone, since its pid may belong to another by now. The error code
// overload keeps remove_all from throwing out of the destructor.
PtySession::~PtySession() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (masterOpen_) close(master_);
    if (vt_) vterm_free(vt_);
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

// Called by libvterm from within vterm_input_write, so the two flags are as current as the last
// output read.
int PtySession::onSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
    return 1;
}

// The timeout applies to the first output only; whatever else is there is then taken without
// waiting. Once the master side is closed it just sleeps for the time given, which keeps the
// callers' loops from spinning.
bool PtySession::readOutput(double seconds) {
    if (!masterOpen_) {
        poll(nullptr, 0, toMilliseconds(seconds));
        return false;
    }
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, toMilliseconds(seconds)) <= 0) return false;
    bool got = false;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            if (latin1_) {
                std::string utf8 =
                    latin1ToUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
                vterm_input_write(vt_, utf8.data(), utf8.size());
            } else {
                vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
            }
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // EIO or end: the program has closed its side; nothing more will come.
        close(master_);
        masterOpen_ = false;
        break;
    }
    flushEmulatorOutput();  // answers to the program's queries, if it asked any
    return got;
}

// Loops because the emulator may hold more than one buffer full. Has to follow each call that
// makes the emulator produce bytes, or they would stay there unsent.
void PtySession::flushEmulatorOutput() {
    char buffer[4096];
    for (;;) {
        std::size_t n = vterm_output_read(vt_, buffer, sizeof buffer);
        if (n == 0) return;
        if (latin1_)
            sendRaw(utf8ToLatin1(std::string_view(buffer, n)));
        else
            sendRaw(std::string_view(buffer, n));
    }
}

// Writes the bytes as they are, without the Latin-1 conversion. When the queue is full it reads
// meanwhile: a program blocked on its own output would never get to its input, and both sides
// would wait for each other. That read may close the master side, hence the check on each pass;
// the remaining bytes are then dropped.
void PtySession::sendRaw(std::string_view bytes) {
    std::size_t done = 0;
    while (masterOpen_ && done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            readOutput(0.01);  // let the program read before writing more
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

void PtySession::type(std::string_view utf8) {
    for (char32_t c : decodeUtf8(utf8)) unichar(c);
}

void PtySession::unichar(char32_t c, VTermModifier modifiers) {
    vterm_keyboard_unichar(vt_, c, modifiers);
    flushEmulatorOutput();
}

void PtySession::key(VTermKey key, VTermModifier modifiers) {
    vterm_keyboard_key(vt_, key, modifiers);
    flushEmulatorOutput();
}

// libvterm counts from 0 and reports a button at the last known mouse position, so the move must
// come first. A report arises only if the program has switched mouse reporting on.
void PtySession::mouseButton(int row, int column, bool pressed, int button) {
    vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE);
    vterm_mouse_button(vt_, button, pressed, VTERM_MOD_NONE);
    flushEmulatorOutput();
}

void PtySession::click(int row, int column) {
    mouseButton(row, column, true);
    mouseButton(row, column, false);
}

// The emulator changes first, so that the repaint lands in a grid of the new size. The kernel
// sends SIGWINCH by itself only when the size really changes; the explicit kill delivers it in any
// case.
void PtySession::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
    kill(pid_, SIGWINCH);
}

void PtySession::sendSignal(int signal) {
    kill(pid_, signal);
}

// Closing the master side makes the kernel send SIGHUP to the program, as for a closed terminal
// window. From then on input is dropped and no more output arrives, but waitExit still works.
void PtySession::hangUp() {
    if (!masterOpen_) return;
    close(master_);
    masterOpen_ = false;
}

// The predicate is tested only after a read that brought nothing, so a half-drawn screen is not
// taken for the finished one. At the deadline it is tested once more, even if output is still
// flowing.
bool PtySession::waitFor(const std::function<bool()>& predicate, double seconds) {
    double deadline = now() + seconds;
    for (;;) {
        bool got = readOutput(kQuietSeconds);
        if (!got && predicate()) return true;
        if (now() > deadline) return predicate();
    }
}

bool PtySession::waitForText(int row, int column, std::string_view utf8, double seconds) {
    // The length counts cells, not bytes: "Paßwort" has 8 bytes but takes 7 cells.
    int length = cellCount(utf8);
    return waitFor([&] { return text(row, column, length) == utf8; }, seconds);
}

// The ten-second limit ends the wait for a program that never stops sending.
void PtySession::settle() {
    double deadline = now() + 10;
    while (readOutput(kQuietSeconds) && now() < deadline) {
    }
}

Cell PtySession::cell(int row, int column) const {
    VTermScreenCell raw{};
    VTermPos pos{row - 1, column - 1};
    Cell out;
    // A position outside the grid gives a default blank cell rather than an error.
    if (!vterm_screen_get_cell(screen_, pos, &raw)) return out;
    // libvterm marks a cell never written with 0, which reads as a space here so that texts
    // compare equal. Combining characters after the first code point are left out.
    out.glyph = raw.chars[0] ? raw.chars[0] : U' ';
    out.fg = colourOf(screen_, raw.fg);
    out.bg = colourOf(screen_, raw.bg);
    out.bold = raw.attrs.bold;
    out.blink = raw.attrs.blink;
    out.reverse = raw.attrs.reverse;
    return out;
}

// Stops at the right edge, so the result can have fewer characters than asked for.
std::string PtySession::text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= columns_; ++c)
        appendUtf8(out, cell(row, c).glyph);
    return out;
}

std::string PtySession::rowText(int row) const {
    return text(row, 1, columns_);
}

int PtySession::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtySession::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

std::string PtySession::screenDump() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) out += rowText(r) + "\n";
    return out;
}

// Polls without blocking and reads in between, as a program stuck on a full terminal buffer would
// never end. The result is kept, because a process can be reaped only once; later calls return it.
// At the deadline an empty ExitInfo comes back and the program runs on, so the call can be
// repeated.
ExitInfo PtySession::waitExit(double seconds) {
    if (reaped_) return exit_;
    double deadline = now() + seconds;
    for (;;) {
        int status = 0;
        rusage usage{};
        pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            reaped_ = true;
            readOutput(0);  // what it wrote last
            exit_.finished = true;
            exit_.exited = WIFEXITED(status);
            exit_.status = exit_.exited ? WEXITSTATUS(status) : -1;
            exit_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            exit_.cpuSeconds =
                static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            exit_.maxRssKilobytes = usage.ru_maxrss;
            return exit_;
        }
        if (now() > deadline) return ExitInfo{};
        readOutput(0.02);
    }
}

// Standard output is discarded and standard error collected through a pipe. Reading up to its end
// before waitpid keeps the program from blocking on a full pipe.
PlainRun runWithoutTerminal(const std::string& path, const std::vector<std::string>& environment) {
    int errPipe[2];
    if (pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {path};
    std::vector<std::string> env = environment;
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up its copy of the write end, or read would never report the end of the
    // stream.
    close(errPipe[1]);
    PlainRun run;
    double deadline = now() + 10;
    char buffer[1024];
    for (;;) {
        pollfd fd{errPipe[0], POLLIN, 0};
        if (poll(&fd, 1, toMilliseconds(deadline - now())) <= 0) {
            kill(pid, SIGKILL);  // a program that does not end by itself fails the test
            break;
        }
        ssize_t n = read(errPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.standardError.append(buffer, static_cast<std::size_t>(n));
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal, including the SIGKILL at the deadline, gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Picks the smallest squared distance; on a tie the lower index stays. (175, 0, 175) is 25 + 0 +
// 25 = 50 away from (170, 0, 170) and so becomes 5.
int pcColourOfRgb(const CellColour& colour) {
    // The PC text palette.
    static constexpr int kPalette[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < 16; ++i) {
        int dr = colour.red - kPalette[i][0], dg = colour.green - kPalette[i][1],
            db = colour.blue - kPalette[i][2];
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// ANSI and PC order swap the red and blue bits: red is 1 in ANSI and 4 on the PC, 12 when bold.
// The mask keeps the lookup inside the table.
int pcColourOfAnsi(int index, bool bold) {
    // ANSI order: black red green yellow blue magenta cyan white.
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPc[index & 7] + (bold ? 8 : 0);
}

double processCpuSeconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns) return ns / 1e9;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself contain spaces or ")", so counting starts after
    // the last one. The text then begins with field 3; fields 14 and 15 are the user and system
    // ticks. With 100 ticks a second, 250 ticks make 2.5 s.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace kal::e2e
