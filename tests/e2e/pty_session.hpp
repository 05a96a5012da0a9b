#pragma once
// A program in a pseudo-terminal, read through a real terminal emulator
// (libvterm): keys and mouse reports are encoded by the emulator itself, the
// screen is read back cell by cell, and every wait is on a condition with a
// deadline and a short quiet period.
#include <sys/types.h>
#include <vterm.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kal::e2e {

struct SessionOptions {
    std::string term = "xterm-256color";  // empty: no TERM at all
    int rows = 25, columns = 80;
    std::vector<std::string> arguments;
    std::string locale = "C.UTF-8";  // LANG; empty: none
    std::string localePath;          // LOCPATH, for a locale built by a test
    // An 8-bit terminal in Latin-1 instead of UTF-8: the emulator's side of the
    // conversion is done here, in both directions.
    bool latin1 = false;
    // More variables ("NAME=value"). Every session has XDG_DATA_HOME inside
    // its own directory unless this sets it, so no test writes to a real home.
    std::vector<std::string> environment;
    // Files put beside the manual file before the program starts: name, bytes.
    std::vector<std::pair<std::string, std::string>> files;
};

inline SessionOptions onTerminal(std::string term, int rows = 25, int columns = 80) {
    SessionOptions options;
    options.term = std::move(term);
    options.rows = rows;
    options.columns = columns;
    return options;
}

// Characters (code points) of a UTF-8 text: the cells it takes on the terminal.
int cellCount(std::string_view utf8);

struct CellColour {
    bool isDefault = false;
    bool indexed = false;
    int index = -1;                    // when indexed
    int red = 0, green = 0, blue = 0;  // the emulator's RGB for it
};

struct Cell {
    char32_t glyph = U' ';
    CellColour fg, bg;
    bool bold = false, blink = false, reverse = false;
};

struct ExitInfo {
    bool finished = false;  // false: still running at the deadline
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // terminating signal otherwise
    double cpuSeconds = 0;
    long maxRssKilobytes = 0;
};

class PtySession {
  public:
    // The program (build/bin/kalviren) in a fresh directory that holds its
    // manual file (a class directory; the program file itself lies elsewhere).
    static std::unique_ptr<PtySession> startProgram(const SessionOptions& options = {});
    // Any executable, in a fresh directory.
    static std::unique_ptr<PtySession> start(const std::string& path,
                                             const SessionOptions& options = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Input, encoded by the emulator as a terminal sends it.
    void type(std::string_view utf8);
    void unichar(char32_t c, VTermModifier modifiers = VTERM_MOD_NONE);
    void key(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    // A mouse button at a terminal cell (1-based); button 1 left, 2 middle, 3 right.
    void mouseButton(int row, int column, bool pressed, int button = 1);
    void click(int row, int column);
    void sendRaw(std::string_view bytes);

    void resize(int rows, int columns);
    void sendSignal(int signal);
    void hangUp();  // closes the terminal's master side

    // Reads output until `predicate` holds and the program has been quiet for a
    // moment, or until the deadline; returns whether it held.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 10);
    bool waitForText(int row, int column, std::string_view utf8, double seconds = 10);
    // Reads output until the program has been quiet for a moment.
    void settle();
    // Waits up to `seconds` for output and takes all there is; true when some came.
    bool readOutput(double seconds);

    // The screen as the emulator shows it; rows and columns 1-based.
    std::string text(int row, int column, int length) const;
    std::string rowText(int row) const;
    Cell cell(int row, int column) const;
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    int cursorRow() const;
    int cursorColumn() const;
    std::string screenDump() const;

    // Every byte the program sent to the terminal.
    const std::string& output() const { return output_; }

    // Waits for the program to end; kills nothing.
    ExitInfo waitExit(double seconds = 10);
    pid_t pid() const { return pid_; }
    const std::string& directory() const { return directory_; }

  private:
    PtySession() = default;
    void spawn(const std::string& path, const SessionOptions& options);
    void flushEmulatorOutput();
    static int onSetTermProp(VTermProp prop, VTermValue* value, void* user);

    pid_t pid_ = -1;
    int master_ = -1;
    bool masterOpen_ = false;
    bool reaped_ = false;
    ExitInfo exit_;
    std::string directory_;
    std::string output_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool latin1_ = false;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    int rows_ = 25, columns_ = 80;
};

// A program started without a terminal: stdin from /dev/null, output captured.
struct PlainRun {
    int status = -1;
    std::string standardError;
};
PlainRun runWithoutTerminal(const std::string& path, const std::vector<std::string>& environment);

// Processor time a running process has used so far, in seconds: the
// nanoseconds of /proc/PID/schedstat where the kernel keeps them, else the
// clock ticks of /proc/PID/stat.
double processCpuSeconds(pid_t pid);

// Path of the program and of the manual file beside it in the build.
std::string programPath();
std::string manualPath();

// The PC colour (0-15) nearest to an emulator colour given as RGB (256 colours),
// and the PC colour of an ANSI colour index 0-7 with or without bold (8 colours).
int pcColourOfRgb(const CellColour& colour);
int pcColourOfAnsi(int index, bool bold);

}  // namespace kal::e2e
